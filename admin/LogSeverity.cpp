#include "admin/LogSeverity.h"

#include "admin/LogTime.h"

namespace {

// Records name their level near their start; further on, a level word is message text
// ("no ERROR found") and says nothing.
constexpr qsizetype HEAD = 80;

bool is_upper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool is_space(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The upper-case word starting at `at`, or an empty view.
QStringView word_at(QStringView line, qsizetype at)
{
    qsizetype end = at;
    while (end < line.size() && end - at < 9 && is_upper(line[end]))
        ++end;
    return line.mid(at, end - at);
}

// "[LEVEL]" or "[LEVEL   ]" anywhere in the head.
Severity bracketed(QStringView head)
{
    for (qsizetype open = head.indexOf(QLatin1Char('[')); open >= 0; open = head.indexOf(QLatin1Char('['), open + 1)) {
        const QStringView word = word_at(head, open + 1);
        qsizetype after = open + 1 + word.size();
        while (after < head.size() && is_space(head[after]))
            ++after;
        if (!word.isEmpty() && after < head.size() && head[after] == QLatin1Char(']')) {
            const Severity severity = LogSeverity::from_word(word);
            if (severity != Severity::None)
                return severity;
        }
    }
    return Severity::None;
}

// "LEVEL:" or "LEVEL " at `at` (the line's start, or just behind its time stamp).
Severity leading(QStringView line, qsizetype at)
{
    const QStringView word = word_at(line, at);
    const qsizetype after = at + word.size();
    if (word.isEmpty() || after >= line.size())
        return Severity::None;
    const QChar next = line[after];
    if (next != QLatin1Char(':') && !is_space(next))
        return Severity::None;
    return LogSeverity::from_word(word);
}

// " - LEVEL - " in the head (the "name - LEVEL - message" style).
Severity dashed(QStringView head)
{
    for (qsizetype dash = head.indexOf(QLatin1String(" - ")); dash >= 0; dash = head.indexOf(QLatin1String(" - "), dash + 1)) {
        const QStringView word = word_at(head, dash + 3);
        if (!word.isEmpty() && head.mid(dash + 3 + word.size()).startsWith(QLatin1String(" - "))) {
            const Severity severity = LogSeverity::from_word(word);
            if (severity != Severity::None)
                return severity;
        }
    }
    return Severity::None;
}

bool starts_traceback(QStringView line)
{
    return line.startsWith(QLatin1String("Traceback (most recent call last):"));
}

// The sentences between the tracebacks of chained exceptions.
bool chains_traceback(QStringView line)
{
    return line.startsWith(QLatin1String("During handling of the above exception, another exception occurred:")) ||
           line.startsWith(QLatin1String("The above exception was the direct cause of the following exception:"));
}

}  // namespace

int LogSeverity::Line::packed() const
{
    return static_cast<int>(severity) | (continuation ? 0x10 : 0) | (in_traceback ? 0x20 : 0);
}

LogSeverity::Line LogSeverity::Line::unpack(int state)
{
    if (state < 0)
        return {};
    Line line;
    const int severity = state & 0x0f;
    line.severity = severity < SEVERITIES ? static_cast<Severity>(severity) : Severity::None;
    line.continuation = state & 0x10;
    line.in_traceback = state & 0x20;
    return line;
}

Severity LogSeverity::from_word(QStringView word)
{
    if (word == QLatin1String("DEBUG") || word == QLatin1String("TRACE"))
        return Severity::Debug;
    if (word == QLatin1String("INFO") || word == QLatin1String("NOTICE"))
        return Severity::Info;
    if (word == QLatin1String("WARNING") || word == QLatin1String("WARN"))
        return Severity::Warning;
    if (word == QLatin1String("ERROR") || word == QLatin1String("EXCEPTION"))
        return Severity::Error;
    if (word == QLatin1String("CRITICAL") || word == QLatin1String("FATAL"))
        return Severity::Critical;
    return Severity::None;
}

LogSeverity::Line LogSeverity::classify(QStringView line, const Line &previous)
{
    Line result;
    if (previous.in_traceback) {
        // Indented lines (frames and their code) and the chaining sentences continue it; the
        // first line at the margin is the exception, which ends it.
        if (line.isEmpty() || is_space(line[0]) || starts_traceback(line) || chains_traceback(line)) {
            result.severity = previous.severity;
            result.continuation = true;
            result.in_traceback = true;
            return result;
        }
        result.severity = previous.severity;
        result.continuation = true;
        return result;
    }
    if (line.isEmpty() && previous.continuation && previous.severity >= Severity::Error) {
        // The blank line between chained tracebacks.
        result.severity = previous.severity;
        result.continuation = true;
        return result;
    }
    if (starts_traceback(line) || chains_traceback(line)) {
        // A traceback right below an error record (a logged exception), or chained to the one
        // before, belongs to it.
        const bool below_error = previous.severity >= Severity::Error;
        result.severity = below_error ? previous.severity : Severity::Error;
        result.continuation = below_error;
        result.in_traceback = true;
        return result;
    }

    const QStringView head = line.left(HEAD);
    result.severity = bracketed(head);
    if (result.severity == Severity::None)
        result.severity = leading(line, 0);
    if (result.severity == Severity::None) {
        const qsizetype stamp = LogTime::stamp_length(line);
        if (stamp > 0) {
            qsizetype at = stamp;
            while (at < line.size() && is_space(line[at]))
                ++at;
            result.severity = leading(line, at);
        }
    }
    if (result.severity == Severity::None)
        result.severity = dashed(head);
    return result;
}
