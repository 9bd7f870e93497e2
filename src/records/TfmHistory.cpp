/*
 * A change-history dialog that reads, through ClinicHistory, the history of one patient or one
 * visit and lists one row per record. For the chosen row it shows a note column's version and a
 * diff against the previous value. load reads the records and, when the session may see notes,
 * readNotes fetches the kept RTF bytes by digest and caches their plain text. changeLine,
 * valueText and subjectOf build each row's text from those caches. Each row keeps its index into
 * m_history.records, which chosen reads back. Choosing a row refills cbNote, and that choice
 * drives cbNoteChange. btRestoreClick brings a deleted visit back and then calls load again.
 */
#include "records/TfmHistory.h"

#include "controls/RichEdit.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/richtext/RtfReader.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

namespace tessaly {

namespace {

constexpr int kShownCharacters = 60;

// A text on one line, cut short where it is long.
QString oneLine(const QString &text)
{
    // simplified folds line breaks and runs of blanks into single spaces first; a 75-character
    // text then becomes its first 60 characters plus "…".
    QString line = text.simplified();
    if (line.size() > kShownCharacters)
        line = line.left(kShownCharacters) + QStringLiteral("…");
    return line;
}

// Keeps at most the first 19 characters of the stored time text.
QString timeText(const QString &time) { return time.left(19); }

QLabel *label(QWidget *parent, const QString &text, const QRect &at)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(at);
    return l;
}

// The enum values are the tree's column indexes, in the order of the header labels.
enum Column { kTime, kUser, kWorkstation, kAction, kSubject, kChanges };

} // namespace

