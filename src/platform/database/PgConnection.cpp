/*
 * Wraps one libpq connection to the database server. open stores the keyword pairs and
 * connect/connected build the connection, switch it to UTF-8 and run the session settings; the
 * pairs are kept so reconnect can repeat them. execute and select rewrite ? placeholders as $n,
 * bind values through BoundValues, and pass each result through finished, which records the
 * SQLSTATE and collects notifications sent by other backends. select turns each column's server
 * text into RowStore values by a kind chosen from the type number, and names each column's source
 * table, column and width through originOf, whose cache lasts until reconnect or close.
 */
#include "platform/database/PgConnection.h"

#include "platform/database/Database.h"
#include "platform/database/RowStore.h"

#include <QByteArray>
#include <QDateTime>

#include <libpq-fe.h>

#include <memory>
#include <utility>

namespace tessaly::db {

namespace {

// Type numbers of the server's built-in types (pg_type.oid), fixed across versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26;
constexpr Oid kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kTimestamp = 1114,
              kNumeric = 1700;

// Lets ResultPtr free each PGresult with PQclear on every return path, including early failures.
struct ResultDeleter {
    void operator()(PGresult *result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Prefers the result's own error text and falls back to the connection's when there is no result
// (a null from PQexec) or the result's text is empty.
QString messageOf(const PGresult *result, pg_conn *conn)
{
    const char *text = result ? PQresultErrorMessage(result) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(conn);
    return QString::fromUtf8(text).trimmed();
}

// Booleans count as integers (select stores 't' as 1). A type not listed here is Other, which
// select turns into Text when the column comes from a table.
FieldKind kindOf(Oid type)
{
    switch (type) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return FieldKind::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return FieldKind::Real;
    case kText:
    case kVarchar:
    case kBpchar:
        return FieldKind::Text;
    case kTimestamp:
        return FieldKind::DateTime;
    case kBytea:
        return FieldKind::Bytes;
    default:
        return FieldKind::Other;
    }
}

// The values of a statement as libpq takes them: bytes in binary form, everything else as text
// the server reads in the column's own type.
class BoundValues {
public:
    // An invalid or null QVariant leaves a null value pointer, which libpq sends as SQL NULL, and
    // type 0, so the server works out the type itself.
    explicit BoundValues(const std::vector<QVariant> &params)
    {
        const size_t n = params.size();
        m_storage.resize(n);
        m_values.resize(n, nullptr);
        m_lengths.resize(n, 0);
        m_formats.resize(n, 0);
        m_types.resize(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const QVariant &value = params[i];
            if (!value.isValid() || value.isNull())
                continue;
            switch (value.typeId()) {
            case QMetaType::QByteArray:
                m_storage[i] = value.toByteArray();
                // Bytes go in binary form as bytea, so they need no escaping; their length is then
                // what libpq reads.
                m_formats[i] = 1;
                m_types[i] = kBytea;
                break;
            case QMetaType::QDateTime:
            case QMetaType::QDate:
                m_storage[i] = dateTimeText(value.toDateTime()).toUtf8();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                // 17 significant digits let any double come back exactly: 0.1 is sent as
                // "0.10000000000000001".
                m_storage[i] = QByteArray::number(value.toDouble(), 'g', 17);
                break;
            default:
                m_storage[i] = value.toString().toUtf8();
                break;
            }
            // An empty text is a value, not NULL: it needs an address of its own.
            m_values[i] = m_storage[i].isNull() ? "" : m_storage[i].constData();
            // libpq reads lengths only for binary values; text values are read up to their
            // terminating zero.
            m_lengths[i] = static_cast<int>(m_storage[i].size());
        }
    }

