/*
 * Keeps the rows of one query, read through Database into a RowStore, together with a current row
 * and a state of Inactive, Browse, Edit or Insert. Field is a handle on one column of a set and
 * passes every read and write on to it. Edits go into m_buffer, a copy of the current row. post
 * writes that buffer back as an insert, or as an update that only matches the row as it was read,
 * inside a transaction when write hooks are set; a conflict re-reads the stored row and keeps what
 * the user typed. setSql and open come first, then edit or append before setValue; moveTo and
 * append post or drop pending edits first, and signals tell views of resets, scrolls, state and
 * data changes.
 */
#include "platform/database/RecordSet.h"

#include "platform/base/FileWrite.h"
#include "platform/database/Database.h"

#include <QFile>

namespace tessaly::db {

namespace {

// Two nulls match whatever their types, and a null never matches a non-null; otherwise QVariant's
// own equality decides.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() != b.isNull())
        return false;
    return a.isNull() || a == b;
}

QString notEditingText() { return QStringLiteral("数据集不在编辑或插入状态"); }
QString notOpenText() { return QStringLiteral("数据集没有打开"); }

} // namespace

// ---- Field ---------------------------------------------------------------------------------

const FieldInfo &Field::info() const
{
    // A Field with no column (index below zero) gets this shared empty description, so the
    // returned reference stays valid after the call.
    static const FieldInfo none;
    return m_index >= 0 ? m_set->fieldInfo(m_index) : none;
}

QVariant Field::value() const { return m_index >= 0 ? m_set->value(m_index) : QVariant(); }
QVariant Field::oldValue() const { return m_index >= 0 ? m_set->oldValue(m_index) : QVariant(); }
bool Field::isNull() const { return value().isNull(); }
QString Field::asString() const
{
    const QVariant v = value();
    // Bytes are read as Latin-1, one character per byte, so no byte sequence fails to convert.
    return v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
}
qint64 Field::asInteger() const
{
    const QVariant v = value();
    // Text is trimmed before it is parsed, so " 42 " gives 42; text that is not a number gives 0.
    return v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong() : v.toLongLong();
}
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    // Anything that is not already a QDateTime is parsed from its text with parseDateTime.
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : parseDateTime(v.toString());
}
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Text comes back as its UTF-8 bytes.
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

Status Field::setValue(const QVariant &value) const
{
    if (m_index < 0)
        return Status::failure(QStringLiteral("没有这个字段"));
    return m_set->setValue(m_index, value);
}

Status Field::loadFromFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(file.errorString() + QStringLiteral(": ") + path);
    // A read error after a successful open fails too, with the path added to the message; the
    // bytes are stored through setBytes.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Status::failure(file.errorString() + QStringLiteral(": ") + path);
    return setBytes(bytes);
}

Status Field::saveToFile(const QString &path) const
{
    if (Status s = replaceFile(path, asBytes()); !s)
        return Status::failure(s.error() + QStringLiteral(": ") + path);
    return {};
}

// ---- RecordSet -----------------------------------------------------------------------------

RecordSet::RecordSet(Database &database, QObject *parent) : QObject(parent), m_database(database) {}

RecordSet::~RecordSet() = default;

void RecordSet::setSql(const QString &sql, std::vector<QVariant> params)
{
    // Closing first means the set never shows rows from a statement other than m_sql.
    close();
    m_sql = sql;
    m_params = std::move(params);
}

Status RecordSet::open()
{
    if (isActive())
        close();

    std::vector<FieldInfo> fields;
    RowStore rows;
    // When the select fails, the set stays closed with its old fields, because nothing is replaced
    // before this point.
    if (Status s = m_database.select(m_sql, m_params, fields, rows); !s)
        return s;
    const int columns = static_cast<int>(fields.size());
    QString table;
    // The set can write back only when every column comes from one table. The table names are
    // compared without regard to letter case. If columns come from two different tables, m_table
    // is left empty and m_idField is -1.
    bool singleTable = columns > 0;
    int idField = -1;
    for (int c = 0; c < columns; ++c) {
        const FieldInfo &info = fields[static_cast<size_t>(c)];
        if (info.table.isEmpty())
            singleTable = false;
        else if (table.isEmpty())
            table = info.table;
        else if (info.table.compare(table, Qt::CaseInsensitive) != 0)
            singleTable = false;
        // The first column named ID, in any letter case, becomes the key that updates and deletes
        // match on.
        if (info.column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 && idField < 0)
            idField = c;
    }

    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_table = singleTable ? table : QString();
    m_idField = singleTable ? idField : -1;
    m_buffer.clear();
    m_current = recordCount() > 0 ? 0 : -1;
    m_modified = false;
    m_state = State::Browse;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    Q_EMIT afterScroll();
    Q_EMIT dataChanged(-1);
    return {};
}

