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
    QVERIFY(database.select(QStringLiteral("select ID, 时间, 用户, 电脑, 动作, 表名, 行ID, 内容 from 修改记录 order by ID"),
                            {}, fields, rows)
                .ok());
    QString previous = db::firstPreviousHash();
    for (int r = 0; r < rows.rowCount(); ++r) {
        db::HistoryEntry entry;
        entry.time = rows.value(r, 1).toString();
        entry.user = rows.value(r, 2).toString();
        entry.workstation = rows.value(r, 3).toString();
        entry.action = rows.value(r, 4).toString();
        entry.table = rows.value(r, 5).toString();
        entry.row = rows.value(r, 6);
        entry.content = rows.value(r, 7).toString();
        previous = db::historyHash(previous, entry);
        QVERIFY(database.execute(QStringLiteral("update 修改记录 set 散列 = ? where ID = ?"), {previous, rows.value(r, 0)}).ok());
    }
}

} // namespace tessaly::test