    // The arrays run in parallel, one entry per parameter, and point into m_storage, so a
    // BoundValues must outlive the PQexecParams call it feeds.
    int count() const { return static_cast<int>(m_values.size()); }
    const Oid *types() const { return m_types.data(); }
    const char *const *values() const { return m_values.data(); }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    // Owns the bytes m_values points at; it is sized before filling, so no later growth moves
    // them.
    std::vector<QByteArray> m_storage;
    std::vector<const char *> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<Oid> m_types;
};

} // namespace

PgConnection::~PgConnection() { close(); }

Status PgConnection::open(const QString &connection, const Keywords &defaults)
{
    // The connection string comes last: what it says overrides the defaults.
    close();
    m_keywords = defaults;
    // Appended after the defaults and, with expansion on, parsed by libpq as a whole connection
    // string when it looks like one.
    m_keywords.emplace_back("dbname", connection.toUtf8());
    // Remembered so that reconnect reads the connection the same way.
    m_expandDatabase = true;
    return connect();
}

// The pairs are used as given; a dbname among them is never expanded.
Status PgConnection::open(const Keywords &keywords)
{
    close();
    m_keywords = keywords;
    m_expandDatabase = false;
    return connect();
}

// Unlike close, this keeps notifications already gathered, so none are lost across the new
// connection; the origin cache is emptied so it is rebuilt on the new one.
Status PgConnection::reconnect()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_origins.clear();
    return connect();
}

// Empty values are dropped, so libpq falls back to its environment and defaults for those
// keywords.
Status PgConnection::connect()
{
    std::vector<const char *> names;
    std::vector<const char *> values;
    for (const auto &[name, value] : m_keywords) {
        if (value.isEmpty())
            continue;
        names.push_back(name.constData());
        values.push_back(value.constData());
    }
    // PQconnectdbParams needs both arrays to end with a null entry.
    names.push_back(nullptr);
    values.push_back(nullptr);
    // Only a connection string given as such is read as one (the command-line tools are given
    // one); a database name from the settings is a name, whatever it holds.
    return connected(PQconnectdbParams(names.data(), values.data(), m_expandDatabase ? 1 : 0));
}

// Takes ownership of conn and finishes it on every failure, so m_conn stays null unless every
// setup step succeeds.
Status PgConnection::connected(pg_conn *conn)
{
    if (!conn)
        return Status::failure(QStringLiteral("out of memory connecting to the database server"));
    // Cleared on each attempt and set, to the user name, only when the server asked for a
    // password.
    m_passwordAskedFor.reset();
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (PQconnectionNeedsPassword(conn))
            m_passwordAskedFor = QString::fromUtf8(PQuser(conn));
        PQfinish(conn);
        return Status::failure(text);
    }
    if (PQsetClientEncoding(conn, "UTF8") != 0) {
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return Status::failure(text);
    }
    // Dates come and go as the clinic file keeps them: "2026-01-05 09:30:00".
    QByteArray session = "set datestyle to ISO, YMD; set client_min_messages to warning";
    // Extra session statements run in the same simple query as the settings; any failure among
    // them fails the whole connection.
    if (!m_sessionStatements.isEmpty())
        session += "; " + m_sessionStatements.toUtf8();
    ResultPtr set(PQexec(conn, session.constData()));
    if (!set || PQresultStatus(set.get()) != PGRES_COMMAND_OK) {
        const QString text = messageOf(set.get(), conn);
        PQfinish(conn);
        return Status::failure(text);
    }
    m_conn = conn;
    return {};
}

