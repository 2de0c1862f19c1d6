// Log lines as the viewer reads them, from arbitrary bytes:
// - cleaned of escape sequences in pieces, no escape character, NUL or carriage return may be
//   left, and no more than a bounded sequence held back;
// - every line gets a severity and maybe a time stamp; a stamp read back from its text is the
//   same time, and never longer than its line;
// - the first line, as a plain text and as a regular expression, searched in the other lines
//   over the whole text agrees with a search of each line by itself.
// None of it may crash.
#include "admin/LogQuery.h"
#include "admin/LogSearch.h"
#include "admin/LogSeverity.h"
#include "admin/LogTextCleaner.h"
#include "admin/LogTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check_clean(int piece, const QString &text)
{
    LogTextCleaner cleaner;
    QString out;
    for (int at = 0; at < text.size(); at += piece) {
        out += cleaner.clean(text.mid(at, piece));
        if (cleaner.pending() > LogTextCleaner::MAX_SEQUENCE + piece)
            std::abort();
    }
    for (const QChar c : out)
        if (c.unicode() == 0x1b || c.unicode() == 0x9b || c.unicode() == 0 || c.unicode() == '\r')
            std::abort();
}

void check_lines(const QStringList &lines)
{
    LogSeverity::Line previous;
    for (const QString &line : lines) {
        previous = LogSeverity::classify(line, previous);
        if (LogSeverity::Line::unpack(previous.packed()) != previous)
            std::abort();
        const qint64 stamp = LogTime::of_line(line);
        const qsizetype length = LogTime::stamp_length(line);
        if ((stamp == LogTime::NONE) != (length == 0) || length > line.size())
            std::abort();
        if (stamp != LogTime::NONE && LogTime::of_line(LogTime::to_text(stamp)) != stamp)
            std::abort();
        LogTime::resolve(LogTime::parse_wanted(line), stamp);
    }
}

void check_search(const QStringList &lines, bool regex, bool match_case)
{
    if (lines.size() < 2 || lines.first().isEmpty())
        return;
    const LogQuery query({lines.first(), regex, match_case});
    if (!query.valid())
        return;
    const QStringList rest = lines.mid(1);
    const std::atomic_bool cancel{false};
    const LogSearch::Result result = LogSearch::run(rest.join(QChar::ParagraphSeparator), QChar::ParagraphSeparator, query, cancel);
    if (result.line_count != rest.size())
        std::abort();
    if (result.gave_up > 0 || result.out_of_time)
        return;  // those lines are not decided either way
    size_t next = 0;
    for (int i = 0; i < rest.size(); ++i) {
        const bool found = next < result.lines.size() && result.lines[next] == i;
        if (found)
            ++next;
        bool gave_up = false;
        if (query.matches(rest[i], &gave_up) != found && !gave_up)
            std::abort();
    }
    if (next != result.lines.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // The first byte chooses the piece size (1 to 32) and the search's options.
    const int piece = data[0] % 32 + 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    check_clean(piece, text);
    LogTextCleaner cleaner;
    const QStringList lines = cleaner.clean(text).split(QLatin1Char('\n'));
    check_lines(lines);
    check_search(lines, data[0] & 0x40, data[0] & 0x80);
    return 0;
}
