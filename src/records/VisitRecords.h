#pragma once

#include "platform/base/Status.h"

#include <QDate>
#include <QObject>
#include <QVariant>

#include <memory>
#include <vector>

class QTextEdit;
class QTimer;

namespace tessaly {

struct LastChange;
struct VisitPanel;

// The visit's note editors, which belong to the notes area: the visit records load a visit's
// notes into them and store what is written there.
struct NoteEditors {
    QTextEdit *RxRichEdit1 = nullptr; // 医生诊断
    QTextEdit *RxRichEdit2 = nullptr; // 治疗方案
    QTextEdit *RxRichEdit3 = nullptr; // the enlarged editor, writable while a visit is edited
};

class MainShared;
namespace db {
class FieldLink;
class GridLink;
class RecordSet;
class RecordSetModel;
} // namespace db

// The visits of the current patient: the list, the visit's fields and its two notes, the case
// number and ordinal of a new visit, and the chain patient → visits → notes and pictures.
class VisitRecords : public QObject {
    Q_OBJECT
public:
    explicit VisitRecords(MainShared &shared, VisitPanel &ui, const NoteEditors &notes);
    ~VisitRecords() override;

    void ADOQueryUserInfoAfterScroll();
    Status ADOQueryMasterBeforeInsert(db::RecordSet &visits);
    void ADOQueryMasterNewRecord(db::RecordSet &visits);
    Status ADOQueryMasterBeforePost(db::RecordSet &visits);
    // Inside the write of a visit: a new visit's ordinal, and a case number no other visit has.
    Status ADOQueryMasterBeforeWrite(db::RecordSet &visits);
    // The number a new visit was given and that another took meanwhile moves to the day's next
    // free one; a number typed over it, or into a stored visit, that another visit has is refused.
    Status keepCaseNumberUnique(db::RecordSet &visits);
    void ADOQueryMasterAfterPost();
    void ADOQueryMasterRowReread();
    void ADOQueryMasterAfterScroll();
    void ADOQueryMasterAfterCancel();
    void dsMasterDataChange();
    void N8Click();
    void N7Click();
    // 本次就诊修改记录 and 患者修改记录: the history of the current visit or of the current patient.
    void N9Click();
    void N10Click();

    // Another person logged in: the visits are read again with what they may see of them, and
    // the panel's controls follow their role.
    void sessionChanged();
    // Why the current visit may not be changed as it is (it was confirmed); empty when it may.
    // Set by the visit's sign-off as the current visit changes.
    void setLockReason(const QString &reason);
    const QString &lockReason() const { return m_lockReason; }

    // Appends a visit for the current patient (the new-visit defaults run).
    void startVisit();
    // The focus to the visit's date, where a visit's entry goes on.
    void focusVisitDate();
    void clearEditors();
    // The case number a visit started on this day gets: yyyyMMdd and the day's sequence.
    static QString caseNumber(const QDate &day, qint64 visitsThatDay);

    db::RecordSetModel *model() const { return m_model; }
    // Who changed the current visit last, under the visit's fields: asked for once when several
    // things change together (the visit moved to, its pictures opened), as soon as the program
    // is idle.
    void showLastChangeSoon();
    void showLastChange();
    // "最后修改: 张医生 2026-12-13 10:05".
    static QString lastChangeText(const LastChange &last);
    // A note of the current visit was typed in and not yet given to the visit.
    bool notesTouched() const { return m_diagnosisTouched || m_planTouched; }

private:
    // Shows the current visit's stored notes in their editors.
    void loadNotes();
    // Shows one note of the current visit's row in its editor.
    void loadNote(QTextEdit *editor, QStringView field);
    // A note was written in its editor.
    void noteWritten(bool &touched);
    // The history window of the current visit or patient; a visit brought back there shows.
    void showHistory(bool ofVisit);
    // The history is offered for a visit and a patient that are stored.
    void enableHistory();

    MainShared &m_shared;
    VisitPanel &m_ui;
    NoteEditors m_notes;
    db::RecordSetModel *m_model = nullptr;
    std::vector<db::FieldLink *> m_links;
    // Whether the diagnosis and the treatment plan changed in their editors since the visit was
    // loaded into them.
    bool m_diagnosisTouched = false;
    bool m_planTouched = false;
    // The editors are being filled or emptied by the program, not written in.
    bool m_loadingNotes = false;
    QString m_lockReason;
    // What the visit about to start takes: its patient, its day and that day's visits so far.
    struct NewVisit {
        QVariant patient;
        QDate day;
        qint64 visitsThatDay = 0;
    } m_newVisit;
    // The case number a new visit was started with and the one it was saved with, when another
    // visit took the first meanwhile: said once the visit is saved.
    QString m_numberTaken;
    QString m_numberGiven;
    QTimer *m_lastChangeTimer = nullptr;
};

} // namespace tessaly
