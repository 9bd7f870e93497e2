#pragma once

#include "platform/base/Status.h"

#include <QObject>

namespace tessaly {

struct PatientPanel;

class MainShared;
class VisitRecords;
namespace db {
class RecordSet;
}

// The patient panel and the record toolbar: adding, editing, cancelling, deleting and saving, and
// the confirmation of a new patient's name when the focus leaves the name box.
class PatientRecords : public QObject {
    Q_OBJECT
public:
    PatientRecords(MainShared &shared, PatientPanel &ui, VisitRecords &visits);

    void sbAddClick();
    void sbEditClick();
    void sbCancelClick();
    void sbDelClick();
    void sbSaveClick();
    void sbFindClick();
    void DBEdit1Exit();
    Status ADOQueryUserInfoBeforePost(db::RecordSet &patients);
    void dsUserinfoDataChange();

    // The four-line question asked when a new name is already on file.
    static QString duplicateQuestion(const QString &visitCount);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The key of the current stored patient; 0 when there is none (a new one being entered).
    qint64 currentPatient();
    // A stored patient became current: the history records that their record was opened, once
    // for the change from before.
    void recordOpened(qint64 before);


    MainShared &m_shared;
    PatientPanel &m_ui;
    VisitRecords &m_visits;
    bool m_confirming = false;
};

} // namespace tessaly
