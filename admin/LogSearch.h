// Searches the lines of a log pane for a query, off the GUI thread: which lines match, and how
// many matches there are. The lines come as one text (a copy that the caller took on its
// thread), so that a literal is found by one scan of the whole text and not line by line.
#pragma once

#include "admin/LogQuery.h"

#include <QString>

#include <atomic>
#include <vector>

class LogSearch final {
public:
    // Longest search: a regular expression that gives up on line after line ends here.
    static constexpr int TIME_LIMIT_MS = 10000;

    struct Result {
        std::vector<int> lines;  // the lines holding a match, ascending, counted from 0
        int line_count = 0;      // lines searched
        qint64 matches = 0;
        int gave_up = 0;         // lines the expression gave up on (counted as not matching)
        bool out_of_time = false;
        bool cancelled = false;
    };

    // `text` holds the lines, each ended by `separator` but the last. `cancel` is read between
    // lines; once set, the search ends with `cancelled`.
    static Result run(const QString &text, QChar separator, const LogQuery &query, const std::atomic_bool &cancel,
                      int time_limit_ms = TIME_LIMIT_MS);
};
