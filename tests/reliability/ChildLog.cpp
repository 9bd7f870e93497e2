/*
 * Parses a child program's tab-separated event lines into one record per subject, then says
 * whether a value found in a subject after a kill is one the log allows. feed must get each run's
 * output in order: an ok clears the writes started before it, and later tries pile up as pending.
 * check, subjects and acknowledged only read the map that feed built.
 */
#include "ChildLog.h"

namespace tessaly::test {

int ChildLog::feed(const QByteArray &output)
{
    int acknowledged = 0;
    qsizetype start = 0;
    // Only lines that end in a newline are read: for a cut last line indexOf returns -1, which
    // ends the loop.
    for (qsizetype end; (end = output.indexOf('\n', start)) >= 0; start = end + 1) {
        const QList<QByteArray> fields = output.mid(start, end - start).split('\t');
        const QByteArray &verb = fields[0];
        if (verb == "ready") {
            ++m_ready;
            continue;
        }
        // Other verbs are skipped, and so are lines with a missing or extra tab, so a value that
        // holds a tab drops its whole line.
        if ((verb != "ok" && verb != "try") || fields.size() != 3)
            continue;
        Subject &subject = m_subjects[QString::fromUtf8(fields[1])];
        const QString value = QString::fromUtf8(fields[2]);
        if (verb == "try") {
            subject.pending.append(value);
        } else {
            subject.ok = value;
            subject.pending.clear();
            ++acknowledged;
        }
    }
    m_acknowledged += acknowledged;
    return acknowledged;
}

QString ChildLog::check(const QString &subject, const std::optional<QString> &actual,
                        const std::optional<QString> &initial) const
{
    const auto it = m_subjects.constFind(subject);
    if (it == m_subjects.cend())
        return {};
    const Subject &s = *it;
    // "*": a write whose outcome the writer could not name beforehand; any whole state will do.
    if (actual == s.ok || (actual && s.pending.contains(*actual)) || s.pending.contains(QStringLiteral("*"))
        || (!s.ok && actual == initial))
        return {};
    // Example: ok "A", pending {"B"} and actual "C" give "x holds C; acknowledged A, started B".
    // Values over 120 characters are cut to 120 plus "...".
    const auto shown = [](const std::optional<QString> &v) {
        return v ? (v->size() > 120 ? v->left(120) + QStringLiteral("...") : *v) : QStringLiteral("<none>");
    };
    return QStringLiteral("%1 holds %2; acknowledged %3, started %4")
        .arg(subject, shown(actual), shown(s.ok), s.pending.isEmpty() ? QStringLiteral("<none>") : s.pending.join(QStringLiteral(", ")));
}

QStringList ChildLog::subjects(const QString &prefix) const
{
    QStringList names;
    for (auto it = m_subjects.cbegin(); it != m_subjects.cend(); ++it) {
        if (it.key().startsWith(prefix))
            names.append(it.key());
    }
    return names;
}

std::optional<QString> ChildLog::acknowledged(const QString &subject) const
{
    const auto it = m_subjects.constFind(subject);
    return it == m_subjects.cend() ? std::nullopt : it->ok;
}

} // namespace tessaly::test
