#pragma once

// A main window's controls without the main window itself: the form, the data module over a
// fresh installation, the three record sets and the visit handling. The area under test joins
// them; boxes and modal dialogs are scripted and the clock stands still until a test moves it.
// Header-only: a test using it links the application and records libraries.

#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "records/VisitRecords.h"
#include "shell/AppContext.h"
#include "shell/MainForm.h"
#include "shell/MainShared.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QWidget>
#include <QtGlobal>

#include <vector>

namespace tessaly::test {

struct WindowParts {
    TempProgram program;
    ScriptedDialogs dialogs;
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

    WindowParts()
    {
        program.makeDatabase();
        context.paths = program.paths();
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.dm = &dm;
        const Status opened = dm.DataModuleCreate(program.paths(), dialogs);
        if (!opened)
            qFatal("%s", qPrintable(opened.error()));
        ui.build(&window);
        window.resize(1020, 743);
        shared = new MainShared(context, ui, patients, visits, pictures, &window);
        visitRecords = new VisitRecords(*shared, ui, NoteEditors{ui.RxRichEdit1, ui.RxRichEdit2, ui.RxRichEdit3});
    }
    WindowParts(const WindowParts &) = delete;
    WindowParts &operator=(const WindowParts &) = delete;

    // Runs a statement on the connection; the ID of the row it inserted.
    qint64 insert(const QString &sql, const std::vector<QVariant> &values = {})
    {
        const Result<qint64> done = dm.ADOCqm.execute(sql, values);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return dm.ADOCqm.lastInsertId().valueOr(-1);
    }

    qint64 addPatient() { return insert(QStringLiteral("insert into 患者信息 (患者姓名) values ('张三')")); }

    // Makes the patient current: its newest visit and that visit's pictures are loaded.
    void showPatient(qint64 patient)
    {
        patients.setSql(QStringLiteral("select * from 患者信息 where ID=?"), {patient});
        const Status s = patients.open();
        if (!s)
            qFatal("%s", qPrintable(s.error()));
    }

    // The first value of a one-column statement, or -1.
    qint64 count(const QString &sql)
    {
        db::RecordSet set(dm.ADOCqm);
        set.setSql(sql);
        return set.open() ? set.fields(0).asInteger() : -1;
    }

    qint64 pictureCount() { return count(QStringLiteral("select count(*) from 诊断图")); }
};

} // namespace tessaly::test
