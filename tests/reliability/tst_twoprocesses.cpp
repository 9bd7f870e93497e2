// Two programs on one clinic (a file, or a database server two workstations share) enter a new
// patient and save its first visit at the same moment, round after round: each goes on with its
// own patient, and both visits are stored, each with a case number of its own.
//
// Each program is this test program started again as a chair:
//   tst_twoprocesses --chair FOLDER TAG
// It logs in on the installation under FOLDER and answers one line per line it is sent:
//   "enter N"  a new patient TAG-N and its first visit  ->  "entered", the case number and the
//              patient shown
//   "save"     保存                                    ->  "saved", the visit's ID and case number
// or "failed" and why. It ends when its input ends.

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/text/Fonts.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QToolButton>
#include <QtTest>

#include <cstdio>

using namespace tessaly;
using State = db::RecordSet::State;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString boxesShown(const test::ScriptedDialogs &dialogs)
{
    QStringList texts;
    for (const test::ScriptedDialogs::Shown &box : dialogs.shown)
        texts << box.kind + u':' + box.text.simplified();
    return texts.join(QStringLiteral(" | "));
}

int chair(const QString &folder, const QString &tag)
{
    installFontsAndTranslations();
    test::ClinicWindow window(test::TempProgram::layoutUnder(folder));
    if (!window.loggedIn()) {
        say(QStringLiteral("failed\tno login: ") + boxesShown(window.dialogs));
        return 1;
    }
    say(QStringLiteral("ready"));
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const QString command = QString::fromUtf8(line).trimmed();
        window.dialogs.shown.clear();
        if (command.startsWith(QStringLiteral("enter "))) {
            if (!window.enterNewPatient(tag + u'-' + command.mid(6)))
                say(QStringLiteral("failed\tnot entered: ") + boxesShown(window.dialogs));
            else
                say(QStringLiteral("entered\t") + window.visits().fieldByName(u"病历号").asString() + u'\t'
                    + window.patients().fieldByName(u"患者姓名").asString());
        } else if (command == u"save") {
            window.ui().sbSave->click();
            if (window.visits().state() != State::Browse || window.patients().state() != State::Browse)
                say(QStringLiteral("failed\tnot saved: ") + boxesShown(window.dialogs));
            else
                say(QStringLiteral("saved\t%1\t%2")
                        .arg(window.visits().fieldByName(u"ID").asInteger())
                        .arg(window.visits().fieldByName(u"病历号").asString()));
        }
    }
    return 0;
}

// A chair started on the installation, already logged in when constructed (or failed).
class Chair {
public:
    Chair(const QString &folder, const QString &tag)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--chair"), folder, tag});
        m_ready = reply() == QStringList{QStringLiteral("ready")};
    }
    ~Chair()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Chair(const Chair &) = delete;
    Chair &operator=(const Chair &) = delete;

    bool ready() const { return m_ready; }
    // Written through at once: QProcess would otherwise hand it over only when this chair's
    // answer is awaited, after the other chair's, and the two would never meet.
    void send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(5000);
    }
    // The next answer, split at tabs; empty when none came.
    QStringList reply()
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(30000))
                return {};
        }
        return QString::fromUtf8(m_process.readLine()).trimmed().split(u'\t');
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace

class TestTwoProcesses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newVisitsSavedAtOnce();
};

// Both chairs are shown the same case number each round, since neither has saved yet; both are
// told to save in the same instant, so the two writes meet.
void TestTwoProcesses::newVisitsSavedAtOnce()
{
    constexpr int kRounds = 20;
    test::TempProgram program;
    program.makeDatabase();
    const QString folder = QFileInfo(program.paths().programDir).absolutePath();
    Chair first(folder, QStringLiteral("甲"));
    Chair second(folder, QStringLiteral("乙"));
    QVERIFY(first.ready() && second.ready());

    struct Saved {
        QString patient;
        qint64 visit;
        QString caseNumber;
    };
    QList<Saved> saved;
    for (int round = 1; round <= kRounds; ++round) {
        const QByteArray enter = "enter " + QByteArray::number(round);
        first.send(enter);
        second.send(enter);
        const QStringList firstEntered = first.reply();
        const QStringList secondEntered = second.reply();
        QVERIFY2(firstEntered.value(0) == u"entered", qPrintable(firstEntered.join(u' ')));
        QVERIFY2(secondEntered.value(0) == u"entered", qPrintable(secondEntered.join(u' ')));
        QCOMPARE(secondEntered.value(1), firstEntered.value(1));
        // Each shows the patient it entered, not the one the other stored an instant later.
        QCOMPARE(firstEntered.value(2), QStringLiteral("甲-%1").arg(round));
        QCOMPARE(secondEntered.value(2), QStringLiteral("乙-%1").arg(round));

        first.send("save");
        second.send("save");
        for (auto [who, tag] : {std::pair{&first, u"甲"}, std::pair{&second, u"乙"}}) {
            const QStringList answer = who->reply();
            QVERIFY2(answer.value(0) == u"saved" && answer.size() == 3, qPrintable(answer.join(u' ')));
            saved.append({QString::fromUtf16(tag) + u'-' + QString::number(round), answer[1].toLongLong(), answer[2]});
        }
    }

    db::Database database;
    QVERIFY(program.openDatabase(database).ok());
    const auto count = [&](const QString &sql, std::vector<QVariant> params = {}) {
        db::RecordSet set(database);
        set.setSql(sql, std::move(params));
        return set.open() ? set.fields(0).asInteger() : -1;
    };
    QCOMPARE(count(QStringLiteral("select count(*) from 诊断表")), qint64(2 * kRounds));
    QCOMPARE(count(QStringLiteral("select count(distinct 病历号) from 诊断表")), qint64(2 * kRounds));
    QSet<QString> numbers;
    for (const Saved &visit : saved) {
        numbers.insert(visit.caseNumber);
        // Stored as the chair was told: its patient, its case number, the first visit.
        QVERIFY2(count(QStringLiteral("select count(*) from 诊断表 d join 患者信息 p on p.ID=d.患者ID"
                                      " where d.ID=? and d.病历号=? and p.患者姓名=? and d.就诊次数=1"),
                       {visit.visit, visit.caseNumber, visit.patient})
                     == 1,
                 qPrintable(QStringLiteral("%1: visit %2, %3").arg(visit.patient).arg(visit.visit).arg(visit.caseNumber)));
    }
    QCOMPARE(numbers.size(), 2 * kRounds);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--chair") == 0)
        return chair(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestTwoProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoprocesses.moc"