void RecordSet::close()
{
    // Closing an inactive set does nothing, so its signals are not sent twice. Pending edits are
    // dropped here, not posted.
    if (m_state == State::Inactive)
        return;
    Q_EMIT beforeLeaveRow();
    m_rows.reset(0);
    m_buffer.clear();
    m_current = -1;
    m_modified = false;
    m_state = State::Inactive;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    Q_EMIT dataChanged(-1);
}

Result<qint64> RecordSet::execSql()
{
    // The set is closed so that rows from an earlier select are not shown beside this statement;
    // the result is the changed row count.
    close();
    return m_database.execute(m_sql, m_params);
}

Status RecordSet::requery()
{
    QVariant id;
    // The key of the current row is kept before open replaces the rows. After the reopen, locate
    // moves back to that key. If the row has gone, the set stays on the first row that open chose.
    if (m_idField >= 0 && m_current >= 0 && m_current < recordCount())
        id = storedValue(m_current, m_idField);
    // The key's name is read now because open replaces m_fields.
    const QString idName = m_idField >= 0 ? m_fields[static_cast<size_t>(m_idField)].name : QString();
    if (Status s = open(); !s)
        return s;
    if (!id.isNull())
        locate(idName, id);
    return {};
}

Result<RecordSet::Refreshed> RecordSet::refresh()
{
    // Nothing is re-read while a row is being edited or inserted, so typed values are never
    // overwritten.
    if (!isActive() || isEditing())
        return Refreshed::Nothing;
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (Status s = m_database.select(m_sql, m_params, fields, rows); !s)
        return s;
    // A result with a different number of columns is ignored; the old rows stay.
    if (fields.size() != m_fields.size())
        return Refreshed::Nothing;
    int current = rows.rowCount() > 0 ? 0 : -1;
    const bool hadRow = m_current >= 0 && m_current < recordCount();
    // With a key, the current row is found again by its key. For example, key 17 now in row 3
    // makes row 3 current. If the key is gone, the old rows are kept and Nothing is returned.
    if (hadRow && m_idField >= 0) {
        const qint64 id = storedValue(m_current, m_idField).toLongLong();
        current = -1;
        for (int row = 0; row < rows.rowCount() && current < 0; ++row) {
            if (rows.value(row, m_idField).toLongLong() == id)
                current = row;
        }
        if (current < 0)
            return Refreshed::Nothing;
    } else if (hadRow) {
        // Rows without a key: the current one is known only by its place.
        if (m_current >= rows.rowCount())
            return Refreshed::Nothing;
        current = m_current;
    }
    // When the row count is equal and every row matches, no signal is sent.
    if (rows.rowCount() == recordCount()) {
        bool same = true;
        for (int row = 0; row < recordCount() && same; ++row)
            same = rows.sameRow(row, m_rows, row);
        if (same)
            return Refreshed::Nothing;
    }
    // Decides whether rowReread is needed, by comparing the new current row with the old one.
    const bool currentChanged = !hadRow || !rows.sameRow(current, m_rows, m_current);
    m_rows = std::move(rows);
    m_current = current;
    Q_EMIT rowsReset();
    // If there was no current row before, the first new row becomes current and NewRow is
    // returned; with no rows, SameRow is returned.
    if (!hadRow) {
        Q_EMIT afterScroll();
        Q_EMIT dataChanged(-1);
        return current < 0 ? Refreshed::SameRow : Refreshed::NewRow;
    }
    Q_EMIT dataChanged(-1);
    // What is kept outside the fields for the row (its notes) follows what is stored now.
    if (currentChanged)
        Q_EMIT rowReread();
    return Refreshed::SameRow;
}

int RecordSet::recordCount() const
{
    return m_rows.rowCount();
}

