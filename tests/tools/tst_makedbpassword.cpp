// tessaly-makedb --server on a server that asks for a password: from a password file that is the
// user's alone, or typed on the terminal without echo when the server asked for one.

#include "support/TempProgram.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Just enough of a PostgreSQL server on a Unix socket to ask every client for its password in
// clear text, write down what it was given, and refuse it.
class PasswordAskingServer {
public:
    // The socket file is named .s.PGSQL.5432 inside a fresh temporary directory, which is the name
    // libpq looks for when the host is that directory and the port is 5432. The thread starts last
    // because serve() polls both the listener and the stop pipe.
    PasswordAskingServer()
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_dir.path()) + "/.s.PGSQL.5432";
        // Copies at most sizeof(sun_path) - 1 bytes, so the value-initialised last byte keeps the
        // path zero-terminated.
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        // qFatal ends the whole test run, since no test can go on without the server.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(m_listener, 8) != 0)
            qFatal("the test server cannot listen at %s", path.constData());
        // The pipe lets the destructor wake the thread out of poll. O_CLOEXEC, like SOCK_CLOEXEC
        // above, keeps these descriptors out of the tool that QProcess starts.
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            qFatal("pipe");
        m_thread = std::thread([this] { serve(); });
    }
    // The stop byte must be written before the join, or the thread would stay in poll forever. The
    // descriptors are closed only after the join, so the thread never polls a closed descriptor.
    ~PasswordAskingServer()
    {
        (void)!::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

    // libpq reads a host that starts with a slash as a Unix socket directory, so this string
    // reaches the socket bound in the constructor.
    QString connection() const { return QStringLiteral("host=%1 port=5432 user=chair1 dbname=clinic").arg(m_dir.path()); }
    // The passwords clients sent, in order; a client that had none to send gave up.
    std::vector<QByteArray> passwords() const
    {
        // The serving thread appends under the same mutex, so the caller gets a copy taken in one
        // consistent state.
        std::lock_guard lock(m_mutex);
        return m_passwords;
    }
    // Counts every accepted client, including one that hangs up before it sends a password. The
    // counter is atomic, so it is read without the mutex.
    int connections() const { return m_connections; }

private:
    // Serves one client at a time: talkTo finishes before the next accept, and other clients wait
    // in the backlog of 8.
    void serve()
    {
        for (;;) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            // When the stop byte has arrived, the loop returns even if a client is also waiting.
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            // A failed accept just goes back to poll.
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_connections;
            talkTo(client);
            ::close(client);
        }
    }

    // read may return fewer bytes than asked, so the loop continues until all size bytes are in.
    // End of stream (0) or an error gives false, and the caller drops the client.
    static bool readAll(int fd, char *into, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::read(fd, into, size);
            if (n <= 0)
                return false;
            into += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Protocol lengths are 32-bit big-endian: the bytes 00 00 00 08 give 8.
    static quint32 bigEndian(const char *bytes)
    {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    }
    // Frames a backend message: the type byte, then a length that counts its own four bytes but
    // not the type, then the body. A 4-byte body gives 'R' 00 00 00 08 followed by the body, nine
    // bytes in all.
    static QByteArray message(char type, const QByteArray &body)
    {
        QByteArray out(1, type);
        const quint32 length = static_cast<quint32>(body.size() + 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((length >> shift) & 0xff);
        return out + body;
    }

    // The startup message has no type byte, only a length and a body, and its body is read and
    // then ignored. The client then has to answer the password request with a 'p' message, and
    // anything else ends the conversation with nothing recorded.
    void talkTo(int client)
    {
        char header[4];
        if (!readAll(client, header, 4))
            return;
        // The four length bytes are already read and count toward the length, so the rest is
        // length - 4.
        QByteArray startup(static_cast<int>(bigEndian(header)) - 4, '\0');
        if (!readAll(client, startup.data(), static_cast<size_t>(startup.size())))
            return;
        // AuthenticationCleartextPassword.
        const QByteArray ask = message('R', QByteArray("\0\0\0\3", 4));
        if (::write(client, ask.constData(), static_cast<size_t>(ask.size())) != ask.size())
            return;
        char type = 0;
        // A client with no password to give disconnects instead of answering, so readAll fails and
        // nothing is pushed.
        if (!readAll(client, &type, 1) || type != 'p' || !readAll(client, header, 4))
            return;
        // Same length rule as the startup message. The body is the zero-terminated password.
        QByteArray password(static_cast<int>(bigEndian(header)) - 4, '\0');
        if (!readAll(client, password.data(), static_cast<size_t>(password.size())))
            return;
        password.chop(1); // its terminating zero
        {
            std::lock_guard lock(m_mutex);
            m_passwords.push_back(password);
        }
        // Each field is a code letter followed by a zero-terminated value: S and V give the
        // severity, C the SQLSTATE, M the message that the tests look for. sizeof counts the
        // literal's own final zero, which supplies the extra zero that ends the field list.
        static const char kRefusal[] = "SFATAL\0VFATAL\0C28P01\0Mpassword authentication failed for user \"chair1\"\0";
        const QByteArray refusal = message('E', QByteArray(kRefusal, sizeof kRefusal));
        (void)!::write(client, refusal.constData(), static_cast<size_t>(refusal.size()));
    }

    QTemporaryDir m_dir;
    int m_listener = -1;
    // [0] is the read end polled by serve(); [1] is written by the destructor.
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_passwords;
    std::atomic<int> m_connections = 0;
};

struct Run {
    int exitCode = -1;
    QString errors;
};

// Closing the write channel at once leaves the tool with no terminal and with input that is
// already at its end, so it cannot ask for a password. A run that does not end normally, including
// one killed after 60 seconds, gets exit code -1. Only stderr is kept.
Run makedb(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(TESSALY_MAKEDB), args);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000))
        tool.kill();
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromLocal8Bit(tool.readAllStandardError())};
}