// A command in progress and a failed transaction both count: the latter still needs a rollback.
bool PgConnection::inTransaction() const
{
    // A lost connection is in no transaction any more, whatever libpq says (it says "unknown").
    if (!m_conn)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_ACTIVE || status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

// A closed connection (null) is not lost; only an open one libpq reports broken is.
bool PgConnection::isLost() const { return m_conn && PQstatus(m_conn) == CONNECTION_BAD; }

int PgConnection::socket() const { return m_conn ? PQsocket(m_conn) : -1; }

// Drops notifications this connection's own backend sent, keeps the payload text of the rest, and
// frees each one.
void PgConnection::gatherNotifications()
{
    if (!m_conn)
        return;
    const int self = PQbackendPID(m_conn);
    while (PGnotify *notice = PQnotifies(m_conn)) {
        if (notice->be_pid != self)
            m_notifications << QString::fromUtf8(notice->extra);
        PQfreemem(notice);
    }
}

// PQconsumeInput reads what has arrived without running a statement; if it fails, the
// notifications gathered before are still returned. The list is emptied on each call.
QStringList PgConnection::takeNotifications()
{
    if (m_conn && PQconsumeInput(m_conn) != 0)
        gatherNotifications();
    return std::exchange(m_notifications, QStringList());
}

// When the connection is no longer usable, the text becomes a fixed message about the lost server
// connection, carrying only the first line of libpq's message.
QString PgConnection::failureText(const PGresult *result) const
{
    const QString text = messageOf(result, m_conn);
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK)
        return QStringLiteral("与诊所数据库服务器的连接断开了。(%1)").arg(text.section(u'\n', 0, 0).trimmed());
    return text;
}

// Set by finished after every statement; empty when the last result had no SQLSTATE or there was
// no result.
QString PgConnection::lastSqlState() const { return m_sqlState; }

void PgConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_origins.clear();
    m_notifications.clear();
}

// Question marks inside quotes are kept: "select ? where a = '?' and b = ?" becomes "select $1
// where a = '?' and b = $2". A doubled quote closes and at once reopens the quoted text, so
// "'it''s ?'" stays whole.
QString PgConnection::numberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    QChar quote;
    int number = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out.append(c);
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out.append(c);
        } else if (c == u'?') {
            out.append(u'$').append(QString::number(++number));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Runs a simple query, which may hold several statements; a statement returning rows also succeeds
// and its rows are dropped.
Status PgConnection::execute(const QString &sql)
{
    if (!m_conn)
        return Status::failure(QStringLiteral("database connection is not open"));
    ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
    finished(result.get());
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return Status::failure(failureText(result.get()));
    return {};
}

// Returns the number of rows for a statement that returns rows and the affected count otherwise;
// PQcmdTuples gives an empty text for commands without a count, which reads as 0.
Result<qint64> PgConnection::execute(const QString &sql, const std::vector<QVariant> &params)
{
    if (!m_conn)
        return Status::failure(QStringLiteral("database connection is not open"));
    const BoundValues bound(params);
    ResultPtr result(PQexecParams(m_conn, numberedPlaceholders(sql).toUtf8().constData(), bound.count(),
                                  bound.types(), bound.values(), bound.lengths(), bound.formats(), 0));
    finished(result.get());
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK)
        return qint64(PQntuples(result.get()));
    if (status != PGRES_COMMAND_OK)
        return Status::failure(failureText(result.get()));
    const char *changed = PQcmdTuples(result.get());
    return QByteArray(changed).toLongLong();
}

// lastval() gives the value a sequence last returned in this session; the server refuses it when
// none has been used yet, and that failure is returned.
Result<qint64> PgConnection::lastInsertId()
{
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (Status s = select(QStringLiteral("select lastval()"), {}, fields, rows); !s)
        return s;
    return rows.value(0, 0).toLongLong();
}

// Called after every statement, failed or not, so the SQLSTATE is never left over from an earlier
// one.
void PgConnection::finished(const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    m_sqlState = state ? QString::fromLatin1(state) : QString();
    gatherNotifications();
}

