#pragma once

#include "platform/database/Database.h"
#include "platform/database/History.h"
#include "platform/database/RowStore.h"

#include <QtTest>

#include <vector>

namespace tessaly::test {

// Takes the history's guards off, as the database's owner (or anyone with a clinic file's key)
// could by hand.
inline void unguardHistory(db::Database &database)
{
    const QStringList statements = database.isServer()
                                       ? QStringList{QStringLiteral("alter table 修改记录 disable trigger user")}
                                       : QStringList{QStringLiteral("drop trigger 修改记录_不变_update"),
                                                     QStringLiteral("drop trigger 修改记录_不变_delete")};
    for (const QString &sql : statements) {
        const Status done = database.execute(sql);
        QVERIFY2(done.ok(), qPrintable(done.error()));
    }
}

// Rewrites the first history row and every hash after it, so that the chain holds again: what
// only an outside copy of the chain's head can show.
inline void rewriteWholeChain(db::Database &database)
{
    QVERIFY(database.execute(QStringLiteral("update 修改记录 set 用户 = '冒名' where ID = (select min(ID) from 修改记录)"), {}).ok());
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    QVERIFY(database.select(QStringLiteral("select %1 from 修改记录 order by ID").arg(db::historyColumns()), {}, fields, rows)
                .ok());
    QString previous = db::firstPreviousHash();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const db::HistoryEntry entry = db::historyEntryAt(rows, r);
        previous = db::historyHash(previous, entry);
        QVERIFY(database.execute(QStringLiteral("update 修改记录 set 散列 = ? where ID = ?"), {previous, entry.id}).ok());
    }
}

} // namespace tessaly::test
