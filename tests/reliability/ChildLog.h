#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaly::test {

// What a child program reported on its standard output, one line per event, fields separated by
// tabs:
//   try <subject> <value>   a write of value to subject is about to start ("*": a value the
//                           writer cannot name beforehand)
//   ok  <subject> <value>   the write was acknowledged: subject holds value
//   ready <text>            start-up is over
// A subject is anything that is written whole or not at all: a row ("caption:12"), a file
// ("target"). Logs of several runs over the same files are fed one after the other. A last line
// without its line end was cut by the kill and is ignored.
class ChildLog {
public:
    // Adds one run's whole output. Returns the number of acknowledged writes in it.
    int feed(const QByteArray &output);

    // Whether a subject may hold actual (nullopt: it does not exist): the value of its last
    // acknowledged write, or of the write started after it. A subject never acknowledged may also
    // still hold initial. Returns an empty text when it may, else what is wrong.
    QString check(const QString &subject, const std::optional<QString> &actual,
                  const std::optional<QString> &initial = std::nullopt) const;

    // Subjects whose name begins with prefix, e.g. "picture:".
    QStringList subjects(const QString &prefix = QString()) const;
    // The value of the last acknowledged write of a subject.
    std::optional<QString> acknowledged(const QString &subject) const;

    int acknowledgedWrites() const { return m_acknowledged; }
    int readyCount() const { return m_ready; }

private:
    struct Subject {
        std::optional<QString> ok;      // the last acknowledged value
        // The writes started after it: a run killed after one of them was done but before it was
        // acknowledged leaves its outcome to the next run, which may start another.
        QStringList pending;
    };
    QMap<QString, Subject> m_subjects;
    int m_acknowledged = 0;
    int m_ready = 0;
};

} // namespace tessaly::test
