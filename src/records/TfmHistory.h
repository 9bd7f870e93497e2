#pragma once

#include "platform/base/Status.h"
#include "platform/text/TextDiff.h"
#include "shell/ClinicHistory.h"

#include <QDialog>
#include <QHash>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QTreeWidget;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
class RichEdit;

// 修改记录: who changed a patient's record or a visit, when, at which computer and what, the newest
// first. A note's earlier version is shown as it looked, with what was added and removed against
// the version before it marked. For 管理员 a deleted visit can be brought back from here.
class TfmHistory : public QDialog {
    Q_OBJECT
public:
    enum class Subject { Patient, Visit };

    // key is the patient's or the visit's; name says which in the title ("张三", "第 2 次就诊").
    TfmHistory(AppContext &context, Subject subject, qint64 key, const QString &name, QWidget *owner);

    // Reads the history again and shows it; the first entry is chosen.
    Status load();

    void lvHistoryChange();
    void cbNoteChange();
    void btRestoreClick();

    // Whether a visit was brought back while the window was open.
    bool restoredAny() const { return m_restoredAny; }

    // The records shown, in the list's order.
    const HistoryOf &history() const { return m_history; }

    // One line of the list's 修改内容: "主治医生: 王医生 → 李医生" for a change, "病历号: 2026…" for a
    // row added or deleted.
    QString changeLine(const HistoryRecord &record, const FieldChange &change) const;
    // A value as a line shows it: a picture as "图像 (35 KB)", a note as its text.
    QString valueText(const FieldChange &change, const HistoryValue &value) const;
    // The notes kinds of columns: written as RTF bytes (医生诊断, 治疗方案) or as text (患者主述, 备注).
    static bool isNote(const QString &column);
    static bool isRtfNote(const QString &column);
    // What changed, into document: kept text plain, added underlined in green, removed struck
    // through in red.
    static void renderDiff(const std::vector<text::DiffPart> &parts, QTextDocument *document);

    DialogHeaderPanel *header = nullptr;
    QLabel *lbSubject = nullptr;
    QTreeWidget *lvHistory = nullptr;
    QComboBox *cbNote = nullptr;
    RichEdit *reVersion = nullptr;
    QTextEdit *teChanges = nullptr;
    QPushButton *btRestore = nullptr;
    QPushButton *btClose = nullptr;

private:
    // The record chosen in the list, or null.
    const HistoryRecord *chosen() const;
    // A note's text in a version: an RTF note's plain text, a text note's own.
    QString noteText(const FieldChange &change, const HistoryValue &value) const;
    QString subjectOf(const HistoryRecord &record) const;
    // Reads the RTF notes the records name into plain text, once each.
    Status readNotes();

    AppContext &m_context;
    Subject m_subject;
    qint64 m_key;
    ClinicHistory m_reader;
    HistoryOf m_history;
    // The kept RTF notes by digest, and their plain text.
    QHash<QString, QByteArray> m_noteBytes;
    QHash<QString, QString> m_noteTexts;
    bool m_showNotes = true;
    bool m_restoredAny = false;
};

} // namespace tessaly