int RecordSet::fieldIndex(QStringView name) const
{
    // Names match without regard to letter case; the first match wins, and -1 means no such field.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (name.compare(m_fields[i].name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant RecordSet::value(int field) const
{
    if (field < 0 || field >= fieldCount())
        return {};
    // While editing the buffer answers. In Insert, m_current equals recordCount, so the stored-row
    // range check below would reject it.
    if (isEditing())
        return m_buffer[static_cast<size_t>(field)];
    if (m_current < 0 || m_current >= recordCount())
        return {};
    return storedValue(m_current, field);
}

QVariant RecordSet::oldValue(int field) const
{
    // A row being inserted has no stored value, so the answer is null.
    if (field < 0 || field >= fieldCount() || m_state == State::Insert || m_current < 0 || m_current >= recordCount())
        return {};
    return storedValue(m_current, field);
}

QVariant RecordSet::valueAt(int row, int field) const
{
    if (field < 0 || field >= fieldCount() || row < 0)
        return {};
    // During an insert, m_current is one past the last stored row, so a view asking for that row
    // sees the buffer.
    if (row == m_current && isEditing())
        return m_buffer[static_cast<size_t>(field)];
    if (row >= recordCount())
        return {};
    return storedValue(row, field);
}

Result<QVariant> RecordSet::coerce(const FieldInfo &info, const QVariant &value) const
{
    // Null or invalid input is stored as null, whatever the field's kind.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (info.kind) {
    case FieldKind::Integer: {
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            // Text beyond the 32-bit range is rejected: "3000000000" fails although it parses.
            // Values that are not text are converted without this check.
            if (!ok || number < INT32_MIN || number > INT32_MAX)
                return Status::failure(QStringLiteral("“%1”不是有效的整数").arg(value.toString()));
            return QVariant(number);
        }
        return QVariant(value.toLongLong());
    }
    case FieldKind::Real:
        return QVariant(value.toDouble());
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return QVariant(dateTimeText(value.toDateTime()));
        const QString text = value.toString();
        if (text.trimmed().isEmpty())
            return QVariant();
        const QDateTime parsed = parseDateTime(text);
        if (!parsed.isValid())
            return Status::failure(QStringLiteral("“%1”不是有效的日期").arg(text));
        return QVariant(dateTimeText(parsed));
    }
    case FieldKind::Text:
        return QVariant(value.toString());
    case FieldKind::Bytes:
        return QVariant(value.toByteArray());
    case FieldKind::Other:
        return value;
    }
    return value;
}

Status RecordSet::setValue(int field, const QVariant &value)
{
    if (field < 0 || field >= fieldCount())
        return Status::failure(QStringLiteral("没有这个字段"));
    if (!isEditing())
        return Status::failure(notEditingText());
    Result<QVariant> coerced = coerce(m_fields[static_cast<size_t>(field)], value);
    if (!coerced)
        return coerced.status();
    QVariant &slot = m_buffer[static_cast<size_t>(field)];
    // Setting the value a field already holds neither marks the row modified nor sends
    // dataChanged.
    if (sameValue(slot, *coerced))
        return {};
    slot = std::move(coerced).value();
    // Defaults filled in by onNewRecord do not count as modification, so a new row left untouched
    // is cancelled, not posted.
    if (!m_inNewRecord)
        m_modified = true;
    Q_EMIT dataChanged(field);
    return {};
}

bool RecordSet::locate(const QString &fieldName, const QVariant &value)
{
    const int field = fieldIndex(fieldName);
    if (field < 0 || !isActive())
        return false;
    // Any value that is not text is compared as an integer, and null cells never match. Text is
    // compared without regard to letter case. The first matching row is made current.
    const bool numeric = value.typeId() != QMetaType::QString;
    for (int row = 0; row < recordCount(); ++row) {
        const QVariant v = storedValue(row, field);
        const bool match = numeric ? (!v.isNull() && v.toLongLong() == value.toLongLong())
                                   : v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0;
        if (match)
            return moveTo(row).ok();
    }
    return false;
}

Status RecordSet::moveTo(int index)
{
    if (!isActive())
        return Status::failure(notOpenText());
    // beforeLeaveRow is sent before checkBrowseMode, so views can hand over pending input to be
    // posted. It is sent only when editing or when the clamped target differs from the current
    // row.
    if (isEditing() || (recordCount() > 0 && std::clamp(index, 0, recordCount() - 1) != m_current))
        Q_EMIT beforeLeaveRow();
    if (Status s = checkBrowseMode(); !s)
        return s;
    const int count = recordCount();
    if (count == 0)
        return {};
    // Out-of-range targets are clamped: -5 gives 0, and 99 with 10 rows gives 9. If the post above
    // fails, the set does not move.
    index = std::clamp(index, 0, count - 1);
    if (index == m_current)
        return {};
    m_current = index;
    Q_EMIT afterScroll();
    Q_EMIT dataChanged(-1);
    return {};
}

