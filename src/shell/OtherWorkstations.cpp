#include "shell/OtherWorkstations.h"

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"

namespace tessaly {

OtherWorkstations::OtherWorkstations(db::Database &database, QObject *parent) : QObject(parent)
{
    // Changes arrive in bursts (a visit and its pictures): read once they have settled.
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &OtherWorkstations::refreshWhenQuiet);
    connect(&database, &db::Database::changedElsewhere, this, &OtherWorkstations::changed);
    // While the connection was gone nothing was told: everything is read again.
    connect(&database, &db::Database::reconnected, this, [this] {
        for (Followed &f : m_chain)
            f.stale = true;
        m_timer.start();
    });
}

void OtherWorkstations::follow(const std::vector<std::pair<db::RecordSet *, QString>> &chain)
{
    for (const auto &[set, table] : chain) {
        m_chain.push_back({set, table});
        // An edit that ends lets what waited be shown.
        connect(set, &db::RecordSet::stateChanged, this, [this] {
            for (const Followed &f : m_chain) {
                if (f.stale) {
                    m_timer.start();
                    return;
                }
            }
        });
    }
}

void OtherWorkstations::changed(const QString &table)
{
    for (Followed &f : m_chain) {
        if (f.table.compare(table, Qt::CaseInsensitive) == 0)
            f.stale = true;
    }
    m_timer.start();
}

void OtherWorkstations::refreshWhenQuiet()
{
    for (const Followed &f : m_chain) {
        if (f.set->isEditing())
            return;
    }
    if (quiet && !quiet()) {
        // Looked at again shortly: a typed note is given to its visit when the user moves on.
        m_timer.start(1000);
        return;
    }
    bool any = false;
    for (size_t i = 0; i < m_chain.size(); ++i) {
        if (!m_chain[i].stale)
            continue;
        m_chain[i].stale = false;
        Result<db::RecordSet::Refreshed> read = m_chain[i].set->refresh();
        if (!read || *read == db::RecordSet::Refreshed::Nothing)
            continue;
        any = true;
        // A set that came to a row opened its inner sets again; one that stayed on its row left
        // them as they are, and they are read in turn.
        if (*read == db::RecordSet::Refreshed::NewRow) {
            for (size_t j = i + 1; j < m_chain.size(); ++j)
                m_chain[j].stale = false;
            break;
        }
    }
    if (any)
        Q_EMIT refreshed();
}

} // namespace tessaly
