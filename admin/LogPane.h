// One pane of the log viewer. Shows log text as the log holds it, whatever the blocks it
// arrives in: a line cut at the edge of a block is continued by the next block, and the log's
// own line feeds (blank lines included) make the lines. Keeps a bounded part of the log, by
// lines and by characters, so that a log followed for days, or one without line feeds, does
// not fill the memory.
#pragma once

#include <QString>

class QPlainTextEdit;

class LogPane final {
public:
    // Lines kept; older lines are dropped. A larger document also grows its internal tables
    // in steps that hold the window for longer.
    static constexpr int MAX_LINES = 100000;
    // Characters kept, for logs of long lines. Beyond it the oldest lines go down to
    // KEPT_CHARACTERS at once: each removal costs the view a new layout of what it shows.
    static constexpr int MAX_CHARACTERS = 4 * 1000 * 1000;
    static constexpr int KEPT_CHARACTERS = MAX_CHARACTERS / 4 * 3;
    // A line longer than this continues on the next line: laying out a line costs time in its
    // length at every change, and a log without line feeds would otherwise be a single line.
    static constexpr int MAX_LINE_LENGTH = 32768;

    explicit LogPane(QPlainTextEdit *view);

    // Appends log text: it continues the last line unless that line has ended.
    void append(const QString &text);
    // Replaces the content by a message of this program; log text goes on below it.
    void show_message(const QString &text);
    void clear();

private:
    void drop_oldest();

    QPlainTextEdit *view_;
    // The last line shown has not ended yet: the next text continues it.
    bool line_open_ = false;
};
