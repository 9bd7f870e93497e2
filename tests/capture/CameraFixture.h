#pragma once

// The camera area on a main window's controls without the main window itself: the form, the
// data module over a fresh installation, the three record sets, the patient and visit handling,
// and the camera area with the test-pattern device at index 0. Boxes are scripted, and the
// clock stands still until a test moves it.

#include "app/AppContext.h"
#include "app/MainForm.h"
#include "app/MainShared.h"
#include "app/TqimuDM.h"
#include "capture/CameraArea.h"
#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/video/VideoDevices.h"
#include "records/PatientRecords.h"
#include "records/VisitRecords.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QWidget>

#include <functional>

namespace tessaly::test {

// The scripted boxes, with a hook that runs while a message or error box is "open".
class HookedDialogs final : public UserDialogs {
public:
    ScriptedDialogs script;
    std::function<void(const QString &)> whileShown;

    void information(const QString &text) override
    {
        script.information(text);
        shownNow(text);
    }
    void error(const QString &text) override
    {
        script.error(text);
        shownNow(text);
    }
    bool confirm(const QString &text, const QString &caption) override { return script.confirm(text, caption); }
    std::optional<QString> inputBox(const QString &caption, const QString &prompt, const QString &initial) override
    {
        return script.inputBox(caption, prompt, initial);
    }
    QString openFileName(const QString &caption, const QString &filter) override
    {
        return script.openFileName(caption, filter);
    }
    QString saveFileName(const QString &caption, const QString &filter, const QString &suffix) override
    {
        return script.saveFileName(caption, filter, suffix);
    }
    std::optional<QFont> chooseFont(const QFont &initial) override { return script.chooseFont(initial); }
    std::optional<QColor> chooseColor(const QColor &initial) override { return script.chooseColor(initial); }
    int runModal(QDialog &dialog) override { return script.runModal(dialog); }

private:
    void shownNow(const QString &text)
    {
        if (whileShown) {
            auto hook = std::move(whileShown); // once, and not again from inside itself
            whileShown = nullptr;
            hook(text);
        }
    }
};

struct CameraFixture {
    TempProgram program;
    HookedDialogs dialogs;
    ManualClock clock;
    TqimuDM dm;
    AppContext context;
    db::RecordSet patients{dm.ADOCqm};
    db::RecordSet visits{dm.ADOCqm};
    db::RecordSet pictures{dm.ADOCqm};
    QWidget window;
    MainForm ui;
    MainShared *shared = nullptr;
    VisitRecords *visitRecords = nullptr;
    PatientRecords *patientRecords = nullptr;
    CameraArea *camera = nullptr;
    // Runs inside the picture set's new-row rule: the time a snapshot takes, or a second
    // trigger arriving in the middle of one.
    std::function<void()> duringSnapshot;

    CameraFixture()
    {
        video::setTestPatternListed(true);
        program.makeDatabase();
        context.paths = program.paths();
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.dm = &dm;
        clock.setTickCount(100000);
        const Status opened = dm.DataModuleCreate(program.paths(), dialogs);
        if (!opened)
            qFatal("%s", qPrintable(opened.error()));
        ui.build(&window);
        window.resize(1020, 723);
        shared = new MainShared(context, ui, patients, visits, pictures, &window);
        visitRecords = new VisitRecords(*shared);
        patientRecords = new PatientRecords(*shared, *visitRecords);
        // The pictures area's new-row rule: a new picture belongs to the current visit.
        pictures.onNewRecord = [this](db::RecordSet &set) {
            const QString visit = visits.fieldByName(u"id").asString();
            if (!visit.isEmpty())
                (void)set.fieldByName(u"诊断ID").setValue(visit);
            if (duringSnapshot)
                duringSnapshot();
        };
        camera = new CameraArea(*shared);
        camera->cameraNames = [] { return QStringList(); }; // no device monitor, no input devices
        camera->EnumDrivers(); // start-up lists the devices; the test pattern is driver 0
    }

    ScriptedDialogs &script() { return dialogs.script; }

    qint64 insert(const QString &sql, const std::vector<QVariant> &values = {})
    {
        const Result<qint64> done = dm.ADOCqm.execute(sql, values);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return dm.ADOCqm.lastInsertId();
    }

    qint64 addPatient() { return insert(QStringLiteral("insert into 患者信息 (患者姓名) values ('张三')")); }

    qint64 addVisit(qint64 patient, const QString &caseNumber = QStringLiteral("20260105001"))
    {
        return insert(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊次数) values (?, ?, 1)"),
                      {patient, caseNumber.isNull() ? QVariant() : QVariant(caseNumber)});
    }

    // Makes the patient current: its newest visit and that visit's pictures are loaded.
    void showPatient(qint64 patient)
    {
        patients.setSql(QStringLiteral("select * from 患者信息 where ID=") + QString::number(patient));
        const Status s = patients.open();
        if (!s)
            qFatal("%s", qPrintable(s.error()));
    }

    // A patient with one visit, current.
    qint64 showVisit()
    {
        const qint64 patient = addPatient();
        const qint64 visit = addVisit(patient);
        showPatient(patient);
        return visit;
    }

    qint64 count(const QString &sql)
    {
        db::RecordSet set(dm.ADOCqm);
        set.setSql(sql);
        return set.open() ? set.fields(0).asInteger() : -1;
    }

    qint64 pictureCount() { return count(QStringLiteral("select count(*) from 诊断图")); }

    QByteArray lastPicture()
    {
        db::RecordSet set(dm.ADOCqm);
        set.setSql(QStringLiteral("select 图像 from 诊断图 order by ID desc limit 1"));
        return set.open() ? set.fields(0).asBytes() : QByteArray();
    }
};

} // namespace tessaly::test