TfmHistory::TfmHistory(AppContext &context, Subject subject, qint64 key, const QString &name, QWidget *owner)
    : QDialog(owner), m_context(context), m_subject(subject), m_key(key), m_reader(context.dm->ADOCqm)
{
    const QString title = QStringLiteral("修改记录 - ") + name;
    header = setUpFixedDialog(*this, QStringLiteral("fmHistory"), title, QSize(900, 640), QColor(200, 230, 240));
    header->titleLabel()->setText(ReadClinicName(*context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(context.paths));
    // Read before any load, this flag decides whether note contents are fetched, listed and
    // offered in cbNote.
    m_showNotes = context.session.maySeeNotes();

    lbSubject = label(this, subject == Subject::Patient ? QStringLiteral("患者 %1 的病历、就诊、图像的修改记录(最新的在最上面)").arg(name)
                                                        : QStringLiteral("%1的修改记录(最新的在最上面)").arg(name),
                      QRect(10, 80, 700, 18));
    lbSubject->setObjectName(QStringLiteral("lbSubject"));

    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setGeometry(10, 100, 880, 300);
    lvHistory->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("用户"), QStringLiteral("电脑"), QStringLiteral("动作"),
                                QStringLiteral("对象"), QStringLiteral("修改内容")});
    lvHistory->setRootIsDecorated(false);
    lvHistory->setUniformRowHeights(false);
    lvHistory->setWordWrap(true);
    lvHistory->setAlternatingRowColors(true);
    lvHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvHistory->setAccessibleName(QStringLiteral("修改记录列表"));
    // Only the first five columns get a width; 修改内容 stretches to fill what is left.
    for (const auto &[column, width] : {std::pair{kTime, 130}, {kUser, 70}, {kWorkstation, 80}, {kAction, 60}, {kSubject, 130}})
        lvHistory->setColumnWidth(column, width);
    lvHistory->header()->setStretchLastSection(true);

    auto *noteLabel = label(this, QStringLiteral("病历内容:"), QRect(10, 410, 60, 20));
    cbNote = new QComboBox(this);
    cbNote->setObjectName(QStringLiteral("cbNote"));
    cbNote->setGeometry(72, 408, 120, 22);
    noteLabel->setBuddy(cbNote);
    cbNote->setAccessibleName(QStringLiteral("病历内容"));

    auto *versionLabel = label(this, QStringLiteral("这一版的样子:"), QRect(10, 436, 300, 18));
    reVersion = new RichEdit(this);
    reVersion->setObjectName(QStringLiteral("reVersion"));
    reVersion->setGeometry(10, 456, 435, 140);
    reVersion->setReadOnly(true);
    versionLabel->setBuddy(reVersion);
    reVersion->setAccessibleName(QStringLiteral("这一版的样子"));
    auto *changesLabel = label(this, QStringLiteral("与上一版相比(增加的加下划线,删去的加删除线):"), QRect(455, 436, 435, 18));
    teChanges = new QTextEdit(this);
    teChanges->setObjectName(QStringLiteral("teChanges"));
    teChanges->setGeometry(455, 456, 435, 140);
    teChanges->setReadOnly(true);
    changesLabel->setBuddy(teChanges);
    teChanges->setAccessibleName(QStringLiteral("与上一版相比"));

    btRestore = new QPushButton(QStringLiteral("恢复这次就诊"), this);
    btRestore->setObjectName(QStringLiteral("btRestore"));
    btRestore->setGeometry(10, 606, 120, 26);
    // Only 管理员 brings a deleted visit back.
    btRestore->setVisible(context.session.role == Role::Administrator);
    // The button starts disabled; lvHistoryChange enables it only for a deleted 诊断表 record.
    btRestore->setEnabled(false);
    btClose = new QPushButton(QStringLiteral("关闭"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setGeometry(790, 606, 100, 26);
    btClose->setDefault(true);

    connect(lvHistory, &QTreeWidget::currentItemChanged, this, &TfmHistory::lvHistoryChange);
    connect(cbNote, &QComboBox::currentIndexChanged, this, &TfmHistory::cbNoteChange);
    connect(btRestore, &QPushButton::clicked, this, &TfmHistory::btRestoreClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
}

bool TfmHistory::isNote(const QString &column)
{
    // A note is either of the two RTF columns or one of the two plain-text columns.
    return isRtfNote(column) || column == u"患者主述" || column == u"备注";
}

bool TfmHistory::isRtfNote(const QString &column)
{
    return column == u"医生诊断" || column == u"治疗方案";
}

// Collects the digests of byte values, both before and after, in RTF note changes. It skips any
// digest whose text is already cached, so loading again fetches only new notes.
Status TfmHistory::readNotes()
{
    QStringList digests;
    for (const HistoryRecord &record : m_history.records) {
        for (const FieldChange &change : record.changes) {
            if (!isRtfNote(change.column))
                continue;
            for (const HistoryValue *value : {&change.before, &change.after}) {
                if (value->isBytes() && !m_noteTexts.contains(value->digest()))
                    digests << value->digest();
            }
        }
    }
    // When there is nothing to fetch, it returns success without asking the database.
    if (digests.isEmpty())
        return {};
    Result<QHash<QString, QByteArray>> kept = m_reader.keptBytes(digests);
    if (!kept)
        return kept.status();
    // One scratch document is reused, and its plain text is taken right after each read.
    QTextDocument scratch;
    for (auto it = kept->begin(); it != kept->end(); ++it) {
        // A damaged note shows what could be read of it.
        (void)richtext::readRtf(it.value(), &scratch);
        m_noteBytes.insert(it.key(), it.value());
        // A digest that keptBytes does not return stays out of both caches, and valueText then
        // shows it as (内容缺失).
        m_noteTexts.insert(it.key(), scratch.toPlainText());
    }
    return {};
}

Status TfmHistory::load()
{
    // The subject decides whether the key is read as a patient's or as a visit's.
    Result<HistoryOf> read = m_subject == Subject::Patient ? m_reader.ofPatient(m_key) : m_reader.ofVisit(m_key);
    if (!read)
        return read.status();
    m_history = std::move(read).value();
    if (m_showNotes) {
        // When reading the notes fails, the method returns before the list is cleared, so the old
        // rows stay on screen.
        if (Status s = readNotes(); !s)
            return s;
    }

    lvHistory->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(static_cast<qsizetype>(m_history.records.size()));
    for (size_t i = 0; i < m_history.records.size(); ++i) {
        const HistoryRecord &record = m_history.records[i];
        QStringList lines;
        // A record is the marker for data that existed before history began, a row change listed
        // field by field, or an entry whose details are listed as key: value.
        if (record.beforeHistory) {
            lines << QStringLiteral("历史开始之前已有");
        } else if (record.isRowChange()) {
            for (const FieldChange &change : record.changes) {
                // The row's own key is said by the 对象 column.
                if (change.kind != db::ColumnKind::Key)
                    lines << changeLine(record, change);
            }
        } else {
            for (auto it = record.details.begin(); it != record.details.end(); ++it)
                lines << QStringLiteral("%1: %2").arg(it.key(), it.value().toString());
        }
        auto *item = new QTreeWidgetItem;
        item->setText(kTime, timeText(record.time));
        item->setText(kUser, record.user);
        item->setText(kWorkstation, record.workstation);
        item->setText(kAction, record.beforeHistory ? QStringLiteral("已有") : record.action);
        item->setText(kSubject, subjectOf(record));
        item->setText(kChanges, lines.join(u'\n'));
        // The record's index is stored under UserRole on the time column, and chosen reads it back
        // from there.
        item->setData(kTime, Qt::UserRole, static_cast<qulonglong>(i));
        items << item;
    }
    lvHistory->addTopLevelItems(items);
    // After clear no item is current, so choosing the first item emits currentItemChanged and runs
    // lvHistoryChange. An empty list calls it directly so the note panes and the restore button
    // are reset.
    if (!items.isEmpty())
        lvHistory->setCurrentItem(items.first());
    else
        lvHistoryChange();
    return {};
}

QString TfmHistory::subjectOf(const HistoryRecord &record) const
{
    // Visit 42 with no case number reads "就诊 #42".
    const auto visitName = [this](qint64 visit) {
        const auto found = m_history.caseNumbers.find(visit);
        if (found != m_history.caseNumbers.end() && !found->second.isEmpty())
            return QStringLiteral("就诊 %1").arg(found->second);
        return QStringLiteral("就诊 #%1").arg(visit);
    };
    const bool ofPatient = m_subject == Subject::Patient;
    if (record.table == u"患者信息")
        return QStringLiteral("患者");
    if (record.table == u"诊断表")
        return visitName(record.row);
    // In a patient's history an image names its visit too; in a visit's own history the visit is
    // already known.
    if (record.table == u"诊断图")
        return ofPatient ? QStringLiteral("图像 #%1 (%2)").arg(record.row).arg(visitName(record.visit))
                         : QStringLiteral("图像 #%1").arg(record.row);
    if (record.table == u"就诊确认")
        return ofPatient ? QStringLiteral("就诊确认 (%1)").arg(visitName(record.visit)) : QStringLiteral("就诊确认");
    // A table not listed above is named as it stands.
    return record.table;
}

QString TfmHistory::noteText(const FieldChange &change, const HistoryValue &value) const
{
    // A null version counts as empty text, so the diff of an added note marks all of its text as
    // added.
    if (value.isNull())
        return {};
    if (isRtfNote(change.column) && value.isBytes())
        return m_noteTexts.value(value.digest());
    return value.text();
}

QString TfmHistory::valueText(const FieldChange &change, const HistoryValue &value) const
{
    // Null is tested before the notes right, so (空) shows even when note contents are hidden.
    if (value.isNull())
        return QStringLiteral("(空)");
    if (isNote(change.column) && !m_showNotes)
        return QStringLiteral("(不显示)");
    if (value.isBytes()) {
        if (isRtfNote(change.column)) {
            if (!m_noteTexts.contains(value.digest()))
                return QStringLiteral("(内容缺失)");
            const QString text = oneLine(m_noteTexts.value(value.digest()));
            return text.isEmpty() ? QStringLiteral("(空白)") : text;
        }
        // The size is rounded up to whole kilobytes, with a minimum of 1. A value of 35000 bytes
        // gives (35000+1023)/1024 = 35, and an empty one gives 1. The label is the column's own
        // name.
        const qint64 kilobytes = std::max<qint64>(1, (value.size() + 1023) / 1024);
        return QStringLiteral("%1 (%2 KB)").arg(change.column).arg(kilobytes);
    }
    const QString text = value.text();
    // A date-time at midnight shows only its first ten characters, the date.
    if (change.kind == db::ColumnKind::DateTime && text.endsWith(QLatin1String(" 00:00:00")))
        return text.left(10);
    if (text.isEmpty())
        return QStringLiteral("(空白)");
    return oneLine(text);
}

QString TfmHistory::changeLine(const HistoryRecord &record, const FieldChange &change) const
{
    // An added row shows only its new value and a deleted row only its old one; every other action
    // shows old → new.
    if (record.action == u"新增")
        return QStringLiteral("%1: %2").arg(change.column, valueText(change, change.after));
    if (record.action == u"删除")
        return QStringLiteral("%1: %2").arg(change.column, valueText(change, change.before));
    return QStringLiteral("%1: %2 → %3").arg(change.column, valueText(change, change.before), valueText(change, change.after));
}

const HistoryRecord *TfmHistory::chosen() const
{
    const QTreeWidgetItem *item = lvHistory->currentItem();
    if (!item)
        return nullptr;
    const size_t index = item->data(kTime, Qt::UserRole).toULongLong();
    // An index past the end of the current records gives null rather than a wrong record.
    return index < m_history.records.size() ? &m_history.records[index] : nullptr;
}

void TfmHistory::lvHistoryChange()
{
    const HistoryRecord *record = chosen();
    {
        // The blocker keeps the clearing and refilling from running cbNoteChange for each step; it
        // runs once, explicitly, after the block.
        const QSignalBlocker quiet(cbNote);
        cbNote->clear();
        // When notes are hidden the combo stays empty and disabled, so cbNoteChange finds no
        // change and leaves both panes blank.
        if (record && m_showNotes) {
            for (const FieldChange &change : record->changes) {
                if (isNote(change.column))
                    cbNote->addItem(change.column);
            }
        }
        cbNote->setEnabled(cbNote->count() > 0);
    }
    cbNoteChange();
    // Restoring is offered only for a deleted 诊断表 row that history recorded; for roles other than
    // 管理员 the button is hidden anyway.
    btRestore->setEnabled(record && !record->beforeHistory && record->action == u"删除"
                          && record->table == u"诊断表");
}

void TfmHistory::cbNoteChange()
{
    reVersion->clear();
    teChanges->clear();
    const HistoryRecord *record = chosen();
    // The change is looked up by the chosen column name; an empty combo has index -1, which gives
    // no change.
    const FieldChange *change = record && cbNote->currentIndex() >= 0 ? record->change(cbNote->currentText()) : nullptr;
    if (!change)
        return;
    // The version this entry left, or for a deletion the one it took away.
    const HistoryValue &shown = change->after.isNull() ? change->before : change->after;
    if (isRtfNote(change->column) && shown.isBytes()) {
        // A damaged note shows what could be read of it.
        (void)richtext::readRtf(m_noteBytes.value(shown.digest()), reVersion->document());
    } else {
        reVersion->setPlainText(shown.text());
    }
    // The diff runs from the version before to the version after, both as plain text.
    renderDiff(text::diffText(noteText(*change, change->before), noteText(*change, change->after)), teChanges->document());
}

// The document is cleared first, and each part is then appended with its own format; Same parts
// use the default format.
void TfmHistory::renderDiff(const std::vector<text::DiffPart> &parts, QTextDocument *document)
{
    document->clear();
    QTextCursor cursor(document);
    for (const text::DiffPart &part : parts) {
        QTextCharFormat format;
        switch (part.kind) {
        case text::DiffPart::Kind::Same:
            break;
        case text::DiffPart::Kind::Added:
            format.setFontUnderline(true);
            format.setForeground(QColor(0, 128, 0));
            break;
        case text::DiffPart::Kind::Removed:
            format.setFontStrikeOut(true);
            format.setForeground(QColor(192, 0, 0));
            break;
        }
        cursor.insertText(part.text, format);
    }
}

void TfmHistory::btRestoreClick()
{
    const HistoryRecord *record = chosen();
    // The same conditions that enable the button are checked again here, so a call from anywhere
    // else does nothing on another record.
    if (!record || record->action != u"删除" || record->table != u"诊断表")
        return;
    const qint64 visit = record->row;
    const auto number = m_history.caseNumbers.find(visit);
    const QString which = number != m_history.caseNumbers.end() && !number->second.isEmpty()
                              ? QStringLiteral("病历号 %1").arg(number->second)
                              : QStringLiteral("编号 %1").arg(visit);
    // The visit is named by its case number when one is known, and otherwise by its ID.
    if (!m_context.dialogs->confirm(QStringLiteral("您确认要恢复这次就诊(%1)吗?\n它删除时的内容和它被删除的图像都会恢复。").arg(which),
                                    QStringLiteral("恢复确认")))
        return;
    Result<RestoredVisit> restored = m_reader.restoreVisit(m_context.session, visit);
    if (!restored) {
        m_context.dialogs->error(restored.error());
        return;
    }
    // This is set before the reload, so the caller learns of the restore even if reading the
    // history again fails.
    m_restoredAny = true;
    QString said = QStringLiteral("这次就诊(%1)已经恢复").arg(which);
    if (restored->pictures > 0)
        said += QStringLiteral(",连同 %1 张图像").arg(restored->pictures);
    m_context.dialogs->information(said + QStringLiteral("。"));
    // A failed reload is reported, but the restore already done stands.
    if (Status s = load(); !s)
        m_context.dialogs->error(s.error());
}

} // namespace tessaly
