// The complete lines of a log pane as a search on the worker thread reads them: copies taken
// on the GUI thread, in pieces of consecutive lines, each numbered as the pane numbers its
// lines. A line once complete does not change, so a piece is copied once and serves every
// later search; only the lines that arrived since are copied again, and that copy can be
// spread over many turns of the event loop. A search holds the pieces it reads (QString
// shares them): adding lines to the last piece while it runs copies at most that piece.
#pragma once

#include "admin/LogQuery.h"
#include "admin/LogSearch.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <deque>
#include <vector>

class LogSearchText final {
public:
    // A piece takes lines up to about this many characters (2 MB).
    static constexpr qsizetype PIECE_CHARS = 1 << 20;

    struct Piece {
        qint64 first_line = 0;
        int lines = 0;
        QString text;  // the lines, each ended by a paragraph separator but the last
    };
    using Pieces = std::deque<Piece>;

    // The line after the last one held: where copying goes on.
    qint64 end_line() const { return pieces_.empty() ? 0 : pieces_.back().first_line + pieces_.back().lines; }
    // Adds a line at or after `end_line()`; past it, the lines between are missing.
    void append(qint64 line, QStringView text);
    // Forgets the pieces that hold only lines before `line` (the pane dropped them).
    void drop_before(qint64 line);
    void clear() { pieces_.clear(); }
    const Pieces &pieces() const { return pieces_; }

    struct Result {
        std::vector<qint64> lines;  // the lines holding a match, ascending
        qint64 matches = 0;
        int gave_up = 0;
        bool out_of_time = false;
        bool cancelled = false;
    };
    // Searches the pieces one after the other, within one time limit.
    static Result search(const Pieces &pieces, const LogQuery &query, const std::atomic_bool &cancel,
                         int time_limit_ms = LogSearch::TIME_LIMIT_MS);

private:
    Pieces pieces_;
};
