/*
 * Builds a query from the user's options and matches it against one line. The constructor compiles
 * plain text as a literal and a pattern as a regular expression, keeps an error message when
 * compilation fails, and flags patterns with look-arounds, subject anchors or verbs for
 * line-by-line matching. An empty or invalid query finds nothing.
 */
#include "admin/LogQuery.h"

LogQuery::LogQuery(const Options &options) : options_(options)
{
    // An empty pattern compiles nothing and leaves the error empty, so the query counts as valid
    // yet never matches.
    if (options.pattern.isEmpty())
        return;
    if (!options.regex) {
        expression_ = LogExpression(options.pattern, options.match_case, LogExpression::Syntax::Literal);
        if (!expression_.valid())
            error_ = expression_.error();  // a text longer than the engine takes
        return;
    }
    expression_ = LogExpression(options.pattern, options.match_case);
    // Look-arounds, anchors of the subject and verbs. What merely looks like one (an escaped
    // backslash before an "A") only costs speed.
    static const char *const beyond_match[] = {"(?<", "(?=", "(?!", "(*", "\\A", "\\z", "\\Z", "\\G"};
    for (const char *construct : beyond_match)
        line_by_line_ = line_by_line_ || options.pattern.contains(QLatin1String(construct));
    if (!expression_.valid())
        error_ = tr("Invalid regular expression at character %1: %2").arg(expression_.error_offset() + 1).arg(expression_.error());
}

LogQuery::Found LogQuery::find(QStringView line, qsizetype from, qsizetype *start, qsizetype *length) const
{
    if (empty() || !valid())
        return Found::None;
    qsizetype end = 0;
    switch (expression_.match(line, from, start, &end)) {
    case LogExpression::Result::Match:
        *length = end - *start;
        return Found::Match;
    case LogExpression::Result::None:
        return Found::None;
    case LogExpression::Result::GaveUp:
        break;
    }
    return Found::GaveUp;
}

bool LogQuery::matches(QStringView line, bool *gave_up) const
{
    qsizetype start = 0;
    qsizetype length = 0;
    const Found found = find(line, 0, &start, &length);
    // Only the first match from position 0 is sought; a null `gave_up` merely hides why the result
    // is false.
    if (gave_up)
        *gave_up = found == Found::GaveUp;
    return found == Found::Match;
}
