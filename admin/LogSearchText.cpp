/*
 * Holds complete log lines as pieces of consecutive lines, joined by paragraph separators, and
 * searches them piece by piece with LogSearch::run, shifting each match by its piece's first line.
 * Every piece gets only the time left of one shared limit.
 */
#include "admin/LogSearchText.h"

#include <QElapsedTimer>

void LogSearchText::append(qint64 line, QStringView text)
{
    // A gap in line numbers or a full last piece starts a new piece, so each piece's lines stay
    // consecutive. The size is checked before adding, so a piece may pass PIECE_CHARS by one line.
    if (pieces_.empty() || line != end_line() || pieces_.back().text.size() >= PIECE_CHARS) {
        pieces_.push_back(Piece{line, 1, text.toString()});
        return;
    }
    Piece &last = pieces_.back();
    last.text += QChar::ParagraphSeparator;
    last.text += text;
    ++last.lines;
}

void LogSearchText::drop_before(qint64 line)
{
    while (!pieces_.empty() && pieces_.front().first_line + pieces_.front().lines <= line)
        pieces_.pop_front();
}

LogSearchText::Result LogSearchText::search(const Pieces &pieces, const LogQuery &query, const std::atomic_bool &cancel, int time_limit_ms)
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    for (const Piece &piece : pieces) {
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        const int left_ms = time_limit_ms - static_cast<int>(clock.elapsed());
        if (left_ms <= 0) {
            result.out_of_time = true;
            break;
        }
        const LogSearch::Result found = LogSearch::run(piece.text, QChar::ParagraphSeparator, query, cancel, left_ms);
        for (const int line : found.lines)
            result.lines.push_back(piece.first_line + line);
        result.matches += found.matches;
        result.gave_up += found.gave_up;
        result.cancelled = found.cancelled;
        result.out_of_time = found.out_of_time;
        if (found.cancelled || found.out_of_time)
            break;
    }
    return result;
}
