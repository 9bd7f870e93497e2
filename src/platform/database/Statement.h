/*
 * Declares Statement, the sole owner of one prepared sqlite3_stmt, which prepare must create
 * before bind is called; get lends the raw handle without giving up ownership.
 */
#pragma once

#include "platform/base/Status.h"

#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::db {

// A prepared statement that finalises itself.
class Statement {
public:
    Statement() = default;
    ~Statement();
    // Not copyable: two copies would finalise the same handle twice.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Status prepare(sqlite3 *db, const QString &sql);
    Status bind(const std::vector<QVariant> &params);
    sqlite3_stmt *get() const { return m_statement; }
    void reset();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

} // namespace tessaly::db
