#pragma once

#include "platform/base/Status.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace tessaly::db {

class Database;
class RecordSet;

// One field of the current row, read and written by name or position.
class Field {
public:
    Field(RecordSet *set, int index) : m_set(set), m_index(index) {}

    bool exists() const { return m_index >= 0; }
    const FieldInfo &info() const;
    QVariant value() const;
    // The value as stored, while the row is being edited too (NULL for a new row).
    QVariant oldValue() const;
    bool isNull() const;
    QString asString() const;
    qint64 asInteger() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    Status setValue(const QVariant &value) const;
    Status setBytes(const QByteArray &bytes) const { return setValue(QVariant(bytes)); }
    Status clear() const { return setValue(QVariant()); }
    Status loadFromFile(const QString &path) const;
    Status saveToFile(const QString &path) const;

private:
    RecordSet *m_set;
    int m_index;
};

// The result of one SELECT, held in memory, with a current row and the browse/edit/insert states
// the windows are built on. A set over the columns of a single table that include its ID is
// updatable: posting writes exactly one row with bound values. Replacing the statement closes
// the set and throws away any row being edited.
class RecordSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit RecordSet(Database &database, QObject *parent = nullptr);
    ~RecordSet() override;

    // Statement and values for its '?' placeholders.
    void setSql(const QString &sql, std::vector<QVariant> params = {});
    const QString &sql() const { return m_sql; }

    Status open();
    void close();
    // Runs the statement for its effect (UPDATE ...); the set stays closed.
    Result<qint64> execSql();
    // Reopens the same statement and returns to the row with the same ID where there is one.
    Status requery();
    // Reads the statement's rows again as other writers left them, staying on the current row
    // (by its key). Changes nothing while a row is being edited, or when the current row is no
    // longer among the rows (a statement that picks one row, the newest, may now pick another):
    // what the user works on never changes under them.
    enum class Refreshed {
        Nothing, // the rows are as they were, or were left as they were: nothing signalled
        SameRow, // rows changed around the current row, which stays current (no afterScroll)
        NewRow,  // the set had no current row and now has one (afterScroll)
    };
    Result<Refreshed> refresh();

    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isEmpty() const { return recordCount() == 0 && m_state != State::Insert; }
    bool isReadOnly() const { return m_idField < 0; }
    // True once a field changed since edit or insert began (defaults of onNewRecord do not count).
    bool isModified() const { return m_modified; }
    // What the owner keeps for the row outside its fields changed (a note in its editor): moving
    // off the row posts it then, rather than dropping it.
    void markModified();

    int recordCount() const;
    // Index of the current row; while inserting, the pending row's place (== recordCount()).
    int currentIndex() const { return m_current; }

    // Moving posts a changed row first, or drops an unchanged one. Fails (and stays) when that
    // post fails or is vetoed.
    Status moveTo(int index);
    Status first() { return moveTo(0); }
    Status last() { return moveTo(recordCount() - 1); }
    Status next() { return moveTo(m_current + 1); }
    Status prior() { return moveTo(m_current - 1); }
    bool isFirst() const { return m_current <= 0; }
    bool isLast() const { return m_current >= recordCount() - 1; }
    // Moves to the row whose field equals value; false when there is none.
    bool locate(const QString &fieldName, const QVariant &value);

    Status append();
    Status edit();
    Status post();
    void cancel();
    Status deleteRow();
    // Posts a changed row or drops an unchanged one; nothing in browse state.
    Status checkBrowseMode();

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const FieldInfo &fieldInfo(int index) const { return m_fields[static_cast<size_t>(index)]; }
    int fieldIndex(QStringView name) const;
    Field fieldByName(QStringView name) { return Field(this, fieldIndex(name)); }
    Field fields(int index) { return Field(this, index < fieldCount() ? index : -1); }

    QVariant value(int field) const;
    QVariant valueAt(int row, int field) const;
    // The current row's value as stored, whatever is being typed over it.
    QVariant oldValue(int field) const;
    Status setValue(int field, const QVariant &value);

    // Handlers the owning window sets. beforeInsert may stop a new row from starting (append, or
    // edit on an empty set) and onNewRecord fills defaults of a new row. beforePost may stop a
    // post. Both stop with Status::aborted() when they have explained the refusal themselves, a
    // failure whose text the caller shows otherwise.
    std::function<Status(RecordSet &)> beforeInsert;
    std::function<void(RecordSet &)> onNewRecord;
    std::function<Status(RecordSet &)> beforePost;
    // Runs inside the transaction of a post, right before the row is written: what must be
    // decided together with the write (a number that must stay unique). It shows no boxes.
    std::function<Status(RecordSet &)> beforeWrite;
    // Runs inside the same transaction right after the row is written, a new row's key known
    // and the row still in edit or insert state: what is written beside it, or a last check
    // that undoes the write by failing. It shows no boxes.
    std::function<Status(RecordSet &)> afterWrite;
    // May stop a stored row from being edited (a row that is no longer this user's to change);
    // stops as beforeInsert does.
    std::function<Status(RecordSet &)> beforeEdit;

Q_SIGNALS:
    // The current row is about to be posted, dropped, deleted or left (move, append, close):
    // what is held outside the set for this row must be given to it now.
    void beforeLeaveRow();
    // The current row changed: after open, after moving, after append, after a delete and after
    // a dropped new row.
    void afterScroll();
    // Something shown changed: field >= 0 for one field of the current row, -1 for the whole row.
    void dataChanged(int field);
    void stateChanged();
    void afterPost();
    // Edit or insert state was left without posting; the row is as stored again.
    void afterCancel();
    // Rows were added to or removed from the result (open, close, post of a new row, delete).
    void rowsReset();
    // The current row was read again because another writer changed it (a refused post or
    // delete); fields this user changed keep the typed values.
    void rowReread();

private:
    friend class Field;
    Status checkWritable(int field) const;
    Result<QVariant> coerce(const FieldInfo &info, const QVariant &value) const;
    Status checkWidths() const;
    // Writes the row; a Conflict when an update found the row changed or gone.
    Status writeRow();
    // Where the current row's key and these fields still hold what was read; their values are
    // appended to params.
    QString asReadCondition(const std::vector<int> &fields, std::vector<QVariant> &params) const;
    // The row with this ID as stored now; empty when there is none.
    Result<std::vector<QVariant>> readStoredRow(const QVariant &id) const;
    // The current row read again as stored now, this user's changes kept over it; false when it
    // is gone.
    Result<bool> rereadCurrentRow();
    // After a refused update: the row read again, this user's changes kept over it. Returns the
    // message that says so.
    Status takeChangesFromElsewhere();
    void takeStoredRow(const std::vector<QVariant> &stored);
    void setState(State state);
    QVariant storedValue(int row, int field) const { return m_rows.value(row, field); }

    Database &m_database;
    QString m_sql;
    std::vector<QVariant> m_params;
    std::vector<FieldInfo> m_fields;
    RowStore m_rows;
    std::vector<QVariant> m_buffer; // the current row while editing or inserting
    QString m_table;
    int m_idField = -1;
    int m_current = -1;
    int m_beforeInsert = -1;
    State m_state = State::Inactive;
    bool m_modified = false;
    bool m_inNewRecord = false;
};

} // namespace tessaly::db