Status RecordSet::checkBrowseMode()
{
    if (!isEditing())
        return {};
    // A modified buffer is posted; an unmodified one is dropped, so a new row holding only
    // defaults disappears.
    if (m_modified)
        return post();
    cancel();
    return {};
}

Status RecordSet::append()
{
    if (!isActive())
        return Status::failure(notOpenText());
    if (isReadOnly())
        return Status::failure(QStringLiteral("数据集是只读的"));
    Q_EMIT beforeLeaveRow();
    if (Status s = checkBrowseMode(); !s)
        return s;
    if (beforeInsert) {
        if (Status s = beforeInsert(*this); !s)
            return s;
    }
    // The row to go back to if the insert is cancelled; the new row sits one past the last stored
    // row.
    m_beforeInsert = m_current;
    m_current = recordCount();
    m_buffer.assign(m_fields.size(), QVariant());
    m_modified = false;
    m_state = State::Insert;
    if (onNewRecord) {
        // m_inNewRecord keeps the defaults set here from marking the row modified.
        m_inNewRecord = true;
        onNewRecord(*this);
        m_inNewRecord = false;
    }
    Q_EMIT stateChanged();
    Q_EMIT afterScroll();
    Q_EMIT dataChanged(-1);
    return {};
}

Status RecordSet::edit()
{
    if (!isActive())
        return Status::failure(notOpenText());
    if (isEditing())
        return {};
    // On an empty set, edit starts a new row instead.
    if (recordCount() == 0)
        return append();
    if (isReadOnly())
        return Status::failure(QStringLiteral("数据集是只读的"));
    if (beforeEdit) {
        if (Status s = beforeEdit(*this); !s)
            return s;
    }
    m_buffer = m_rows.row(m_current);
    m_modified = false;
    m_state = State::Edit;
    Q_EMIT stateChanged();
    return {};
}

Status RecordSet::checkWidths() const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &info = m_fields[i];
        if (info.kind != FieldKind::Text || info.width <= 0 || m_buffer[i].isNull())
            continue;
        // Length is counted in QString units, that is UTF-16 code units, and only for text fields
        // with a positive width.
        const qsizetype length = m_buffer[i].toString().size();
        if (length > info.width)
            return Status::failure(QStringLiteral("“%1”最多只能有 %2 个字符,现在有 %3 个字符,不能保存。")
                                       .arg(info.name)
                                       .arg(info.width)
                                       .arg(length));
    }
    return {};
}

namespace {

// Embedded double quotes are doubled: a"b becomes "a""b".
QString quotedName(const QString &name) { return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"'; }


QString changedElsewhereText()
{
    return QStringLiteral("这条记录已经被其他用户修改,您的修改没有保存。\n"
                          "已重新读取这条记录,您输入的内容仍然保留,请核对后再保存。");
}

QString deletedElsewhereText()
{
    return QStringLiteral("这条记录已经被其他用户删除,您的修改没有保存。");
}

} // namespace

Status RecordSet::writeRow()
{
    const bool inserting = m_state == State::Insert;
    QStringList columns;
    std::vector<QVariant> params;
    std::vector<int> changed;
    // The key column is never written. An insert sends only its non-null values. An update sends
    // only the values that differ from the stored row, and remembers which fields those are for
    // the guard condition.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (static_cast<int>(i) == m_idField)
            continue;
        const QVariant &v = m_buffer[i];
        if (inserting ? v.isNull() : sameValue(v, storedValue(m_current, static_cast<int>(i))))
            continue;
        columns << quotedName(m_fields[i].column);
        params.push_back(v);
        changed.push_back(static_cast<int>(i));
    }

