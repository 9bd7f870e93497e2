/*
 * Fills a new clinic database with made-up data of the requested size: it creates the supplied
 * database, opens it, and then adds doctors, patients, visits and pictures through ClinicData
 * inside one transaction that is committed at the end. Every random choice is drawn from one
 * mt19937 seeded with seed, so the same size and seed give the same draws in the same order.
 * Visits name patients by the numbers 1 to size.patients, and pictures name visits by 1 to
 * size.visits, so these numbers are taken as the ids that the earlier inserts produced.
 */
#include "ClinicGenerator.h"

#include "SuppliedDatabase.h"
#include "platform/database/Database.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/richtext/RtfWriter.h"
#include "records/PinyinInitials.h"
#include "shell/ClinicData.h"
#include "shell/DatabaseFile.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <map>
#include <random>

namespace tessaly {

namespace {

const QString kSurnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
const QString kGiven = QStringLiteral(
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国红梅玉兰志强文斌鹏辉婷雪琳晨阳欣怡子涵浩然宇轩梓萱思远佳怡俊杰嘉怡晓东海燕春华德明丹丹");
const QStringList kDoctors{QStringLiteral("王医生"), QStringLiteral("李主任"), QStringLiteral("张医师"),
                           QStringLiteral("陈医生"), QStringLiteral("刘主任")};
const QStringList kComplaints{QStringLiteral("左下后牙咬物疼痛一周"), QStringLiteral("牙龈出血半月"),
                              QStringLiteral("右上前牙外伤折断"), QStringLiteral("要求洗牙"),
                              QStringLiteral("冷热刺激痛三天"), QStringLiteral("义齿修复咨询")};

// Builds a one-run QTextDocument in 12-pixel 宋体, bold or normal, and hands it to writeRtf, so each
// note is stored as RTF.
QByteArray noteRtf(const QString &text, bool bold)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    format.setFont(font);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(text, format);
    return richtext::writeRtf(document);
}

// The fill hue steps 37 degrees per index and wraps at 360 (index 10 gives 370 % 360 = 10). The
// ellipse width also varies with index, so the pictures differ. If the JPEG encode fails, an empty
// array is stored.
QByteArray picture(int index)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 80, 220));
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(160, 120), 60 + index % 40, 40);
    painter.end();
    return jpeg::encode(image, 90).valueOr(QByteArray());
}

} // namespace

Status generateClinic(const QString &path, const ClinicSize &size, unsigned seed)
{
    if (Status s = createSuppliedDatabase(path, QStringLiteral("示范口腔诊所")); !s)
        return s;
    db::Database database;
    if (Status s = database.open(path, databasePassword()); !s)
        return s;
    std::mt19937 random(seed);
    // Returns a value in [0, n); n must be positive, because n = 0 would divide by zero.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // One transaction around every insert, committed by the last line.
    if (Status s = database.execute(QStringLiteral("begin")); !s)
        return s;
    ClinicData clinic(database);
    // The doctor results are not checked; visits use the names from kDoctors directly.
    for (const QString &doctor : kDoctors)
        (void)clinic.addDoctor(doctor);

    std::vector<QByteArray> diagnoses, plans;
    // Sixteen diagnoses and sixteen plans are encoded once, and each visit picks among them, so
    // RTF is not written per visit. Every second diagnosis is bold. The first %1 is the code point
    // i past 一.
    for (int i = 0; i < 16; ++i) {
        diagnoses.push_back(noteRtf(QStringLiteral("%1 慢性牙髓炎，叩痛(+)，X线示根尖周透射影。第%2次复诊。")
                                        .arg(QChar(u'一' + i)).arg(i + 1),
                                    i % 2 == 0));
        plans.push_back(noteRtf(QStringLiteral("根管治疗，三周后复查；必要时冠修复。方案%1").arg(i + 1), false));
    }

    for (int p = 0; p < size.patients; ++p) {
        QString name = kSurnames.at(pick(kSurnames.size()));
        // The given name is one or two characters long.
        const int givenLength = 1 + pick(2);
        for (int g = 0; g < givenLength; ++g)
            name += kGiven.at(pick(kGiven.size()));
        // 100000000 + [0, 899999999) is always nine digits, so each phone number has eleven.
        const QString phone = QStringLiteral("13%1").arg(100000000 + pick(899999999));
        ClinicData::PatientRow row;
        row.name = name;
        // Ages run from 5 to 84.
        row.age = 5 + pick(80);
        row.sex = pick(2) ? QStringLiteral("男") : QStringLiteral("女");
        row.phone = phone;
        row.address = QStringLiteral("长沙市芙蓉区%1号").arg(1 + pick(300));
        row.initials = PinyinInitials(name).left(10);
        Result<qint64> inserted = clinic.addPatient(row);
        if (!inserted)
            return inserted.status();
    }

    // Visits: each to a random patient, on a random day of five years; case numbers per day.
    std::map<QDate, int> perDay;
    // Counts visits per patient in the order they are generated, so a visit's ordinal follows
    // generation order, not date order.
    std::map<qint64, int> ordinals;
    const QDate first(2021, 1, 1);
    for (int v = 0; v < size.visits; ++v) {
        const qint64 patient = 1 + pick(size.patients);
        // Day offsets run from 0 to 1824; 5 * 365 leaves out leap days.
        const QDate day = first.addDays(pick(5 * 365));
        const int sequence = ++perDay[day];
        const int ordinal = ++ordinals[patient];
        ClinicData::VisitRow row;
        // The date followed by a zero-padded per-day sequence: the third visit drawn for
        // 2021-03-05 gets 20210305003. The width 3 is a minimum, so a 1000th visit on one day gets
        // four digits.
        row.caseNumber = day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
        row.patient = patient;
        row.day = day;
        row.doctor = kDoctors.at(pick(kDoctors.size()));
        row.complaint = kComplaints.at(pick(kComplaints.size()));
        row.ordinal = ordinal;
        row.diagnosingDoctor = kDoctors.at(pick(kDoctors.size()));
        row.diagnosis = diagnoses[static_cast<size_t>(pick(16))];
        row.plan = plans[static_cast<size_t>(pick(16))];
        Result<qint64> inserted = clinic.addVisit(row);
        if (!inserted)
            return inserted.status();
    }

    // The size.visits > 0 test keeps pick from being called with zero when there are pictures but
    // no visits.
    for (int i = 0; i < size.pictures && size.visits > 0; ++i) {
        Result<qint64> inserted = clinic.addPicture(1 + pick(size.visits), picture(i), QStringLiteral("术前口内像 %1").arg(i + 1));
        if (!inserted)
            return inserted.status();
    }
    return database.execute(QStringLiteral("commit"));
}

} // namespace tessaly
