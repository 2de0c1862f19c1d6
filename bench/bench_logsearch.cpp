// The log viewer's find and filter with a large log:
// - a literal searched in 100,000 lines (10 MB) beside `grep -c` of the same text from a file;
// - a regular expression searched in the same lines and applied as a filter to their states
//   beside `grep -cE` (the same expression in grep's syntax);
// - in the window, a pane holding 100,000 lines (as many characters as the pane keeps): the time
//   from typing the text to the first marks on screen, the time to the count of the whole pane
//   (beside `grep -c` of the pane's text), and the GUI thread's longest stall (a 1 ms timer's
//   longest gap) while the pane is searched and while a filter of those lines is applied and
//   cleared.
// Figures and baselines alternate in random order (paired.h); grep's figure includes starting
// the process, as a user running it would.
#include "admin/LogFilter.h"
#include "admin/LogLineStates.h"
#include "admin/LogPane.h"
#include "admin/LogPaneTools.h"
#include "admin/LogSearch.h"
#include "admin/LogView.h"
#include "admin/OrvoLogfile.h"
#include "connection/ConnectionManager.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

QTemporaryDir *files = nullptr;

// Lines of about `length` bytes in the service's record format, a few of them errors.
QString log_lines(int lines, int length)
{
    QString text;
    text.reserve(lines * (length + 1));
    for (int n = 0; n < lines; ++n) {
        QString line = QStringLiteral("2026-12-16 %1:%2:%3 [%4] kelmond: cycle %5, PLC program running")
                           .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
                           .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(n % 60, 2, 10, QLatin1Char('0'))
                           .arg(n % 997 == 0 ? QStringLiteral("ERROR   ") : QStringLiteral("INFO    "))
                           .arg(n, 9, 10, QLatin1Char('0'));
        while (line.size() < length)
            line += QStringLiteral(" payload");
        line.truncate(length);
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

QString write_file(const QString &name, const QString &text)
{
    const QString path = files->filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

// Runs grep with these arguments and the file, its output thrown away.
void grep(const std::vector<std::string> &arguments, const QString &path)
{
    std::vector<std::string> strings{"grep"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    strings.push_back(path.toStdString());
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

const QString &ten_mb()
{
    static const QString text = log_lines(100000, 99);  // 100 bytes a line with its line feed
    return text;
}

void BM_FindLiteral10MB(benchmark::State &state)
{
    // The pane's own separator between lines, as a snapshot of the pane has it.
    QString lines = ten_mb();
    lines.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    const QString path = write_file(QStringLiteral("literal.log"), ten_mb());
    const LogQuery query({QStringLiteral("cycle 0000123"), false, true});
    const std::atomic_bool cancel{false};
    qint64 found = 0;
    paired::run(
        state, [&] { found = LogSearch::run(lines, QChar::ParagraphSeparator, query, cancel).matches; },
        [&] { grep({"-c", "cycle 0000123"}, path); });
    state.counters["matches"] = static_cast<double>(found);
}

void BM_FilterRegex10MB(benchmark::State &state)
{
    QString lines = ten_mb();
    lines.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    const QString path = write_file(QStringLiteral("regex.log"), ten_mb());
    // About one line in ten matches.
    const LogQuery query({QStringLiteral("cycle 0+\\d*7, PLC"), true, true});
    const std::atomic_bool cancel{false};
    LogLineStates states;
    states.replace_from(0, std::vector<quint8>(100000, 0));
    LogFilter filter;
    filter.mode = LogFilter::Mode::Matching;
    int shown = 0;
    paired::run(
        state,
        [&] {
            const LogSearch::Result result = LogSearch::run(lines, QChar::ParagraphSeparator, query, cancel);
            states.clear_matches();
            for (const int line : result.lines)
                states.set_match(line, true);
            shown = 0;
            for (int i = 0; i < states.size(); ++i)
                shown += filter.accepts(states.at(i));
        },
        [&] { grep({"-cE", "cycle 0+[0-9]*7, PLC"}, path); });
    state.counters["lines_shown"] = shown;
}

// The longest gap between ticks of a 1 ms timer on the GUI thread while `work` runs its events.
struct Stall {
    QElapsedTimer gap;
    double longest_ms = 0;
    QTimer ticker;
    Stall()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longest_ms = std::max(longest_ms, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        gap.start();
        ticker.start();
    }
    // The gap that is still open counts too.
    double finish() { return std::max(longest_ms, gap.nsecsElapsed() / 1e6); }
};

void BM_FindInWindow100kLines(benchmark::State &state)
{
    // As many lines as the pane keeps, each as long as the pane's bound on characters allows.
    const int length = LogPane::MAX_CHARACTERS / LogPane::MAX_LINES - 2;
    const QString text = log_lines(LogPane::MAX_LINES, length);
    const QString path = write_file(QStringLiteral("pane.log"), text);
    OrvoLogfile viewer;
    viewer.resize(1000, 600);
    viewer.show();
    for (int at = 0; at < text.size(); at += 16384)
        viewer.on_line_logged(LogType::DAEMON, true, text.mid(at, 16384));
    QCoreApplication::processEvents();
    LogPaneTools &tools = *viewer.daemon_tools();
    auto *view = static_cast<LogView *>(viewer.txt_daemon());
    auto *find = viewer.findChild<QLineEdit *>(QStringLiteral("txt_daemon_find"));
    auto *mode = viewer.findChild<QComboBox *>(QStringLiteral("cbb_daemon_filter"));
    tools.open_find();

    std::vector<double> first_marks, find_stalls, filter_stalls;
    int round = 0;
    paired::run(
        state,
        [&] {
            find->clear();
            QCoreApplication::processEvents();
            // Lines ending in ...7 (one in ten) of the pane, and a line on screen.
            const QString wanted = QStringLiteral("7, PLC");
            Stall stall;
            QElapsedTimer clock;
            clock.start();
            find->setText(round++ % 2 ? wanted : wanted + QLatin1Char(' '));
            view->viewport()->repaint();
            first_marks.push_back(clock.nsecsElapsed() / 1e6);
            benchmark::DoNotOptimize(view->marks_painted());
            QEventLoop loop;
            QObject::connect(&tools, &LogPaneTools::search_finished, &loop, &QEventLoop::quit);
            if (tools.searching())
                loop.exec();
            find_stalls.push_back(stall.finish());
            Stall filter_stall;
            mode->setCurrentIndex(1);
            emit mode->activated(1);
            QCoreApplication::processEvents();
            mode->setCurrentIndex(0);
            emit mode->activated(0);
            QCoreApplication::processEvents();
            filter_stalls.push_back(filter_stall.finish());
        },
        [&] { grep({"-c", "7, PLC"}, path); });
    state.counters["first_marks_ms"] = paired::median(first_marks);
    state.counters["find_longest_stall_ms"] = paired::median(find_stalls);
    state.counters["filter_longest_stall_ms"] = paired::median(filter_stalls);
    state.counters["matches"] = static_cast<double>(tools.match_count());
}

}  // namespace

BENCHMARK(BM_FindLiteral10MB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FilterRegex10MB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FindInWindow100kLines)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir data;
    files = &data;
    QApplication app(argc, argv);
    ConnectionManager manager;
    set_cm(&manager);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    set_cm(nullptr);
    return 0;
}
