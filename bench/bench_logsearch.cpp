// The log viewer's find and filter with a large log:
// - a literal searched in 100,000 lines (10 MB) beside `grep -c` of the same text from a file;
// - a regular expression searched in the same lines and applied as a filter to their states
//   beside `grep -cE` (the same expression in grep's syntax);
// - in the window, a pane holding 100,000 lines (as many characters as the pane keeps): the time
//   from typing the text to the first marks on screen, the time to the count of the whole pane
//   (beside `grep -ic` of the pane's text), and the GUI thread's longest stall (a 1 ms timer's
//   longest gap) while the pane is searched; then the matching lines shown alone and all lines
//   again, with the longest stall.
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
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "paired.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

// CPU time of the grep processes run so far, and of this process while its figures ran: on a
// shared machine the wall time of a figure with a worker thread (or of a process) waits for a
// free core, their CPU time does not.
std::vector<double> grep_cpu_us;

double process_cpu_us()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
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
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) == 0) {
        rusage usage{};
        wait4(pid, nullptr, 0, &usage);
        grep_cpu_us.push_back(usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 +
                              usage.ru_stime.tv_usec);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// The median of a copy: the worst value keeps its place among its companions.
double median_of(std::vector<double> values)
{
    return paired::median(values);
}

// Runs `figure` measuring the CPU time of the whole process (worker threads included).
template <typename F>
auto with_process_cpu(std::vector<double> &cpu, F figure)
{
    return [&cpu, figure]() mutable {
        const double before = process_cpu_us();
        figure();
        cpu.push_back(process_cpu_us() - before);
    };
}

void report_cpu(benchmark::State &state, std::vector<double> &cpu)
{
    state.counters["fig_process_cpu_us"] = paired::median(cpu);
    state.counters["grep_cpu_us"] = paired::median(grep_cpu_us);
    state.counters["process_cpu_ratio"] = paired::median(grep_cpu_us) > 0 ? paired::median(cpu) / paired::median(grep_cpu_us) : 0;
    grep_cpu_us.clear();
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
    std::vector<double> cpu;
    grep_cpu_us.clear();
    paired::run(
        state, with_process_cpu(cpu, [&] { found = LogSearch::run(lines, QChar::ParagraphSeparator, query, cancel).matches; }),
        [&] { grep({"-c", "cycle 0000123"}, path); });
    state.counters["matches"] = static_cast<double>(found);
    report_cpu(state, cpu);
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
    std::vector<double> cpu;
    grep_cpu_us.clear();
    paired::run(
        state,
        with_process_cpu(cpu, [&] {
            const LogSearch::Result result = LogSearch::run(lines, QChar::ParagraphSeparator, query, cancel);
            states.clear_matches();
            for (const int line : result.lines)
                states.set_match(line, true);
            shown = 0;
            for (int i = 0; i < states.size(); ++i)
                shown += filter.accepts(states.at(i));
        }),
        [&] { grep({"-cE", "cycle 0+[0-9]*7, PLC"}, path); });
    state.counters["lines_shown"] = shown;
    report_cpu(state, cpu);
}

// The longest gap between ticks of a 1 ms timer on the GUI thread while `work` runs its events.
// The GUI thread's CPU time within the longest gap is the viewer's own part of it; the rest
// is waiting for a core.
struct Stall {
    QElapsedTimer gap;
    double gap_cpu_at = paired::thread_cpu_ns();
    double longest_ms = 0;
    double longest_cpu_ms = 0;
    QTimer ticker;
    Stall()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
        gap.start();
        ticker.start();
    }
    void tick()
    {
        const double ms = gap.nsecsElapsed() / 1e6;
        const double cpu_ms = (paired::thread_cpu_ns() - gap_cpu_at) / 1e6;
        if (ms > longest_ms) {
            longest_ms = ms;
            longest_cpu_ms = cpu_ms;
        }
        gap.restart();
        gap_cpu_at = paired::thread_cpu_ns();
    }
    // The gap that is still open counts too.
    double finish()
    {
        tick();
        return longest_ms;
    }
};

// A window whose service pane holds LogPane::MAX_LINES lines, as long as the pane's bound on
// characters allows (one in ten ends in "7 ok"), and the same text in a file.
struct FullPane {
    OrvoLogfile viewer;
    QString path;
    LogPaneTools &tools;
    LogView *view;
    QLineEdit *find;
    QComboBox *mode;

