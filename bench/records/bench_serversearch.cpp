// Patient search on a shared database server: a keystroke in the search box of a window whose
// clinic is on a PostgreSQL server (statement replaced and opened, rows shown in the grid, the
// first patient's visits and newest visit loaded behind the dialog), at 100,000 patients with
// 300,000 visits and at 1,000,000 patients with 1,000,000 visits, against the same SELECT run bare
// over libpq with every value read.
//
// The server is the one TESSALY_BENCH_PG (or TESSALY_TEST_PG) names as a libpq connection string,
// for example one started with
//     scripts/pg-test-server.sh start /tmp/tessaly-bench-pg
// The clinics are made there once, as databases bench_clinic_100000 and bench_clinic_1000000, and
// kept for later runs.

#include "BenchMain.h"
#include "platform/database/Database.h"
#include "platform/database/RowStore.h"
#include "platform/text/Fonts.h"
#include "records/PinyinInitials.h"
#include "records/TfmFind.h"
#include "shell/ClinicSchema.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <random>

using namespace tessaly;

namespace {

const QString kSurnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
const QString kGiven = QStringLiteral(
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国红梅玉兰志强文斌鹏辉婷雪琳晨阳欣怡子涵浩然宇轩梓萱思远佳怡俊杰嘉怡晓东海燕春华德明丹丹");

QString serverConnection()
{
    QString connection = qEnvironmentVariable("TESSALY_BENCH_PG");
    if (connection.isEmpty())
        connection = qEnvironmentVariable("TESSALY_TEST_PG");
    if (connection.isEmpty())
        qFatal("name a database server in TESSALY_BENCH_PG (see scripts/pg-test-server.sh)");
    return connection;
}

void check(const Status &s, const char *what)
{
    if (!s)
        qFatal("%s: %s", what, qPrintable(s.error()));
}

// Makes the clinic of patients patients on the server once.
void makeClinic(const QString &database, int patients, int visitsPerPatient)
{
    db::Database admin;
    check(admin.openServer(serverConnection()), "connect");
    {
        std::vector<db::FieldInfo> fields;
        db::RowStore rows;
        check(admin.select(QStringLiteral("select count(*) from pg_database where datname=?"), {database}, fields, rows),
              "look for the clinic");
        if (rows.value(0, 0).toLongLong() > 0)
            return;
    }
    std::fprintf(stderr, "making %s on the server (once)...\n", qPrintable(database));
    check(admin.execute(QStringLiteral("create database \"%1_partial\"").arg(database)), "create database");
    {
        db::Database clinic;
        check(clinic.openServer(test::TempProgram::withDatabase(serverConnection(), database + QStringLiteral("_partial"))), "connect");
        check(makeClinicTables(clinic), "tables");
        check(fillNewClinic(clinic, QStringLiteral("示范口腔诊所")), "first rows");
        std::mt19937 random(7);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        check(clinic.execute(QStringLiteral("begin")), "begin");
        constexpr int kRowsPerInsert = 500;
        QString insert = QStringLiteral("insert into 患者信息 (患者姓名, 年龄, 性别, 手机电话, 联系地址, 首拼) values ");
        for (int r = 0; r < kRowsPerInsert; ++r)
            insert += (r ? QStringLiteral(",") : QString()) + QStringLiteral("(?,?,?,?,?,?)");
        std::vector<QVariant> values;
        for (int p = 0; p < patients; ++p) {
            QString name = kSurnames.at(pick(kSurnames.size()));
            const int givenLength = 1 + pick(2);
            for (int g = 0; g < givenLength; ++g)
                name += kGiven.at(pick(kGiven.size()));
            values.insert(values.end(), {name, 5 + pick(80), pick(2) ? QStringLiteral("男") : QStringLiteral("女"),
                                         QStringLiteral("13%1").arg(100000000 + pick(899999999)),
                                         QStringLiteral("长沙市芙蓉区%1号").arg(1 + pick(300)), PinyinInitials(name).left(10)});
            if (values.size() == 6 * kRowsPerInsert) {
                check(clinic.execute(insert, values).status(), "patients");
                values.clear();
            }
        }
        check(clinic.execute(QStringLiteral("commit")), "commit");
        // Visits: on days of five years, numbered per patient.
        check(clinic.execute(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 患者主述, 主治医生, 就诊次数) "
                                            "select p.ID, to_char(timestamp '2021-01-01' + (p.ID * 7 + n) %% 1826 * interval '1 day', 'YYYYMMDD') || lpad((p.ID %% 999 + 1)::text, 3, '0'), "
                                            "timestamp '2021-01-01' + (p.ID * 7 + n) %% 1826 * interval '1 day' + interval '9 hours', "
                                            "'冷热刺激痛三天', '王医生', n from 患者信息 p, generate_series(1, %1) n")
                                 .arg(visitsPerPatient)
                                 .replace(QStringLiteral("%%"), QStringLiteral("%"))),
              "visits");
        check(clinic.execute(QStringLiteral("vacuum analyze")), "analyze");
    }
    check(admin.execute(QStringLiteral("alter database \"%1_partial\" rename to \"%1\"").arg(database)), "rename");
}