// The tool with a terminal for its input, as a person runs it; typed is typed once the tool has
// asked for it. What the terminal shows is kept in shown.
struct TerminalRun : Run {
    QByteArray shown;
};

// The pseudo-terminal's slave side becomes the tool's standard input, while stderr stays a pipe
// that is watched for asked. Text written to the master reaches the tool as typed input, and what
// the terminal displays, including any echo, is read back from the master afterward.
TerminalRun makedbOnTerminal(const QStringList &args, const QString &asked, const QByteArray &typed)
{
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        run.errors = QStringLiteral("no terminal here");
        return run;
    }
    // ptsname returns a static buffer, so it is copied at once.
    const QByteArray terminal = ::ptsname(master);
    // Held open here too, so what the terminal shows is still there after the tool is gone.
    const int held = ::open(terminal.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QProcess tool;
    tool.setStandardInputFile(QFile::decodeName(terminal));
    tool.setReadChannel(QProcess::StandardError);
    tool.start(QStringLiteral(TESSALY_MAKEDB), args);
    QByteArray errors;
    // Waits until the accumulated stderr contains asked, or until no output comes for 30 seconds.
    // If asked never appears, nothing is typed.
    while (!QString::fromLocal8Bit(errors).contains(asked) && tool.waitForReadyRead(30000))
        errors += tool.readAll();
    if (QString::fromLocal8Bit(errors).contains(asked))
        (void)!::write(master, typed.constData(), static_cast<size_t>(typed.size()));
    if (!tool.waitForFinished(60000))
        tool.kill();
    errors += tool.readAll();
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(errors);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)
        run.shown.append(buffer, static_cast<int>(n));
    ::close(held);
    ::close(master);
    return run;
}

// The second line lets the tests check that only the first line is sent. chmod runs after the
// write, so the mode is exact whatever the umask is. A QVERIFY failure here returns only from this
// helper.
void writePasswordFile(const QString &path, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("s3cret\nsecond line\n");
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

} // namespace

class TestMakedbPassword : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passwordFile_data();
    void passwordFile();
    void passwordFileOnARealServer();
    void passwordTyped();
    void nothingAskedOfAServerOutOfReach();
};

void TestMakedbPassword::passwordFile_data()
{
    // In passwordFile() each "<pw>" is replaced by the row's temporary file path.
    QTest::addColumn<QStringList>("args"); // after --server CONNECTION; <pw> is the password file
    QTest::addColumn<int>("mode");         // of the password file; 0 for none written
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");     // a part of what the tool says
    QTest::addColumn<QByteArray>("sent");  // the password the server was given; empty for no connection

    const QString refused = QStringLiteral("password authentication failed");
    QTest::newRow("the first line of the file reaches the server")
        << QStringList{"--password-file", "<pw>"} << 0600 << 1 << refused << QByteArray("s3cret");
    QTest::newRow("the file before the clinic's name")
        << QStringList{"--password-file", "<pw>", "某某口腔诊所"} << 0600 << 1 << refused << QByteArray("s3cret");
    QTest::newRow("the file after the clinic's name")
        << QStringList{"某某口腔诊所", "--password-file", "<pw>"} << 0600 << 1 << refused << QByteArray("s3cret");
    QTest::newRow("the file with --from")
        << QStringList{"--password-file", "<pw>", "--from", "/nowhere/qmDB.dll"} << 0600 << 1 << refused
        << QByteArray("s3cret");
    QTest::newRow("a file others may read is refused before connecting")
        << QStringList{"--password-file", "<pw>"} << 0644 << 1 << "chmod 600" << QByteArray();
    QTest::newRow("a missing file is said before connecting")
        << QStringList{"--password-file", "<pw>"} << 0 << 1 << "找不到数据库服务器的密码文件" << QByteArray();
    QTest::newRow("--password-file without a file is a usage error")
        << QStringList{"--password-file"} << 0 << 2 << "usage:" << QByteArray();
    QTest::newRow("--password-file twice is a usage error")
        << QStringList{"--password-file", "<pw>", "--password-file", "<pw>"} << 0600 << 2 << "usage:" << QByteArray();
    // makedb gives the tool no terminal, so libpq's own message appears. The server is still
    // reached, which is why connections is not checked to be zero for this row.
    QTest::newRow("without a terminal nothing is asked: libpq's own words")
        << QStringList{} << 0 << 1 << "no password supplied" << QByteArray();
}

