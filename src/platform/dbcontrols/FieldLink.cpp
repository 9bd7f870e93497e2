#include "platform/dbcontrols/FieldLink.h"

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace tessaly::db {

namespace {

std::function<void(const QString &)> &errorReporter()
{
    static std::function<void(const QString &)> reporter = [](const QString &text) {
        qWarning("%s", qUtf8Printable(text));
    };
    return reporter;
}

// The date a QDateEdit shows for an empty field: its minimum, drawn as a blank.
const QDate kNoDate(1752, 9, 14);

} // namespace

void FieldLink::setErrorReporter(std::function<void(const QString &)> reporter)
{
    errorReporter() = std::move(reporter);
}

void FieldLink::reportError(const QString &text) { errorReporter()(text); }

FieldLink::FieldLink(RecordSet &set, QString field, QWidget *control)
    : QObject(control), m_control(control), m_set(set), m_field(std::move(field))
{
    connect(&set, &RecordSet::dataChanged, this, [this](int changed) {
        if (changed < 0 || changed == m_set.fieldIndex(m_field))
            refresh();
    });
    connect(&set, &RecordSet::stateChanged, this, &FieldLink::refresh);
    connect(&set, &RecordSet::afterScroll, this, &FieldLink::refresh);
}

void FieldLink::refresh()
{
    // While our own keystroke is being written the control already shows the truth.
    if (!m_control || m_writing)
        return;
    const int index = m_set.fieldIndex(m_field);
    const FieldInfo *info = index >= 0 ? &m_set.fieldInfo(index) : nullptr;
    const QSignalBlocker blocker(m_control);
    show(index >= 0 ? m_set.value(index) : QVariant(), info ? info->width : 0,
         info && info->kind == FieldKind::Integer);
}

QString withoutHalfCharacters(const QString &text)
{
    // Nearly every keystroke: no character that needs two units, nothing to copy.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); }))
        return text;
    QString whole;
    whole.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            whole.append(c).append(text.at(++i));
        } else if (!c.isSurrogate()) {
            whole.append(c);
        }
    }
    return whole;
}

void FieldLink::userChanged(const QString &typed)
{
    if (!m_set.isActive()) {
        refresh();
        return;
    }
    // A change that leaves the box as the field holds it is no edit.
    if (const int index = m_set.fieldIndex(m_field); index >= 0 && typed == m_set.value(index).toString())
        return;
    const QString text = withoutHalfCharacters(typed);
    const bool halfCharacter = text.size() != typed.size();
    // The control already shows what was typed: its own change must not come back into it (a new
    // row started by this keystroke would otherwise blank it).
    m_writing = true;
    Status s = m_set.edit();
    if (s)
        s = m_set.fieldByName(m_field).setValue(text);
    m_writing = false;
    if (!s) {
        refresh();
        if (!s.isAborted())
            reportError(s.error());
        return;
    }
    if (halfCharacter)
        refresh(); // the box shows what is stored
}

// ---- line edit ------------------------------------------------------------------------------

LineEditLink::LineEditLink(RecordSet &set, QString field, QLineEdit *edit)
    : FieldLink(set, std::move(field), edit)
{
    // Every change of the text but our own showing counts as typed: keys, paste, undo, and a
    // value set through the accessibility interface (a screen reader or an automation tool).
    connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString &text) {
        // The accessibility interface changes even a read-only box; nobody could type there.
        if (edit->isReadOnly())
            refresh();
        else
            userChanged(text);
    });
    refresh();
}

void LineEditLink::show(const QVariant &value, int width, bool integer)
{
    auto *edit = static_cast<QLineEdit *>(m_control.data());
    edit->setMaxLength(width > 0 ? width : 32767);
    if (integer && !edit->validator())
        edit->setValidator(new QIntValidator(edit));
    const QString text = value.toString();
    if (edit->text() != text)
        edit->setText(text);
}

// ---- combo box ------------------------------------------------------------------------------

ComboBoxLink::ComboBoxLink(RecordSet &set, QString field, QComboBox *combo)
    : FieldLink(set, std::move(field), combo)
{
    connect(combo, &QComboBox::activated, this,
            [this, combo](int) { userChanged(combo->currentText()); });
    if (combo->isEditable() && combo->lineEdit()) {
        // What is typed, pasted or set through the accessibility interface counts; the text the
        // box shows because its current entry changed (its list loaded or cleared) does not: a
        // chosen entry arrives through activated.
        m_index = combo->currentIndex();
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) { m_index = index; });
        connect(combo->lineEdit(), &QLineEdit::textChanged, this, [this, combo](const QString &text) {
            if (combo->currentIndex() == m_index)
                userChanged(text);
        });
    }
    refresh();
}

void ComboBoxLink::show(const QVariant &value, int width, bool)
{
    auto *combo = static_cast<QComboBox *>(m_control.data());
    const QString text = value.toString();
    const QSignalBlocker blocker(combo->lineEdit());
    if (combo->isEditable()) {
        if (combo->lineEdit())
            combo->lineEdit()->setMaxLength(width > 0 ? width : 32767);
        if (combo->currentText() != text)
            combo->setEditText(text);
    } else {
        combo->setCurrentIndex(combo->findText(text));
    }
    m_index = combo->currentIndex();
}

// ---- date edit ------------------------------------------------------------------------------

DateEditLink::DateEditLink(RecordSet &set, QString field, QDateEdit *edit)
    : FieldLink(set, std::move(field), edit)
{
    edit->setMinimumDate(kNoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    connect(edit, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        userChanged(date == kNoDate ? QString() : date.toString(Qt::ISODate));
    });
    refresh();
}

void DateEditLink::show(const QVariant &value, int, bool)
{
    auto *edit = static_cast<QDateEdit *>(m_control.data());
    const QDateTime when = parseDateTime(value.toString());
    edit->setDate(when.isValid() ? when.date() : kNoDate);
}

// ---- memo -----------------------------------------------------------------------------------

PlainTextLink::PlainTextLink(RecordSet &set, QString field, QPlainTextEdit *edit)
    : FieldLink(set, std::move(field), edit)
{
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
        if (edit->isReadOnly())
            refresh();
        else
            userChanged(edit->toPlainText());
    });
    refresh();
}

void PlainTextLink::show(const QVariant &value, int, bool)
{
    auto *edit = static_cast<QPlainTextEdit *>(m_control.data());
    const QString text = value.toString();
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}

} // namespace tessaly::db
