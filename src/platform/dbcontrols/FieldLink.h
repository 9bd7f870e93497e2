#pragma once

#include "platform/base/Status.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tessaly::db {

class RecordSet;

// The text without the halves of characters that need two UTF-16 units: a box's length limit
// counts units and cuts a paste between the two halves. Half a character is no text and would be
// stored as "?".
QString withoutHalfCharacters(const QString &text);

// Joins one input control to one field of a record set: the control shows the current row's
// value, and typing into it puts the set into edit state (or starts a new row on an empty set)
// and writes every change into the field at once. A line edit takes its maximum length from the
// column's width.
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(RecordSet &set, QString field, QWidget *control);

    RecordSet &recordSet() const { return m_set; }
    const QString &field() const { return m_field; }

    // Shows the current value again.
    void refresh();

    // Where failures of edit or of writing a value are reported (the system's error box).
    static void setErrorReporter(std::function<void(const QString &)> reporter);
    static void reportError(const QString &text);

protected:
    // Writes text typed by the user into the field.
    void userChanged(const QString &typed);
    virtual void show(const QVariant &value, int width, bool integer) = 0;

    QPointer<QWidget> m_control;

private:
    RecordSet &m_set;
    QString m_field;
    bool m_writing = false;
};

class LineEditLink final : public FieldLink {
    Q_OBJECT
public:
    LineEditLink(RecordSet &set, QString field, QLineEdit *edit);

private:
    void show(const QVariant &value, int width, bool integer) override;
};

// An editable combo box writes what is typed or chosen; a drop-down list writes what is chosen.
class ComboBoxLink final : public FieldLink {
    Q_OBJECT
public:
    ComboBoxLink(RecordSet &set, QString field, QComboBox *combo);

private:
    void show(const QVariant &value, int width, bool integer) override;

    // The entry current when the text last changed by the user's hand or by our showing.
    int m_index = -1;
};

class DateEditLink final : public FieldLink {
    Q_OBJECT
public:
    DateEditLink(RecordSet &set, QString field, QDateEdit *edit);

private:
    void show(const QVariant &value, int width, bool integer) override;
};

class PlainTextLink final : public FieldLink {
    Q_OBJECT
public:
    PlainTextLink(RecordSet &set, QString field, QPlainTextEdit *edit);

private:
    void show(const QVariant &value, int width, bool integer) override;
};

} // namespace tessaly::db
