#pragma once

// The camera area on a main window's parts.

#include "capture/CameraArea.h"
#include "pictures/PictureArea.h"
#include "platform/video/VideoDevices.h"
#include "records/PatientRecords.h"
#include "support/WindowParts.h"

#include <QComboBox>
#include <QDialog>

#include <functional>

namespace tessaly::test {

// The camera area on the window's parts, with the patient handling and the test-pattern device at
// index 0.
struct CameraFixture : WindowParts {
    PatientRecords *patientRecords = nullptr;
    CameraArea *camera = nullptr;
    // Runs inside the picture set's new-row rule: the time a snapshot takes, or a second
    // trigger arriving in the middle of one.
    std::function<void()> duringSnapshot;

    CameraFixture()
    {
        video::setTestPatternListed(true);
        clock.setTickCount(100000);
        patientRecords = new PatientRecords(*shared, ui, *visitRecords);
        // The pictures area adds the snapshot's row; its new-row rule is the fixture's own below.
        new PictureArea(*shared, ui);
        // The pictures area's new-row rule: a new picture belongs to the current visit.
        pictures.onNewRecord = [this](db::RecordSet &set) {
            const QString visit = visits.fieldByName(u"id").asString();
            if (!visit.isEmpty())
                (void)set.fieldByName(u"诊断ID").setValue(visit);
            if (duringSnapshot)
                duringSnapshot();
        };
        startCameraArea();
    }
    ~CameraFixture() { video::setTestDevices({}); }

    // The devices listed ahead of the machine's cameras from now on, in place of the test pattern,
    // as start-up lists them: the first one is driver 0.
    void listDevices(video::TestDevices devices)
    {
        video::setTestDevices(std::move(devices));
        camera->EnumDrivers();
    }

    // The program closed and started again on the same installation and devices.
    void restart()
    {
        camera->sbStopClick();
        delete camera;
        startCameraArea();
    }

    // Answers the next 视频尺寸 dialog: that size, at the rate the dialog keeps or finds nearest.
    void chooseVideoSize(const QString &size, std::function<void()> meanwhile = {})
    {
        dialogs.modalActions.enqueue([size, meanwhile](QDialog &dialog) {
            if (meanwhile)
                meanwhile();
            auto *sizes = dialog.findChild<QComboBox *>(QStringLiteral("sizeBox"));
            if (!sizes || sizes->findText(size) < 0)
                return int(QDialog::Rejected);
            sizes->setCurrentIndex(sizes->findText(size));
            return int(QDialog::Accepted);
        });
    }

    qint64 addVisit(qint64 patient, const QString &caseNumber = QStringLiteral("20260105001"))
    {
        return insert(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊次数) values (?, ?, 1)"),
                      {patient, caseNumber.isNull() ? QVariant() : QVariant(caseNumber)});
    }

    // A patient with one visit, current.
    qint64 showVisit()
    {
        const qint64 patient = addPatient();
        const qint64 visit = addVisit(patient);
        showPatient(patient);
        return visit;
    }

    void startCameraArea()
    {
        camera = new CameraArea(*shared, ui);
        camera->cameraNames = [] { return QStringList(); }; // no device monitor, no input devices
        camera->EnumDrivers(); // start-up lists the devices; the test pattern is driver 0
    }

    QByteArray lastPicture()
    {
        db::RecordSet set(dm.ADOCqm);
        set.setSql(QStringLiteral("select 图像 from 诊断图 order by ID desc limit 1"));
        return set.open() ? set.fields(0).asBytes() : QByteArray();
    }
};

} // namespace tessaly::test
