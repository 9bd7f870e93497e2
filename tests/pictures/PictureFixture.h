#pragma once

// The picture area on a main window's controls without the main window itself: the form, the
// data module over a fresh installation, the three record sets, the visit handling that loads
// the picture set, and the picture area. Boxes and modal dialogs are scripted.

#include "app/AppContext.h"
#include "app/MainForm.h"
#include "app/MainShared.h"
#include "app/TqimuDM.h"
#include "pictures/PictureArea.h"
#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"
#include "records/VisitRecords.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QPainter>
#include <QTabWidget>
#include <QWidget>
#include <QtTest>

namespace tessaly::test {

struct PictureFixture {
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
    PictureArea *area = nullptr;

    PictureFixture()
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
        window.resize(1020, 723);
        shared = new MainShared(context, ui, patients, visits, pictures, &window);
        visitRecords = new VisitRecords(*shared);
        area = new PictureArea(*shared);
        ui.RzPageControl1->setCurrentWidget(ui.TabSheet2);
        window.show();
    }

    qint64 insert(const QString &sql, const std::vector<QVariant> &values = {})
    {
        const Result<qint64> done = dm.ADOCqm.execute(sql, values);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return dm.ADOCqm.lastInsertId();
    }

    qint64 addPatient() { return insert(QStringLiteral("insert into 患者信息 (患者姓名) values ('张三')")); }

    qint64 addVisit(qint64 patient, qint64 id = 0)
    {
        if (id > 0)
            return insert(QStringLiteral("insert into 诊断表 (ID, 患者ID, 病历号) values (?, ?, '20260105001')"),
                          {id, patient});
        return insert(QStringLiteral("insert into 诊断表 (患者ID, 病历号) values (?, '20260105001')"), {patient});
    }

    qint64 addPicture(qint64 visit, const QByteArray &image, const QByteArray &mark = {},
                      const QString &caption = {})
    {
        return insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 方向, 说明) values (?, ?, ?, ?)"),
                      {visit, image.isNull() ? QVariant() : QVariant(image),
                       mark.isNull() ? QVariant() : QVariant(mark),
                       caption.isNull() ? QVariant() : QVariant(caption)});
    }

    // Makes the patient current: its newest visit and that visit's pictures are loaded.
    void showPatient(qint64 patient)
    {
        patients.setSql(QStringLiteral("select * from 患者信息 where ID=") + QString::number(patient));
        const Status s = patients.open();
        if (!s)
            qFatal("%s", qPrintable(s.error()));
    }

    // One picture row as stored now.
    QVariant stored(qint64 id, const QString &column)
    {
        db::RecordSet row(dm.ADOCqm);
        row.setSql(QStringLiteral("select * from 诊断图 where ID=?"), {id});
        if (!row.open() || row.recordCount() != 1)
            return {};
        return row.fieldByName(column).value();
    }

    qint64 pictureCount()
    {
        db::RecordSet count(dm.ADOCqm);
        count.setSql(QStringLiteral("select count(*) from 诊断图"));
        return count.open() ? count.fields(0).asInteger() : -1;
    }

    // Paints every control of the window as the screen would.
    void paint() { (void)window.grab(); }
};

// A picture whose orientation can be told: a colour field with a red block in its top left
// quarter.
inline QImage testPicture(QSize size, QColor colour = QColor(40, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 4, size.height() / 4), Qt::red);
    return image;
}

inline QByteArray jpegOf(const QImage &image, int quality = 90)
{
    const Result<QByteArray> data = jpeg::encode(image, quality);
    if (!data)
        qFatal("%s", qPrintable(data.error()));
    return *data;
}

inline QImage decoded(const QByteArray &bytes)
{
    return jpeg::decode(bytes).valueOr(QImage());
}

// The first value of the first quantisation table: 1 at quality 100, 3 at 90, 6 at 80 (the
// standard luminance table's 16 scaled by the quality).
inline int firstQuantValue(const QByteArray &jpegBytes)
{
    const auto *d = reinterpret_cast<const uchar *>(jpegBytes.constData());
    for (qsizetype i = 2; i + 5 < jpegBytes.size();) {
        if (d[i] != 0xFF)
            return -1;
        const int marker = d[i + 1];
        const int length = (d[i + 2] << 8) | d[i + 3];
        if (marker == 0xDB)
            return (d[i + 4] >> 4) == 0 ? d[i + 5] : ((d[i + 5] << 8) | d[i + 6]);
        i += 2 + length;
    }
    return -1;
}

// Whether a is b within what JPEG coding changes in a flat colour.
inline bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace tessaly::test
