#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace tessaly {

namespace db {
class Database;
class RecordSet;
} // namespace db

// Shows what other workstations of a clinic on a shared server add, change and delete: a record
// set over a table another workstation changed reads its rows again, staying on its row. Never
// while this window is editing: the rows are read once the window is quiet again.
class OtherWorkstations : public QObject {
    Q_OBJECT
public:
    explicit OtherWorkstations(db::Database &database, QObject *parent = nullptr);

    // The sets to keep current, each over its table, a chain from the outermost (patients) in:
    // rows read again in a set are followed by its inner sets themselves.
    void follow(const std::vector<std::pair<db::RecordSet *, QString>> &chain);

    // False while work outside the sets is under way for the current row (a note being typed).
    std::function<bool()> quiet;

Q_SIGNALS:
    // Rows were read again because of another workstation.
    void refreshed();

private:
    void changed(const QString &table);
    void refreshWhenQuiet();

    struct Followed {
        db::RecordSet *set;
        QString table;
        bool stale = false;
    };
    std::vector<Followed> m_chain;
    QTimer m_timer;
};

} // namespace tessaly
