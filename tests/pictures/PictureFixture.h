#pragma once

// The picture area on a main window's parts, and pictures to put in it.

#include "pictures/PictureArea.h"
#include "platform/jpeg/JpegCodec.h"
#include "support/JpegQuality.h"
#include "support/WindowParts.h"

#include <QPainter>
#include <QTabWidget>
#include <QtTest>

namespace tessaly::test {

// The picture area on the window's parts, on its page and shown.
struct PictureFixture : WindowParts {
    PictureArea *area = nullptr;

    PictureFixture()
    {
        area = new PictureArea(*shared, ui);
        ui.RzPageControl1->setCurrentWidget(ui.TabSheet2);
        window.show();
    }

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

    // One picture row as stored now.
    QVariant stored(qint64 id, const QString &column)
    {
        db::RecordSet row(dm.ADOCqm);
        row.setSql(QStringLiteral("select * from 诊断图 where ID=?"), {id});
        if (!row.open() || row.recordCount() != 1)
            return {};
        return row.fieldByName(column).value();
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

// Whether a is b within what JPEG coding changes in a flat colour.
inline bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace tessaly::test