// Cached by table number and column number, an empty Origin included, so a lookup that finds
// nothing is not repeated until the cache is emptied.
PgConnection::Origin PgConnection::originOf(unsigned table, int column)
{
    const QPair<unsigned, int> key(table, column);
    if (const auto found = m_origins.constFind(key); found != m_origins.cend())
        return *found;
    Origin origin;
    const QByteArray tableText = QByteArray::number(table);
    const QByteArray columnText = QByteArray::number(column);
    const char *values[] = {tableText.constData(), columnText.constData()};
    ResultPtr result(PQexecParams(
        m_conn,
        "select c.relname, a.attname, a.atttypmod, t.typname, t.typtype from pg_attribute a "
        "join pg_class c on c.oid = a.attrelid join pg_type t on t.oid = a.atttypid "
        "where a.attrelid = $1::oid and a.attnum = $2::int2",
        2, nullptr, values, nullptr, nullptr, 0));
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1) {
        origin.table = QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
        origin.column = QString::fromUtf8(PQgetvalue(result.get(), 0, 1));
        const int modifier = QByteArray(PQgetvalue(result.get(), 0, 2)).toInt();
        const QByteArray type(PQgetvalue(result.get(), 0, 3));
        // varchar(n) keeps n + 4 as its modifier.
        if ((type == "varchar" || type == "bpchar") && modifier > 4)
            origin.width = modifier - 4;
        // Case-blind text of a limited width is a domain named with its width ("文本20").
        if (*PQgetvalue(result.get(), 0, 4) == 'd') {
            qsizetype digits = type.size();
            while (digits > 0 && type.at(digits - 1) >= '0' && type.at(digits - 1) <= '9')
                --digits;
            origin.width = type.mid(digits).toInt();
        }
    }
    m_origins.insert(key, origin);
    return origin;
}

// fields and rows are replaced, not appended to.
Status PgConnection::select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                            RowStore &rows)
{
    if (!m_conn)
        return Status::failure(QStringLiteral("database connection is not open"));
    const BoundValues bound(params);
    ResultPtr result(PQexecParams(m_conn, numberedPlaceholders(sql).toUtf8().constData(), bound.count(),
                                  bound.types(), bound.values(), bound.lengths(), bound.formats(), 0));
    finished(result.get());
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return Status::failure(failureText(result.get()));

    const int columns = PQnfields(result.get());
    fields.assign(static_cast<size_t>(columns), FieldInfo());
    // The type numbers are kept beside the kinds because booleans share the Integer kind but
    // arrive as 't' or 'f'.
    std::vector<Oid> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        FieldInfo &info = fields[static_cast<size_t>(c)];
        info.name = QString::fromUtf8(PQfname(result.get(), c));
        types[static_cast<size_t>(c)] = PQftype(result.get(), c);
        info.kind = kindOf(types[static_cast<size_t>(c)]);
        const Oid table = PQftable(result.get(), c);
        const int column = PQftablecol(result.get(), c);
        // A computed column has no table and column number, so it gets no origin and no width.
        if (table != InvalidOid && column > 0) {
            const Origin origin = originOf(table, column);
            info.table = origin.table;
            info.column = origin.column;
            info.width = origin.width;
            // A type of an extension (case-blind text) has no fixed number: it is text.
            if (info.kind == FieldKind::Other)
                info.kind = FieldKind::Text;
        }
    }

    // Each value goes from the server's text straight into the rows' own form.
    rows.reset(columns);
    const int count = PQntuples(result.get());
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c)) {
                rows.appendNull();
                continue;
            }
            const char *text = PQgetvalue(result.get(), r, c);
            const int length = PQgetlength(result.get(), r, c);
            switch (fields[static_cast<size_t>(c)].kind) {
            case FieldKind::Integer:
                rows.appendInteger(types[static_cast<size_t>(c)] == kBool ? (*text == 't' ? 1 : 0)
                                                                          : QByteArrayView(text, length).toLongLong());
                break;
            case FieldKind::Real:
                rows.appendReal(QByteArrayView(text, length).toDouble());
                break;
            case FieldKind::Bytes: {
                size_t size = 0;
                // PQunescapeBytea decodes the server's text form of bytea; when it fails, the
                // value becomes an empty array.
                unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
                rows.appendBytes(bytes ? QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)) : QByteArray());
                PQfreemem(bytes);
                break;
            }
            default:
                // Text, dates and other kinds are stored as the server's text; dates arrive in the
                // ISO form set when connecting.
                rows.appendText(text, length);
                break;
            }
        }
    }
    return {};
}

} // namespace tessaly::db