    QString sql;
    if (inserting) {
        if (columns.isEmpty()) {
            // A new row with every value null is inserted with the table's defaults.
            sql = QStringLiteral("insert into %1 default values").arg(quotedName(m_table));
        } else {
            QStringList marks;
            marks.fill(QStringLiteral("?"), columns.size());
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(quotedName(m_table), columns.join(u','), marks.join(u','));
        }
    } else {
        // An update that changes nothing writes nothing and succeeds.
        if (columns.isEmpty())
            return {};
        // Only where the changed columns still hold what was read: another writer's change to
        // them is never overwritten.
        sql = QStringLiteral("update %1 set %2=? where %3")
                  .arg(quotedName(m_table), columns.join(QStringLiteral("=?,")), asReadCondition(changed, params));
    }

    if (inserting) {
        // insertRow returns the new key, which goes into the buffer so the appended row carries
        // it.
        Result<qint64> id = m_database.insertRow(sql, params, m_fields[static_cast<size_t>(m_idField)].column);
        if (!id)
            return id.status();
        m_buffer[static_cast<size_t>(m_idField)] = QVariant(static_cast<qlonglong>(*id));
        return {};
    }
    Result<qint64> written = m_database.execute(sql, params);
    if (!written)
        return written.status();
    // When no row matched the key and the old values, another writer changed or deleted the row in
    // the meantime.
    if (*written == 0)
        return Status::failure(changedElsewhereText(), Status::Kind::Conflict);
    return {};
}

QString RecordSet::asReadCondition(const std::vector<int> &fields, std::vector<QVariant> &params) const
{
    // The key comes first in the condition, and each condition's value is appended to params in
    // the same order as its placeholder.
    QStringList conditions{quotedName(m_fields[static_cast<size_t>(m_idField)].column) + QStringLiteral("=?")};
    params.push_back(storedValue(m_current, m_idField));
    // NULL matches NULL and text is compared letter for letter, whatever the column's own
    // collation: a change of letter case by another writer is a change too.
    for (int field : fields) {
        const FieldInfo &info = m_fields[static_cast<size_t>(field)];
        conditions << m_database.sameValueCondition(quotedName(info.column), info.kind);
        params.push_back(storedValue(m_current, field));
    }
    return conditions.join(QStringLiteral(" and "));
}

Result<std::vector<QVariant>> RecordSet::readStoredRow(const QVariant &id) const
{
    QStringList columns;
    for (const FieldInfo &info : m_fields)
        columns << quotedName(info.column);
    std::vector<FieldInfo> fields;
    RowStore row;
    // Reads the set's own columns for one key, so the result lines up field by field with
    // m_fields.
    if (Status s = m_database.select(QStringLiteral("select %1 from %2 where %3=?")
                                         .arg(columns.join(u','), quotedName(m_table),
                                              quotedName(m_fields[static_cast<size_t>(m_idField)].column)),
                                     {id}, fields, row);
        !s)
        return s;
    // An empty vector means the row no longer exists.
    if (row.rowCount() == 0)
        return std::vector<QVariant>();
    return row.row(0);
}

Result<bool> RecordSet::rereadCurrentRow()
{
    // Reports false when the row was deleted elsewhere; the stored copy is then left untouched.
    Result<std::vector<QVariant>> stored = readStoredRow(storedValue(m_current, m_idField));
    if (!stored)
        return stored.status();
    if (stored->empty())
        return false;
    takeStoredRow(*stored);
    return true;
}

Status RecordSet::takeChangesFromElsewhere()
{
    Result<bool> still = rereadCurrentRow();
    if (!still)
        return still.status();
    // Always a Conflict failure; the message says whether the row was changed or deleted.
    return Status::failure(*still ? changedElsewhereText() : deletedElsewhereText(), Status::Kind::Conflict);
}

void RecordSet::takeStoredRow(const std::vector<QVariant> &stored)
{
    // What this user changed stays as typed; everything else shows what is stored now.
    if (isEditing()) {
        // A buffer value still equal to the old stored value takes the new stored one. For
        // example, if this user changed the phone and another user changed the address, the
        // address is updated and the phone stays as typed.
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (sameValue(m_buffer[i], storedValue(m_current, static_cast<int>(i))))
                m_buffer[i] = stored[i];
        }
    }
    // Replacing the stored copy makes the next post guard against the values just read.
    m_rows.replaceRow(m_current, stored);
    Q_EMIT dataChanged(-1);
    Q_EMIT rowReread();
}

void RecordSet::markModified()
{
    // Lets changes made outside setValue count, with the same exception for onNewRecord defaults.
    if (isEditing() && !m_inNewRecord)
        m_modified = true;
}

