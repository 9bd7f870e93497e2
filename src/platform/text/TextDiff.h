#pragma once

#include <QString>

#include <vector>

namespace tessaly::text {

// What became of a piece of text from one version to the next.
struct DiffPart {
    enum class Kind { Same, Added, Removed };
    Kind kind = Kind::Same;
    QString text;

    bool operator==(const DiffPart &other) const = default;
};

// The shortest set of insertions and deletions that turns before into after, in reading order,
// neighbouring parts of one kind joined; where a piece was replaced its removal comes first.
// Words of Latin letters and digits change as a whole; every other character (a Chinese
// character, a punctuation mark, a space) on its own. Very different long texts (more than a few
// thousand pieces changed) are given as the one removed and the other added.
std::vector<DiffPart> diffText(const QString &before, const QString &after);

} // namespace tessaly::text
