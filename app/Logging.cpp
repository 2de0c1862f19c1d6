/*
 * Routes every Qt log record through one handler into a list of sinks, after passing it through
 * LogRepeats so that a run of identical records becomes one line and, later, a count. Everything
 * lives in one function-local State. configure() builds the sinks and calls install(), which
 * writes the counts still held to the old sinks, swaps in the new sinks and level, then installs
 * the message handler and the category filter. The handler and the flush calls take the state's
 * mutex before they touch the repeats or the sinks, and write_lines expects that lock to be held
 * already.
 */
#include "app/Logging.h"

#include "app/LogRepeats.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace logging {
namespace {

// qt_default_filter keeps the category filter that was in place before this one, so Qt's own
// categories can still be handed to it.
struct State {
    std::mutex lock;
    std::vector<std::unique_ptr<Sink>> sinks;
    LogRepeats repeats;
    Level level = WARNING;
    bool with_name = false;
    QLoggingCategory::CategoryFilter qt_default_filter = nullptr;
};

State &state()
{
    // Built on the first call, whichever of the functions makes it.
    static State s;
    return s;
}

QString category_display_name(const char *category)
{
    // Records made without a category of their own come from the root logger.
    if (!category || std::strcmp(category, "default") == 0)
        return QStringLiteral("root");
    return QString::fromUtf8(category);
}

// Writes lines to every sink that takes their category; the caller holds the state's lock.
void write_lines(State &s, const std::vector<LogRepeats::Line> &lines)
{
    // One timestamp for the whole batch, so a repeat count and the record that ended the run carry
    // the same time.
    const QString asctime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const LogRepeats::Line &record : lines) {
        // A null category from LogRepeats means the record had none: it is shown as root and
        // passes every sink's filter.
        const char *category = record.category.isNull() ? nullptr : record.category.constData();
        const QByteArray line = format_record(asctime, static_cast<Level>(record.level), category_display_name(category),
                                              record.message, s.with_name)
                                    .toUtf8()
                                + '\n';
        for (auto &sink : s.sinks)
            if (!sink->filter || sink->filter->pass(category))
                sink->write(line);
    }
}

void message_handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    const Level level = level_of(type);
    // Records below the level are dropped before the lock is taken, so disabled output costs no
    // locking.
    if (level < s.level)
        return;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    std::lock_guard guard(s.lock);
    write_lines(s, s.repeats.take(level, category, message, LogRepeats::Clock::now()));
}

// Switches the categories' debug and info output on and off by the configured level, so that
// disabled records cost nothing. Qt's own categories keep Qt's default rules.
void category_filter(QLoggingCategory *category)
{
    State &s = state();
    // Categories named qt.* go to the filter installed before this one; when none was captured,
    // their state is left as it is.
    if (std::strncmp(category->categoryName(), "qt.", 3) == 0) {
        if (s.qt_default_filter)
            s.qt_default_filter(category);
        return;
    }
    // Warnings and criticals stay on at every level. At verbosity 0 (WARNING), for example, only
    // debug and info are switched off.
    category->setEnabled(QtDebugMsg, s.level <= DEBUG);
    category->setEnabled(QtInfoMsg, s.level <= INFO);
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

void install(std::vector<std::unique_ptr<Sink>> sinks, int verbose)
{
    State &s = state();
    {
        std::lock_guard guard(s.lock);
        // Counts held back are written to the old sinks before those are replaced, so each count
        // lands where its records went.
        write_lines(s, s.repeats.flush());
        s.sinks = std::move(sinks);
        s.level = level_for_verbosity(verbose);
        s.with_name = verbose > 2;
        // At debug level the last sink drops the SSH library's records. That is the log file when
        // one is configured, and the console otherwise.
        if (s.level <= DEBUG && !s.sinks.empty())
            s.sinks.back()->filter = std::make_unique<FilterDebug>();
    }
    qInstallMessageHandler(message_handler);
    QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(category_filter);
    // On a second install the previous filter is this same function. Keeping the first captured
    // filter stops category_filter from calling itself for qt.* categories.
    if (previous != category_filter)
        s.qt_default_filter = previous;
}

}  // namespace

Level level_of(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return DEBUG;
    case QtInfoMsg: return INFO;
    case QtWarningMsg: return WARNING;
    case QtCriticalMsg: return ERROR;
    case QtFatalMsg: return CRITICAL;
    }
    return WARNING;
}

const char *level_name(Level level)
{
    switch (level) {
    case DEBUG: return "DEBUG";
    case INFO: return "INFO";
    case WARNING: return "WARNING";
    case ERROR: return "ERROR";
    case CRITICAL: return "CRITICAL";
    }
    return "WARNING";
}

Level level_for_verbosity(int verbose)
{
    // Verbosity 0 or less gives WARNING, 1 gives INFO, and 2 or more gives DEBUG; install() adds
    // the category name only from 3 upward.
    if (verbose <= 0)
        return WARNING;
    return verbose == 1 ? INFO : DEBUG;
}

QString format_record(const QString &asctime, Level level, const QString &name, const QString &message,
                      bool with_name)
{
    // leftJustified(8) pads the level to the width of CRITICAL, so "INFO" becomes "INFO    " and
    // all messages start in one column.
    QString line = asctime + QStringLiteral(" [") + QString::fromLatin1(level_name(level)).leftJustified(8)
                   + QStringLiteral("] ");
    if (with_name)
        line += name + QLatin1Char(' ');
    return line + message;
}

bool FilterDebug::pass(const char *category) const
{
    // This is a prefix match, so "libssh" and "libssh.session" are both dropped; a record without
    // a category passes.
    return !category || std::strncmp(category, SSH_LIBRARY_LOGGER, std::strlen(SSH_LIBRARY_LOGGER)) != 0;
}

Sink::~Sink()
{
    if (owned_)
        std::fclose(stream_);
}

void Sink::write(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream_);
    // Each line is flushed at once, so the console and the file hold every record written so far.
    std::fflush(stream_);
}

void configure(const Config &config, FILE *console)
{
    std::vector<std::unique_ptr<Sink>> sinks;
    sinks.push_back(std::make_unique<Sink>(console, false));
    if (!config.logfile.isEmpty()) {
        FILE *file = std::fopen(QFile::encodeName(config.logfile).constData(), "a");
        // The exception is thrown before install(), so the sinks and level already in use stay as
        // they were. Its text has the form "[Errno n] <strerror text>: '<path>'".
        if (!file)
            throw std::runtime_error(
                QStringLiteral("[Errno %1] %2: '%3'")
                    .arg(errno)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)), config.logfile)
                    .toStdString());
        sinks.push_back(std::make_unique<Sink>(file, true));
    }
    install(std::move(sinks), config.verbose);
}

void flush_repeats()
{
    State &s = state();
    std::lock_guard guard(s.lock);
    write_lines(s, s.repeats.flush());
}

void shutdown()
{
    State &s = state();
    std::lock_guard guard(s.lock);
    write_lines(s, s.repeats.flush());
    // Once the sinks are cleared, write_lines has nowhere to write, so later records are dropped.
    s.sinks.clear();
}

}  // namespace logging
