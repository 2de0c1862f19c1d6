/*
 * Decides which IO rows pass a name filter and an optional "changed only" filter. set_text turns
 * the typed text into a trimmed substring or, after a leading slash, a case-insensitive regular
 * expression; note_change records times that accepts compares with the caller's now_ms.
 */
#include "watch/IoFilter.h"

#include <QCoreApplication>

void IoFilter::set_text(const QString &text)
{
    text_ = text;
    needle_.clear();
    error_.clear();
    use_expression_ = false;
    // Without a leading slash the text is a substring with blanks around it dropped, so "  pump "
    // finds "Pump1".
    if (!text.startsWith(QLatin1Char('/'))) {
        needle_ = text.trimmed();
        return;
    }
    // Names are matched as engineers type them: upper or lower case alike.
    expression_ = QRegularExpression(text.mid(1), QRegularExpression::CaseInsensitiveOption);
    if (expression_.isValid()) {
        // A lone "/" compiles to an empty pattern, which then narrows nothing, as an empty
        // substring does.
        use_expression_ = !expression_.pattern().isEmpty();
        return;
    }
    // The offset is zero-based, so 1 is added to count characters as the user does.
    error_ = QCoreApplication::translate("IoFilter", "Invalid regular expression at character %1: %2")
                 .arg(expression_.patternErrorOffset() + 1)
                 .arg(expression_.errorString());
}

bool IoFilter::is_active() const
{
    return changed_only_ || !needle_.isEmpty() || use_expression_;
}

bool IoFilter::name_matches(const QString &io_name) const
{
    if (use_expression_)
        return expression_.match(io_name).hasMatch();
    return needle_.isEmpty() || io_name.contains(needle_, Qt::CaseInsensitive);
}

bool IoFilter::accepts(const QString &io_name, qint64 now_ms) const
{
    if (!name_matches(io_name))
        return false;
    if (!changed_only_)
        return true;
    const auto it = changed_at_.constFind(io_name);
    // An IO never noted is hidden. With the 10000 ms window, a change at 5000 passes up to now_ms
    // 15000 and not at 15001.
    return it != changed_at_.constEnd() && now_ms - *it <= changed_window_ms_;
}