// The main window after a login and the search dialog, over one clinic on the server.
struct Window {
    explicit Window(const QString &database)
        : paths(pointedAt(database)), clinic(paths), find(clinic.context, clinic.patients(), &clinic.main())
    {
        if (!clinic.loggedIn())
            qFatal("cannot open the clinic on the server");
    }

    static Paths pointedAt(const QString &database)
    {
        static QTemporaryDir dir;
        Paths paths = test::TempProgram::layoutUnder(dir.path() + u'/' + database);
        QDir().mkpath(paths.settingsDir);
        test::TempProgram::pointAtServer(paths.settingsDir,
                                         test::TempProgram::withDatabase(serverConnection(), database));
        return paths;
    }

    Paths paths;
    test::ClinicWindow clinic;
    TfmFind find;
};

Window &window(int patients)
{
    static std::map<int, std::unique_ptr<Window>> windows;
    return bench::shared(windows[patients], [patients] {
        const QString database = QStringLiteral("bench_clinic_%1").arg(patients);
        makeClinic(database, patients, patients >= 1000000 ? 1 : 3);
        return std::make_unique<Window>(database);
    });
}

// What a person types to find a patient: initials, a name, the digits of a telephone number.
struct Typed {
    int field; // 0 首拼, 1 患者姓名, 2 手机电话
    QString text;
};
const std::vector<Typed> kTyped{{0, QStringLiteral("zwh")}, {1, QStringLiteral("张伟")}, {2, QStringLiteral("1388")},
                                {0, QStringLiteral("lxm")}, {1, QStringLiteral("王芳")}, {2, QStringLiteral("13912")},
                                {0, QStringLiteral("chj")}, {1, QStringLiteral("晓东")}};
const QStringList kFields{QStringLiteral("首拼"), QStringLiteral("患者姓名"), QStringLiteral("手机电话")};

void BM_ServerKeystroke(benchmark::State &state)
{
    Window &w = window(static_cast<int>(state.range(0)));
    w.find.rbGX->setCurrentIndex(0); // 包含
    qint64 rows = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Typed &typed = kTyped[i++ % kTyped.size()];
        w.find.rbXM->setCurrentIndex(typed.field);
        w.find.edValue->setText(typed.text); // searches on the change
        rows += w.clinic.patients().recordCount();
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServerKeystroke)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same statements run bare over libpq on a connection of its own, every value read.
void BM_ServerBareQuery(benchmark::State &state)
{
    const int patients = static_cast<int>(state.range(0));
    window(patients);
    pg_conn *conn = PQconnectdb(
        test::TempProgram::withDatabase(serverConnection(), QStringLiteral("bench_clinic_%1").arg(patients)).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("%s", PQerrorMessage(conn));
    qint64 rows = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Typed &typed = kTyped[i++ % kTyped.size()];
        const QByteArray sql =
            QStringLiteral("select * from 患者信息 where 字组(lower(%1::text)) @> 字组_模式(lower($1)) and "
                           "lower(%1::text) like lower($1) escape ''")
                .arg(kFields[typed.field])
                .toUtf8();
        const QByteArray like = (u'%' + typed.text + u'%').toUtf8();
        const char *values[] = {like.constData()};
        PGresult *result = PQexecParams(conn, sql.constData(), 1, nullptr, values, nullptr, nullptr, 0);
        const int n = PQntuples(result);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < PQnfields(result); ++c)
                benchmark::DoNotOptimize(PQgetvalue(result, r, c));
        rows += n;
        PQclear(result);
    }
    PQfinish(conn);
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServerBareQuery)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The worst a keystroke meets: the first letter of initials, which a third of all patients
// contain; every one of them is read and shown.
void BM_ServerFirstLetter(benchmark::State &state)
{
    Window &w = window(static_cast<int>(state.range(0)));
    w.find.rbGX->setCurrentIndex(0);
    w.find.rbXM->setCurrentIndex(0);
    int i = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        w.find.edValue->setText(i++ % 2 ? QStringLiteral("z") : QStringLiteral("w"));
        rows += w.clinic.patients().recordCount();
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServerFirstLetter)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontsAndTranslations();
    return tessaly::bench::runBenchmarks(argc, argv);
}
