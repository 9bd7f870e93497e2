#pragma once

#include "platform/database/FieldInfo.h"
#include "platform/database/TableSchema.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaly::db {

// What the two engines say differently, written once per engine: the file (SQLCipher) and the
// shared server (PostgreSQL). Database runs what these write; the statements of the rest of the
// program are the same on both.
class Dialect {
public:
    virtual ~Dialect() = default;

    // The statements that begin a write turn, in order: the first begins the transaction, the
    // rest take the turn inside it (and may be refused after a wait).
    virtual QStringList writeTurn() const = 0;
    // Begins a read-only transaction that sees the database as one moment.
    virtual QString snapshotBegin() const = 0;

    // See Database::containsCondition and Database::sameValueCondition.
    struct Condition {
        QString text;
        int placeholders = 1;
    };
    virtual Condition containsCondition(const QString &column) const = 0;
    virtual QString sameValueCondition(const QString &column, FieldKind kind) const = 0;

    struct Bound {
        QString sql;
        std::vector<QVariant> params;
    };
    // What moves the next key of table above the largest present after rows were inserted with
    // their keys given; nothing where the engine does that itself.
    virtual std::optional<Bound> followKeys(const QString &table, const QString &keyColumn) const = 0;
    // An insert of one row that returns the row's key as its one row and column; nothing where
    // the key is read afterwards (lastInsertId).
    virtual std::optional<QString> insertReturningKey(const QString &insert, const QString &keyColumn) const = 0;

    // The statements that make tables, their indexes and what they need, on an empty database.
    virtual QString schema(std::span<const TableDef> tables) const = 0;
    // The history's own statements, once its tables 修改记录 and 历史内容 are made: the view
    // 修改记录事件 every history row is written through (it chains the row to the one before), the
    // guards that keep written rows as they are, and the triggers that record every change of
    // the recorded tables.
    virtual QString historySchema(std::span<const TableDef> recorded) const = 0;
    // The statements that tell the history who writes over this connection; empty where the
    // connection's own functions tell it (a file).
    virtual QString writerStatements(const QString &user, const QString &workstation) const = 0;
};

class FileDialect final : public Dialect {
public:
    QStringList writeTurn() const override;
    QString snapshotBegin() const override;
    Condition containsCondition(const QString &column) const override;
    QString sameValueCondition(const QString &column, FieldKind kind) const override;
    std::optional<Bound> followKeys(const QString &table, const QString &keyColumn) const override;
    std::optional<QString> insertReturningKey(const QString &insert, const QString &keyColumn) const override;
    QString schema(std::span<const TableDef> tables) const override;
    QString historySchema(std::span<const TableDef> recorded) const override;
    QString writerStatements(const QString &user, const QString &workstation) const override;
};

class ServerDialect final : public Dialect {
public:
    // The advisory lock every writer of a clinic on a server takes its turn under.
    static constexpr int kWriteTurnLock = 7301;

    QStringList writeTurn() const override;
    QString snapshotBegin() const override;
    Condition containsCondition(const QString &column) const override;
    QString sameValueCondition(const QString &column, FieldKind kind) const override;
    std::optional<Bound> followKeys(const QString &table, const QString &keyColumn) const override;
    std::optional<QString> insertReturningKey(const QString &insert, const QString &keyColumn) const override;
    QString schema(std::span<const TableDef> tables) const override;
    QString historySchema(std::span<const TableDef> recorded) const override;
    QString writerStatements(const QString &user, const QString &workstation) const override;
};

} // namespace tessaly::db
