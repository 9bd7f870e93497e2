/*
 * Wraps one compiled SQLite statement: prepare compiles the first statement of a text against a
 * connection, bind fills its ? places from a list of values in order, and reset or the destructor
 * finalises it.
 */
#include "platform/database/Statement.h"

#include "platform/database/SqliteConnection.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace tessaly::db {

Statement::~Statement() { reset(); }

void Statement::reset()
{
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

Status Statement::prepare(sqlite3 *db, const QString &sql)
{
    // Any statement held from before is finalised first, so one Statement can be prepared again;
    // m_db is kept for the error text of bind.
    reset();
    m_db = db;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    // Only the first statement in the text is compiled; whatever follows it is left in tail and
    // ignored.
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_statement, &tail)
        != SQLITE_OK) {
        m_statement = nullptr;
        return Status::failure(failureText(db));
    }
    // SQLite reports success yet gives no statement when the text is empty or holds only
    // whitespace or comments.
    if (!m_statement)
        return Status::failure(QStringLiteral("empty statement"));
    return {};
}

Status Statement::bind(const std::vector<QVariant> &params)
{
    const int expected = sqlite3_bind_parameter_count(m_statement);
    if (expected != static_cast<int>(params.size()))
        return Status::failure(QStringLiteral("statement expects %1 values, %2 given")
                                   .arg(expected)
                                   .arg(params.size()));
    for (int i = 0; i < expected; ++i) {
        if (bindValue(m_statement, i + 1, params[static_cast<size_t>(i)]) != SQLITE_OK)
            return Status::failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    return {};
}

} // namespace tessaly::db