Status RecordSet::post()
{
    if (!isEditing())
        return {};
    Q_EMIT beforeLeaveRow();
    if (beforePost) {
        if (Status s = beforePost(*this); !s)
            return s;
    }
    // Checks run in order: views hand over input, then beforePost, then width checks, all before
    // any transaction begins.
    if (Status s = checkWidths(); !s)
        return s;
    // The write and what must be decided with it (beforeWrite) form one transaction: no other
    // writer comes between them, and a failure leaves the file as it was. A write alone is one
    // statement, whole by itself.
    const bool own = (beforeWrite || afterWrite) && !m_database.inTransaction();
    if (own) {
        if (Status s = m_database.beginWrite(); !s)
            return s;
    }
    Status written;
    if (beforeWrite)
        written = beforeWrite(*this);
    if (written)
        written = writeRow();
    if (written && afterWrite)
        written = afterWrite(*this);
    if (written && own)
        written = m_database.commit();
    // After a failure the buffer is kept, so the user's input survives for another try.
    if (!written) {
        if (own)
            m_database.rollback();
        // A new row undone after it was written has no key again.
        if (m_state == State::Insert)
            m_buffer[static_cast<size_t>(m_idField)] = QVariant();
        if (written.kind() == Status::Kind::Conflict)
            return takeChangesFromElsewhere();
        return written;
    }

    if (m_state == State::Insert) {
        // The new row goes to the end, whatever the query's order, and becomes current.
        m_rows.appendRow(m_buffer);
        m_current = recordCount() - 1;
    } else {
        m_rows.replaceRow(m_current, m_buffer);
    }
    m_buffer.clear();
    m_modified = false;
    m_state = State::Browse;
    Q_EMIT stateChanged();
    Q_EMIT dataChanged(-1);
    Q_EMIT afterPost();
    return {};
}

void RecordSet::cancel()
{
    if (!isEditing())
        return;
    Q_EMIT beforeLeaveRow();
    const bool wasInsert = m_state == State::Insert;
    m_buffer.clear();
    m_modified = false;
    m_state = State::Browse;
    if (wasInsert)
        m_current = std::min(m_beforeInsert, recordCount() - 1);
    Q_EMIT stateChanged();
    if (wasInsert)
        Q_EMIT afterScroll();
    Q_EMIT dataChanged(-1);
    Q_EMIT afterCancel();
}

Status RecordSet::deleteRow()
{
    if (!isActive())
        return Status::failure(notOpenText());
    // Deleting a row still being inserted only discards it.
    if (m_state == State::Insert) {
        cancel();
        return {};
    }
    if (recordCount() == 0 || m_current < 0)
        return Status::failure(QStringLiteral("没有可以删除的记录"));
    if (isReadOnly())
        return Status::failure(QStringLiteral("数据集是只读的"));
    Q_EMIT beforeLeaveRow();
    // Only the row as it was read: one another writer changed meanwhile is not deleted.
    std::vector<int> every;
    // Every column except the key guards the delete, so a row someone changed is not removed.
    for (int i = 0; i < fieldCount(); ++i) {
        if (i != m_idField)
            every.push_back(i);
    }
    std::vector<QVariant> params;
    const QString condition = asReadCondition(every, params);
    Result<qint64> deleted =
        m_database.execute(QStringLiteral("delete from %1 where %2").arg(quotedName(m_table), condition), params);
    if (!deleted)
        return deleted.status();
    if (*deleted == 0) {
        // Gone already: what the user asked for is done. Changed: the user sees it first.
        Result<bool> still = rereadCurrentRow();
        if (!still)
            return still.status();
        // If the row is gone already, it is treated as deleted and removed below; if it is still
        // there, it was re-read and the user must check it.
        if (*still)
            return Status::failure(QStringLiteral("这条记录已经被其他用户修改,没有删除。\n"
                                                  "已重新读取这条记录,请核对后再删除。"),
                                   Status::Kind::Conflict);
    }

    if (m_state == State::Edit) {
        m_buffer.clear();
        m_modified = false;
    }
    m_rows.removeRow(m_current);
    // The next row takes the deleted one's place; after the last row the previous becomes current,
    // and an emptied set has -1.
    m_current = std::min(m_current, recordCount() - 1);
    m_state = State::Browse;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    Q_EMIT afterScroll();
    Q_EMIT dataChanged(-1);
    return {};
}

} // namespace tessaly::db