    FullPane()
        : tools(*viewer.daemon_tools()), view(static_cast<LogView *>(viewer.txt_daemon())),
          find(viewer.findChild<QLineEdit *>(QStringLiteral("txt_daemon_find"))),
          mode(viewer.findChild<QComboBox *>(QStringLiteral("cbb_daemon_filter")))
    {
        QString text;
        for (int n = 0; n < LogPane::MAX_LINES; ++n)
            text += QStringLiteral("%1:%2:%3 [INFO    ] cycle %4 ok\n")
                        .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
                        .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(n % 60, 2, 10, QLatin1Char('0'))
                        .arg(n, 9, 10, QLatin1Char('0'));
        path = write_file(QStringLiteral("pane.log"), text);
        viewer.resize(1000, 600);
        viewer.show();
        for (int at = 0; at < text.size(); at += 16384)
            viewer.on_line_logged(LogType::DAEMON, true, text.mid(at, 16384));
        QCoreApplication::processEvents();
        // Opening the find bar lays the pane out anew once: measured apart from the searches.
        Stall stall;
        tools.open_find();
        QCoreApplication::processEvents();
        open_bar_stall_ms = stall.finish();
        open_bar_stall_cpu_ms = stall.longest_cpu_ms;
    }

    double open_bar_stall_ms = 0;
    double open_bar_stall_cpu_ms = 0;

    void wait_for_search()
    {
        QEventLoop loop;
        QObject::connect(&tools, &LogPaneTools::search_finished, &loop, &QEventLoop::quit);
        if (tools.searching())
            loop.exec();
    }

    void set_mode(int index)
    {
        mode->setCurrentIndex(index);
        emit mode->activated(index);
        QCoreApplication::processEvents();
    }
};

void BM_FindInWindow100kLines(benchmark::State &state)
{
    FullPane pane;
    std::vector<double> first_marks, stalls, stall_cpus, cpu;
    int round = 0;
    grep_cpu_us.clear();
    paired::run(
        state,
        with_process_cpu(cpu, [&] {
            // The same matches each time, by another text each time (matching ignores case).
            Stall stall;
            QElapsedTimer clock;
            clock.start();
            pane.find->setText(round++ % 2 ? QStringLiteral("7 ok") : QStringLiteral("7 OK"));
            pane.view->viewport()->repaint();
            first_marks.push_back(clock.nsecsElapsed() / 1e6);
            benchmark::DoNotOptimize(pane.view->marks_painted());
            pane.wait_for_search();
            stalls.push_back(stall.finish());
            stall_cpus.push_back(stall.longest_cpu_ms);
        }),
        [&] { grep({"-ic", "7 ok"}, pane.path); });
    report_cpu(state, cpu);
    state.counters["open_bar_stall_ms"] = pane.open_bar_stall_ms;
    state.counters["open_bar_stall_cpu_ms"] = pane.open_bar_stall_cpu_ms;
    state.counters["longest_stall_cpu_ms"] = median_of(stall_cpus);
    state.counters["first_marks_ms"] = paired::median(first_marks);
    state.counters["marks_on_screen"] = pane.view->marks_painted();
    state.counters["longest_stall_ms"] = median_of(stalls);
    const auto worst = std::max_element(stalls.begin(), stalls.end());
    state.counters["worst_stall_ms"] = *worst;
    state.counters["worst_stall_cpu_ms"] = stall_cpus[static_cast<size_t>(worst - stalls.begin())];
    state.counters["matches"] = static_cast<double>(pane.tools.match_count());
}

// Showing only the matching lines of the full pane and all lines again.
void BM_FilterInWindow100kLines(benchmark::State &state)
{
    FullPane pane;
    pane.find->setText(QStringLiteral("7 ok"));
    pane.wait_for_search();
    std::vector<double> stalls, stall_cpus;
    paired::run(
        state,
        [&] {
            Stall stall;
            pane.set_mode(1);
            pane.set_mode(0);
            stalls.push_back(stall.finish());
            stall_cpus.push_back(stall.longest_cpu_ms);
        },
        [&] { grep({"-ic", "7 ok"}, pane.path); });
    grep_cpu_us.clear();
    state.counters["longest_stall_ms"] = median_of(stalls);
    state.counters["longest_stall_cpu_ms"] = median_of(stall_cpus);
    const auto worst = std::max_element(stalls.begin(), stalls.end());
    state.counters["worst_stall_ms"] = *worst;
    state.counters["worst_stall_cpu_ms"] = stall_cpus[static_cast<size_t>(worst - stalls.begin())];
}

}  // namespace

BENCHMARK(BM_FindLiteral10MB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FilterRegex10MB)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FindInWindow100kLines)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_FilterInWindow100kLines)->Unit(benchmark::kMillisecond)->Iterations(9);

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
