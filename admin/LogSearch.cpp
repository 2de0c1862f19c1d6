#include "admin/LogSearch.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

std::vector<qsizetype> line_starts(const QString &text, QChar separator)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, at + 1))
        starts.push_back(at + 1);
    return starts;
}

class Scan {
public:
    Scan(const QString &text, QChar separator, const std::atomic_bool &cancel, int time_limit_ms)
        : text_(text), starts_(line_starts(text, separator)), cancel_(cancel), time_limit_ms_(time_limit_ms)
    {
        clock_.start();
        result_.line_count = static_cast<int>(starts_.size());
    }

    int line_count() const { return result_.line_count; }
    qsizetype start(int line) const { return starts_[line]; }
    qsizetype end(int line) const
    {
        return line + 1 < line_count() ? starts_[line + 1] - 1 : text_.size();
    }
    int line_of(qsizetype position, int from_line) const
    {
        const auto it = std::upper_bound(starts_.begin() + from_line, starts_.end(), position);
        return static_cast<int>(it - starts_.begin()) - 1;
    }
    QStringView line(int line) const { return QStringView(text_).mid(start(line), end(line) - start(line)); }

    void add_match(int line)
    {
        ++result_.matches;
        if (result_.lines.empty() || result_.lines.back() != line)
            result_.lines.push_back(line);
    }
    void gave_up() { ++result_.gave_up; }

    // Whether to stop: asked to, or out of time.
    bool stop()
    {
        if (cancel_.load(std::memory_order_relaxed)) {
            result_.cancelled = true;
            return true;
        }
        if (clock_.elapsed() > time_limit_ms_) {
            result_.out_of_time = true;
            return true;
        }
        return false;
    }

    LogSearch::Result take() { return std::move(result_); }

private:
    const QString &text_;
    const std::vector<qsizetype> starts_;
    const std::atomic_bool &cancel_;
    const int time_limit_ms_;
    QElapsedTimer clock_;
    LogSearch::Result result_;
};

// Counts the matches of one line by itself, from `from` on.
void one_line(Scan &scan, int line, const LogQuery &query, qsizetype from = 0)
{
    const QStringView text = scan.line(line);
    qsizetype start = 0;
    qsizetype length = 0;
    while (from <= text.size()) {
        const LogQuery::Found found = query.find(text, from, &start, &length);
        if (found == LogQuery::Found::GaveUp) {
            scan.gave_up();
            return;
        }
        if (found == LogQuery::Found::None)
            return;
        scan.add_match(line);
        from = start + std::max<qsizetype>(length, 1);
    }
}

void expression(Scan &scan, const QString &text, const LogQuery &query)
{
    // One pass over the whole text: the engine skips quickly to where a match can start. A
    // match that spans lines is no match of either: its first line is looked at by itself.
    // Once the expression gives up on a line, the lines are looked at one by one, each with
    // its own bound, so that one such line does not cost again in every later call.
    const LogExpression &re = query.expression();
    int line = 0;
    qsizetype from = 0;
    int checked = 0;
    while (!query.line_by_line() && line < scan.line_count()) {
        if (++checked % 256 == 0 && scan.stop())
            return;
        qsizetype start = 0;
        qsizetype end = 0;
        const LogExpression::Result result = re.match(text, from, &start, &end, true);
        if (result == LogExpression::Result::None) {
            line = scan.line_count();
            break;
        }
        if (result == LogExpression::Result::GaveUp) {
            // The rest of the line where this call started, then line by line.
            line = scan.line_of(from, line);
            one_line(scan, line, query, from - scan.start(line));
            ++line;
            break;
        }
        line = scan.line_of(start, line);
        if (end > scan.end(line)) {
            one_line(scan, line, query);
            ++line;
            if (line < scan.line_count())
                from = scan.start(line);
            continue;
        }
        scan.add_match(line);
        from = end > start ? end : start + 1;
        if (from > scan.end(line) && ++line < scan.line_count())
            from = scan.start(line);
    }
    for (; line < scan.line_count(); ++line) {
        if (line % 256 == 0 && scan.stop())
            return;
        one_line(scan, line, query);
    }
}

// Replaces halves of surrogate pairs that stand alone, which the expression engine must not see.
void make_valid(QString &text)
{
    // Log text hardly ever holds a surrogate at all: one pass without branches tells.
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const int size = text.size();
    unsigned any = 0;
    for (int i = 0; i < size; ++i)
        any |= (units[i] & 0xf800u) == 0xd800u;
    if (!any)
        return;
    const QChar *chars = text.constData();
    for (int i = 0; i < size; ++i) {
        if (!chars[i].isSurrogate())
            continue;
        if (chars[i].isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
        chars = text.constData();
    }
}

}  // namespace

LogSearch::Result LogSearch::run(const QString &text, QChar separator, const LogQuery &query, const std::atomic_bool &cancel,
                                 int time_limit_ms)
{
    if (query.empty() || !query.valid()) {
        Result result;
        result.line_count = static_cast<int>(text.count(separator)) + 1;
        return result;
    }
    // The expression knows every line break, the separator included (LogExpression); the text
    // is copied only where it holds halves of surrogate pairs.
    QString lines = text;
    make_valid(lines);
    Scan scan(lines, separator, cancel, time_limit_ms);
    expression(scan, lines, query);
    return scan.take();
}