void TestMakedbPassword::passwordFile()
{
    QFETCH(QStringList, args);
    QFETCH(int, mode);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QByteArray, sent);
    // Each row gets its own server and its own temporary home, so passwords and connection counts
    // never carry over between rows.
    PasswordAskingServer server;
    QTemporaryDir home;
    const QString passwordFile = home.filePath(QStringLiteral("server-password"));
    if (mode != 0)
        writePasswordFile(passwordFile, static_cast<mode_t>(mode));
    args.replaceInStrings(QStringLiteral("<pw>"), passwordFile);
    const Run run = makedb(QStringList{QStringLiteral("--server"), server.connection()} + args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.errors));
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    if (sent.isEmpty()) {
        QVERIFY(server.passwords().empty());
        // The rows that must fail before any connection are the usage errors and the two file
        // checks, picked out by "600" or "找不到" in said.
        if (exitCode == 2 || said.contains(QStringLiteral("600")) || said.contains(QStringLiteral("找不到")))
            QCOMPARE(server.connections(), 0);
    } else {
        // Exactly one password: the tool sent the file's first line once and did not try again
        // after the refusal.
        QCOMPARE(server.passwords(), std::vector<QByteArray>{sent});
    }
}

// The password joins a connection string the server takes as it was written, in either of
// libpq's forms (a server of trust takes any password).
void TestMakedbPassword::passwordFileOnARealServer()
{
    // Needs a real database server, which TempProgram provides when the environment names one.
    if (qEnvironmentVariable("TESSALY_TEST_PG").isEmpty())
        QSKIP("no database server: run the tests with scripts/test.sh");
    TempProgram program;
    program.makeEmptyServerDatabase();
    const QString passwordFile = program.paths().inHomeDir(QStringLiteral("server-password"));
    writePasswordFile(passwordFile, 0600);
    // The clinic name, with a space in it, is passed as one argument after the password file.
    const Run run = makedb({QStringLiteral("--server"), program.serverConnection(), QStringLiteral("--password-file"),
                            passwordFile, QStringLiteral("某某 口腔诊所")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
}

// As psql does: asked on the terminal when the server wants a password, and not shown as typed.
void TestMakedbPassword::passwordTyped()
{
    PasswordAskingServer server;
    // The prompt is expected to name chair1, the user in the connection string, and only once it
    // appears is the secret typed.
    const TerminalRun run = makedbOnTerminal({QStringLiteral("--server"), server.connection()}, QStringLiteral("chair1"),
                                             "typed secret\n");
    if (run.errors == QStringLiteral("no terminal here"))
        QSKIP("no pseudo-terminal here");
    QVERIFY2(run.errors.contains(QStringLiteral("密码")), qPrintable(run.errors));
    QCOMPARE(server.passwords(), std::vector<QByteArray>{"typed secret"});
    QVERIFY2(run.exitCode == 1 && run.errors.contains(QStringLiteral("password authentication failed")), qPrintable(run.errors));
    // The terminal must not have echoed the typed secret.
    QVERIFY2(!run.shown.contains("typed secret"), run.shown.constData());
}

// Only a server that asked for a password gets one asked for: one out of reach is said at once.
void TestMakedbPassword::nothingAskedOfAServerOutOfReach()
{
    // The directory is empty, so no socket exists there and the connection fails without any
    // password being asked.
    QTemporaryDir nowhere;
    const TerminalRun run = makedbOnTerminal(
        {QStringLiteral("--server"), QStringLiteral("host=%1 dbname=clinic user=chair1").arg(nowhere.path())},
        QStringLiteral("密码"), "typed secret\n");
    if (run.errors == QStringLiteral("no terminal here"))
        QSKIP("no pseudo-terminal here");
    QVERIFY2(run.exitCode == 1, qPrintable(run.errors));
    QVERIFY2(!run.errors.contains(QStringLiteral("密码")), qPrintable(run.errors));
    // The error names the socket directory from the connection string.
    QVERIFY2(run.errors.contains(nowhere.path()), qPrintable(run.errors));
}

QTEST_GUILESS_MAIN(TestMakedbPassword)
#include "tst_makedbpassword.moc"
