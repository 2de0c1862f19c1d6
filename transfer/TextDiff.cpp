/*
 * Builds a unified line diff of two byte texts. Both are split into lines that keep their line
 * feeds, and an edit script of Same, Removed and Added steps is made by trimming the common head
 * and tail and running Myers' search on the middle over integer line ids. The script is then cut
 * into hunks that carry `context` unchanged lines around the changes. Each step's line indexes
 * into `before` or `after` by its op, so the script must be read against the same split lines it
 * was made from.
 */
#include "transfer/TextDiff.h"

#include <QCoreApplication>
#include <QHash>
#include <QVector>

#include <algorithm>
#include <vector>

namespace TextDiff {
namespace {

enum class Op { Same, Removed, Added };
struct Step {
    Op op;
    int line;  // into `before` for Same and Removed, into `after` for Added
};

// Lines with their line feed, so that a last line without one differs from the same line with it.
QVector<QByteArray> split_lines(const QByteArray &text)
{
    QVector<QByteArray> lines;
    int start = 0;
    while (start < text.size()) {
        const int end = text.indexOf('\n', start);
        const int stop = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, stop - start));
        start = stop;
    }
    return lines;
}

// Myers' shortest edit script over line numbers (equal lines share a number); empty result
// with `ok` false when more than MAX_EDIT_DISTANCE edits would be needed.
std::vector<Step> shortest_edit(const std::vector<int> &a, const std::vector<int> &b, int a0, int b0, bool &ok)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int max = std::min(n + m, MAX_EDIT_DISTANCE);
    // V holds the furthest x reached on each diagonal k = x - y; off shifts k so that k - 1 and k
    // + 1 stay in range for k from -max to max, hence 2 * max + 3 slots.
    std::vector<int> v(2 * static_cast<size_t>(max) + 3, 0);
    const int off = max + 1;
    std::vector<std::vector<int>> trace;  // V after each round d, over k = -d..d
    int found = -1;
    for (int d = 0; d <= max && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            // Take the path from diagonal k + 1 (a step down, one line of `b` added) when it
            // reached further, else from k - 1 (a step right, one line of `a` removed); the ends
            // -d and d have only one neighbour.
            int x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[off + k] = x;
            if (x >= n && y >= m)
                found = d;
        }
        // Only k = -d..d of this round is kept; the walk back reads round d - 1 through at(k),
        // which maps k to k + d - 1.
        trace.emplace_back(v.begin() + off - d, v.begin() + off + d + 1);
    }
    ok = found >= 0;
    std::vector<Step> steps;
    if (!ok)
        return steps;
    int x = n;
    int y = m;
    // Walk back from (n, m): each round gives its snake of Same steps in reverse and then the one
    // edit that led onto it, so the steps come out last-first and are reversed at the end.
    for (int d = found; d > 0; --d) {
        const std::vector<int> &prev = trace[static_cast<size_t>(d - 1)];
        const auto at = [&](int k) { return prev[static_cast<size_t>(k + d - 1)]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int prev_k = down ? k + 1 : k - 1;
        const int prev_x = at(prev_k);
        const int prev_y = prev_x - prev_k;
        while (x > prev_x && y > prev_y) {
            --x;
            --y;
            steps.push_back({Op::Same, a0 + x});
        }
        if (down)
            steps.push_back({Op::Added, b0 + prev_y});
        else
            steps.push_back({Op::Removed, a0 + prev_x});
        x = prev_x;
        y = prev_y;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        steps.push_back({Op::Same, a0 + x});
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

std::vector<Step> edit_script(const QVector<QByteArray> &before, const QVector<QByteArray> &after)
{
    // Common lines at both ends need no search.
    int head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    int tail = 0;
    // The tail stops at size - head so it never reuses a line counted in the head: with before
    // "x\n" and after "x\nx\n", head is 1 and tail stays 0.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;

    QHash<QByteArray, int> ids;
    const auto numbers = [&](const QVector<QByteArray> &lines) {
        std::vector<int> out;
        out.reserve(static_cast<size_t>(lines.size() - head - tail));
        for (int i = head; i < lines.size() - tail; ++i)
            out.push_back(ids.insert(lines[i], ids.value(lines[i], ids.size())).value());
        return out;
    };
    const std::vector<int> a = numbers(before);
    const std::vector<int> b = numbers(after);

    std::vector<Step> steps;
    for (int i = 0; i < head; ++i)
        steps.push_back({Op::Same, i});
    bool ok = false;
    std::vector<Step> middle = shortest_edit(a, b, head, head, ok);
    if (!ok) {
        middle.clear();
        for (int i = 0; i < static_cast<int>(a.size()); ++i)
            middle.push_back({Op::Removed, head + i});
        for (int i = 0; i < static_cast<int>(b.size()); ++i)
            middle.push_back({Op::Added, head + i});
    }
    steps.insert(steps.end(), middle.begin(), middle.end());
    for (int i = before.size() - tail; i < before.size(); ++i)
        steps.push_back({Op::Same, i});
    return steps;
}

void append_line(QString &out, QChar mark, const QByteArray &line)
{
    out += mark;
    // The line feed is cut before decoding and written back, so a last line without one is
    // followed by a marker line.
    if (line.endsWith('\n')) {
        out += QString::fromUtf8(line.constData(), line.size() - 1);
        out += QLatin1Char('\n');
    } else {
        out += QString::fromUtf8(line);
        out += QLatin1Char('\n');
        out += QCoreApplication::translate("TextDiff", "\\ No line feed at the end of the file");
        out += QLatin1Char('\n');
    }
}

// "start,count" of a hunk as unified diffs write it: a hunk without lines on a side names the
// line before it.
QString range(int first, int count)
{
    // A hunk that begins after 4 lines and holds 3 of them reads "5,3"; one that holds none reads
    // "4,0".
    return QStringLiteral("%1,%2").arg(count == 0 ? first : first + 1).arg(count);
}

}  // namespace

QString unified(const QByteArray &before_text, const QByteArray &after_text, int context)
{
    if (before_text == after_text)
        return {};
    const QVector<QByteArray> before = split_lines(before_text);
    const QVector<QByteArray> after = split_lines(after_text);
    const std::vector<Step> steps = edit_script(before, after);

    // Line numbers on each side where every step starts.
    const int count = static_cast<int>(steps.size());
    // a_at[i] and b_at[i] count the lines of each side used by the steps before i; for the steps
    // Same, Removed, Added, a_at is 0,1,2,2 and b_at is 0,1,1,2.
    std::vector<int> a_at(static_cast<size_t>(count) + 1), b_at(static_cast<size_t>(count) + 1);
    for (int i = 0, a = 0, b = 0; i <= count; ++i) {
        a_at[static_cast<size_t>(i)] = a;
        b_at[static_cast<size_t>(i)] = b;
        if (i == count)
            break;
        if (steps[static_cast<size_t>(i)].op != Op::Added)
            ++a;
        if (steps[static_cast<size_t>(i)].op != Op::Removed)
            ++b;
    }

    QString out;
    int i = 0;
    while (i < count) {
        if (steps[static_cast<size_t>(i)].op == Op::Same) {
            ++i;
            continue;
        }
        // A hunk: from `context` lines before this change to `context` lines after the last
        // change that lies no further than 2 * context unchanged lines from the one before.
        const int start = std::max(0, i - context);
        int end = i;
        int same_run = 0;
        // With context 3, a change followed by six unchanged lines and another change stays one
        // hunk; a seventh unchanged line ends the search, and end stays after the last change.
        for (int j = i; j < count; ++j) {
            if (steps[static_cast<size_t>(j)].op == Op::Same) {
                if (++same_run > 2 * context)
                    break;
            } else {
                same_run = 0;
                end = j + 1;
            }
        }
        const int stop = std::min(count, end + context);
        const int a_count = a_at[static_cast<size_t>(stop)] - a_at[static_cast<size_t>(start)];
        const int b_count = b_at[static_cast<size_t>(stop)] - b_at[static_cast<size_t>(start)];
        out += QStringLiteral("@@ -%1 +%2 @@\n")
                   .arg(range(a_at[static_cast<size_t>(start)], a_count), range(b_at[static_cast<size_t>(start)], b_count));
        for (int j = start; j < stop; ++j) {
            const Step &step = steps[static_cast<size_t>(j)];
            switch (step.op) {
            case Op::Same: append_line(out, QLatin1Char(' '), before[step.line]); break;
            case Op::Removed: append_line(out, QLatin1Char('-'), before[step.line]); break;
            case Op::Added: append_line(out, QLatin1Char('+'), after[step.line]); break;
            }
        }
        i = stop;
    }
    return out;
}

}  // namespace TextDiff
