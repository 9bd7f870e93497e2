#include "platform/text/TextDiff.h"

#include <QStringView>

#include <algorithm>

namespace tessaly::text {

namespace {

bool isWordCharacter(QChar c)
{
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_');
}

// The text cut into the pieces that change as a whole.
std::vector<QStringView> pieces(const QString &text)
{
    std::vector<QStringView> result;
    const QStringView all(text);
    qsizetype i = 0;
    while (i < all.size()) {
        qsizetype end = i + 1;
        if (isWordCharacter(all[i])) {
            while (end < all.size() && isWordCharacter(all[end]))
                ++end;
        } else if (all[i].isHighSurrogate() && end < all.size() && all[end].isLowSurrogate()) {
            ++end;
        }
        result.push_back(all.mid(i, end - i));
        i = end;
    }
    return result;
}

void append(std::vector<DiffPart> &parts, DiffPart::Kind kind, QStringView text)
{
    if (text.isEmpty())
        return;
    if (!parts.empty() && parts.back().kind == kind)
        parts.back().text += text;
    else
        parts.push_back({kind, text.toString()});
}

// Beyond this many edits the trace grows too large to be worth it (it holds about the square of
// the edits).
constexpr int kMostEdits = 2000;

// Myers' greedy shortest-edit search over a and b, keeping each round's furthest points so the
// path can be walked back. Empty when the texts differ by more than kMostEdits.
bool shortestEdit(const std::vector<QStringView> &a, const std::vector<QStringView> &b, std::vector<DiffPart> &out)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int most = std::min(n + m, kMostEdits);
    const int offset = most + 1;
    std::vector<int> v(static_cast<size_t>(2 * most + 3), 0);
    // Round d's start: the furthest points of diagonals -d..d, as the round before left them.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= most && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && v[static_cast<size_t>(offset + k - 1)] < v[static_cast<size_t>(offset + k + 1)]))
                x = v[static_cast<size_t>(offset + k + 1)];
            else
                x = v[static_cast<size_t>(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) {
                ++x;
                ++y;
            }
            v[static_cast<size_t>(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return false;

    // Walked back from the end, the steps come out last first.
    std::vector<std::pair<DiffPart::Kind, QStringView>> steps;
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &before = trace[static_cast<size_t>(d)];
        const int k = x - y;
        const auto at = [&before, d](int diagonal) { return before[static_cast<size_t>(diagonal + d)]; };
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            --x;
            --y;
            steps.emplace_back(DiffPart::Kind::Same, a[static_cast<size_t>(x)]);
        }
        if (down)
            steps.emplace_back(DiffPart::Kind::Added, b[static_cast<size_t>(--y)]);
        else
            steps.emplace_back(DiffPart::Kind::Removed, a[static_cast<size_t>(--x)]);
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        steps.emplace_back(DiffPart::Kind::Same, a[static_cast<size_t>(x)]);
    }
    // Within a run of changes the removals read before the additions.
    std::vector<DiffPart> removed;
    std::vector<DiffPart> added;
    const auto flush = [&] {
        for (const DiffPart &p : removed)
            append(out, p.kind, p.text);
        for (const DiffPart &p : added)
            append(out, p.kind, p.text);
        removed.clear();
        added.clear();
    };
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        switch (it->first) {
        case DiffPart::Kind::Same:
            flush();
            append(out, DiffPart::Kind::Same, it->second);
            break;
        case DiffPart::Kind::Removed:
            append(removed, DiffPart::Kind::Removed, it->second);
            break;
        case DiffPart::Kind::Added:
            append(added, DiffPart::Kind::Added, it->second);
            break;
        }
    }
    flush();
    return true;
}

} // namespace

std::vector<DiffPart> diffText(const QString &before, const QString &after)
{
    const std::vector<QStringView> a = pieces(before);
    const std::vector<QStringView> b = pieces(after);
    // What both begin and end with is the same: most edits of a note touch one place.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;

    std::vector<DiffPart> parts;
    for (size_t i = 0; i < head; ++i)
        append(parts, DiffPart::Kind::Same, a[i]);
    const std::vector<QStringView> middleA(a.begin() + static_cast<std::ptrdiff_t>(head),
                                           a.end() - static_cast<std::ptrdiff_t>(tail));
    const std::vector<QStringView> middleB(b.begin() + static_cast<std::ptrdiff_t>(head),
                                           b.end() - static_cast<std::ptrdiff_t>(tail));
    std::vector<DiffPart> middle;
    if (!shortestEdit(middleA, middleB, middle)) {
        middle.clear();
        for (const QStringView piece : middleA)
            append(middle, DiffPart::Kind::Removed, piece);
        std::vector<DiffPart> added;
        for (const QStringView piece : middleB)
            append(added, DiffPart::Kind::Added, piece);
        middle.insert(middle.end(), added.begin(), added.end());
    }
    for (const DiffPart &part : middle)
        append(parts, part.kind, part.text);
    for (size_t i = a.size() - tail; i < a.size(); ++i)
        append(parts, DiffPart::Kind::Same, a[i]);
    return parts;
}

} // namespace tessaly::text
