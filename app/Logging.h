// The program's one log message handler: every Qt logging category ends here and is
// written to standard output and, optionally, appended to a log file.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace logging {

// Log levels, numbered like the usual syslog-style scale so that comparisons read naturally.
enum Level { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

// Name of the logging category prefix of the SSH client library's own records.
inline constexpr char SSH_LIBRARY_LOGGER[] = "libssh";

Level level_of(QtMsgType type);
const char *level_name(Level level);
Level level_for_verbosity(int verbose);

// One formatted line without the trailing newline, e.g.
// "2026-12-16 08:00:00 [WARNING ] message" or, with the name, "... [DEBUG   ] proginit message".
QString format_record(const QString &asctime, Level level, const QString &name, const QString &message,
                      bool with_name);

// Drops the records of the SSH client library's loggers.
struct FilterDebug {
    bool pass(const char *category) const;
};

// Where records go; owns its FILE when it opened one.
class Sink {
public:
    Sink(FILE *stream, bool owned) : stream_(stream), owned_(owned) {}
    ~Sink();
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    void write(const QByteArray &line);
    std::unique_ptr<FilterDebug> filter;

private:
    FILE *stream_;
    bool owned_;
};

struct Config {
    int verbose = 0;
    QString logfile;  // empty: standard output only
};

// Replaces every sink and the level: records go to `console` (standard output unless a test
// captures them) and to the log file. Throws std::runtime_error when the log file cannot be opened.
void configure(const Config &config, FILE *console = stdout);
// Removes and closes every sink; records are dropped until the next configure().
void shutdown();
// Writes the counts of repeated records still held back (at the end of the program).
void flush_repeats();

}  // namespace logging
