#pragma once

#include "platform/base/Status.h"
#include "shell/ClinicConfirmations.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

namespace tessaly {

struct VisitPanel;

class MainShared;
class VisitRecords;
namespace db {
class RecordSet;
}

// The sign-off of the current visit on the visit panel. A doctor (or 管理员) confirms a visit
// (确认); from then on it is read-only on screen, and a change is an amendment (修正): with a reason,
// the visit may be edited once, and its save records the change, the reason and the one who
// amended it as its new confirmer in one write. A visit a trainee starts waits for a doctor
// (待确认). The clinic may let visits nobody changed for some hours confirm themselves.
class VisitConfirmation : public QObject {
    Q_OBJECT
public:
    VisitConfirmation(MainShared &shared, VisitPanel &ui, VisitRecords &visits);

    void sbConfirmClick(); // 确认
    void sbAmendClick();   // 修正

    // Where the current visit stands, read again; the panel follows.
    void refresh();
    // Another person logged in.
    void sessionChanged();

    const Confirmation &current() const { return m_current; }
    // The reason of the amendment under way; empty when none is.
    const QString &amendmentReason() const { return m_amendReason; }

    // The settings file's [confirm] autohours: after how many hours without a change a visit
    // confirms itself; 0 (or nothing) when it never does.
    static int automaticHours(const QString &settingsText);
    // Confirms the visits the setting lets confirm themselves, now by the context's clock; false
    // when it failed (said in the error box). Nothing while this window edits a visit: the next
    // round comes soon.
    bool confirmAutomatically();
    // Starts the rounds: one now, then every kAutomaticMinutes.
    void startAutomaticConfirmation();
    static constexpr int kAutomaticMinutes = 10;

private:
    Status beforeEdit(db::RecordSet &visits);
    Status afterWrite(db::RecordSet &visits);
    void afterScroll();
    void endAmendment();
    void updateControls();
    QVariant currentVisit() const;

    MainShared &m_shared;
    VisitPanel &m_ui;
    VisitRecords &m_visits;
    Confirmation m_current;
    QVariant m_currentVisit; // the stored visit m_current is of; null for none
    QString m_amendReason;
    QVariant m_amendVisit;
    QTimer m_automatic;
};

} // namespace tessaly
