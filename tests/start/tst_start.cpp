/*
 * Checks the program's start-up: command-line parsing, log format and filtering, counting of
 * repeated log records, log-file paths, translation catalogues, data-file lookup, and the built
 * binary run as a child process. Most cases call the library functions directly and read back a
 * temporary C stream that logging::configure was given as the console. Each logging case calls
 * logging::shutdown before reading that stream with read_all. Process cases start PELLICON_BINARY
 * through QProcess with XDG folders pointed into a temporary folder and the offscreen platform, so
 * the user's settings, installed data and display play no part.
 */
#include "app/CommandLine.h"
#include "app/DataFiles.h"
#include "app/LogRepeats.h"
#include "app/Logging.h"
#include "app/Translations.h"
#include "app/proginit.h"
#include "connection/ConnectionManager.h"
#include "watch/IoSnapshot.h"
#include "iodata/ValueCodec.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTranslator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The "libssh.session" name is the category that ssh_library_records_filtered expects the last log
// sink to drop; "component" stands for the program's own records.
Q_LOGGING_CATEGORY(lc_component, "component")
Q_LOGGING_CATEGORY(lc_ssh_library, "libssh.session")

namespace {

// Runs the real program; returns exit code, standard output and standard error.
struct Run {
    // Stays -1 when run_program sees no normal exit, so a crash never passes as exit code 0.
    int code = -1;
    QString out, err;
};

// Defaults to the caller's environment; process cases that must not see the user's folders pass
// their own.
Run run_program(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Waits at most 30 s; the streams are read only afterwards, so they hold everything written
    // until then.
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Reads what was written to a log stream.
QString read_all(FILE *file)
{
    // The flush moves buffered bytes into the file and the rewind moves the position back to the
    // start; without both, the QFile below would read nothing.
    std::fflush(file);
    std::rewind(file);
    QFile f;
    // QFile opened on a FILE* leaves the handle open by default, so callers still fclose the
    // stream themselves.
    f.open(file, QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

}  // namespace

// QtTest runs the private slots in the order they are declared here, not the order of the
// definitions below.
class TestStart : public QObject {
    Q_OBJECT

private slots:
    void command_line_data();
    void command_line();
    void log_format_data();
    void log_format();
    void ssh_library_records_filtered();
    void logfile_path_rule_data();
    void logfile_path_rule();
    void program_exits_before_gui();
    void log_file_that_cannot_be_opened();
    void init_system_datagrams();
    void german_catalogue();
    void unreadable_catalogue();
    void data_files_data();
    void data_files();
    void copied_program_says_where_it_looked();
    void repeated_records_are_counted();
    void repeats_end_after_a_quiet_spell();
};

// An empty out_contains or err_contains means that stream must stay empty; command_line checks
// this separately.
void TestStart::command_line_data()
{
    QTest::addColumn<QStringList>("args");
    // Passed to CommandLine::parse; false parses as if the licence option were not offered at all.
    QTest::addColumn<bool>("licence_option");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("verbose");
    QTest::addColumn<QString>("logfile");
    QTest::addColumn<QString>("out_contains");
    QTest::addColumn<QString>("err_contains");

    // The outcomes are cast to int so they fit an int column for QTEST.
    const int run = int(CommandLine::Outcome::Run), exit = int(CommandLine::Outcome::Exit),
              licences = int(CommandLine::Outcome::PrintLicenses);
    QTest::newRow("none") << QStringList{} << true << run << 0 << 0 << QString() << QString() << QString();
    // PELLICON_VERSION is a string literal joined to its neighbours, so the expected text is the
    // full version line with its newline.
    QTest::newRow("version") << QStringList{"--version"} << true << exit << 0 << 0 << QString() << "pellicon " PELLICON_VERSION "\n" << QString();
    QTest::newRow("-h") << QStringList{"-h"} << true << exit << 0 << 0 << QString() << "Usage: pellicon [options]" << QString();
    QTest::newRow("--help lists -f") << QStringList{"--help"} << true << exit << 0 << 0 << QString() << "save log entries to this file" << QString();
    QTest::newRow("help offers licences") << QStringList{"-h"} << true << exit << 0 << 0 << QString() << "print packed open-source-licenses and exit" << QString();
    QTest::newRow("-v") << QStringList{"-v"} << true << run << 0 << 1 << QString() << QString() << QString();
    QTest::newRow("-v -v") << QStringList{"-v", "-v"} << true << run << 0 << 2 << QString() << QString() << QString();
    QTest::newRow("-vvv") << QStringList{"-vvv"} << true << run << 0 << 3 << QString() << QString() << QString();
    QTest::newRow("-vv --verbose") << QStringList{"-vv", "--verbose"} << true << run << 0 << 3 << QString() << QString() << QString();
    QTest::newRow("-f") << QStringList{"-f", "run.log"} << true << run << 0 << 0 << "run.log" << QString() << QString();
    QTest::newRow("--logfile=") << QStringList{"--logfile=logs/run.log", "-v"} << true << run << 0 << 1 << "logs/run.log" << QString() << QString();
    // A missing value for -f is a usage error: exit status 2 and the usage text on standard error.
    QTest::newRow("-f without file") << QStringList{"-f"} << true << exit << 2 << 0 << QString() << QString() << "Usage: pellicon [options]";
    QTest::newRow("positional") << QStringList{"extra"} << true << exit << 2 << 0 << QString() << QString() << "unrecognized arguments: extra";
    QTest::newRow("unknown long") << QStringList{"--nope"} << true << exit << 2 << 0 << QString() << QString() << "pellicon: error:";
    // Qt's own options such as -platform are rejected like any unknown option.
    QTest::newRow("qt option") << QStringList{"-platform", "offscreen"} << true << exit << 2 << 0 << QString() << QString() << "pellicon: error:";
    QTest::newRow("licences") << QStringList{"--open-source-licenses"} << true << licences << 0 << 0 << QString() << QString() << QString();
    // The same option as the row above, refused with status 2 once parse is told it is not
    // offered.
    QTest::newRow("licences absent") << QStringList{"--open-source-licenses"} << false << exit << 2 << 0 << QString() << QString() << "pellicon: error:";
}

void TestStart::command_line()
{
    QFETCH(QStringList, args);
    QFETCH(bool, licence_option);
    // parse takes the whole list with the program path first, like argv.
    args.prepend(QStringLiteral("/usr/bin/pellicon"));
    const auto result = CommandLine::parse(args, licence_option);
    QTEST(int(result.outcome), "outcome");
    QTEST(result.exit_status, "status");
    QTEST(result.args.verbose, "verbose");
    QTEST(result.args.logfile, "logfile");
    QFETCH(QString, out_contains);
    QFETCH(QString, err_contains);
    // QString::contains with an empty needle is true, so these lines cannot check emptiness; the
    // two checks below do that.
    QVERIFY2(result.out.contains(out_contains), qPrintable(result.out));
    QVERIFY2(result.err.contains(err_contains), qPrintable(result.err));
    if (out_contains.isEmpty())
        QVERIFY(result.out.isEmpty());
    if (err_contains.isEmpty())
        QVERIFY(result.err.isEmpty());
}

void TestStart::log_format_data()
{
    QTest::addColumn<int>("verbose");
    QTest::addColumn<QString>("pattern");
    // Every line starts with a "YYYY-MM-DD HH:MM:SS " stamp, and the level is padded to eight
    // characters inside the brackets, e.g. "[INFO    ]".
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    QTest::newRow("quiet") << 0 << time + "\\[WARNING \\] careful\\n$";
    QTest::newRow("-v") << 1 << time + "\\[INFO    \\] info\\n" + time + "\\[WARNING \\] careful\\n$";
    QTest::newRow("-vv") << 2 << time + "\\[DEBUG   \\] detail\\n" + time + "\\[INFO    \\] info\\n" + time + "\\[WARNING \\] careful\\n$";
    // At verbosity 3 the category name comes before each message.
    QTest::newRow("-vvv") << 3
                          << time + "\\[DEBUG   \\] component detail\\n" + time + "\\[INFO    \\] component info\\n" + time
                                 + "\\[WARNING \\] component careful\\n$";
}

void TestStart::log_format()
{
    QFETCH(int, verbose);
    QFETCH(QString, pattern);
    // std::tmpfile opens an anonymous file for update, so logging can write it and read_all can
    // read it back.
    FILE *console = std::tmpfile();
    // The first member is the verbosity, the second the log file; an empty one means the console
    // is the only sink.
    logging::configure({verbose, {}}, console);
    qCDebug(lc_component, "detail");
    qCInfo(lc_component, "info");
    qCWarning(lc_component, "careful");
    logging::shutdown();
    const QString text = read_all(console);
    std::fclose(console);
    // The '^' added here plus the "$" that ends every pattern make the whole output match, so an
    // extra or missing line fails.
    QVERIFY2(QRegularExpression(QLatin1Char('^') + pattern).match(text).hasMatch(), qPrintable(text));
}

void TestStart::ssh_library_records_filtered()
{
    QTemporaryDir dir;
    const QString logfile = dir.filePath(QStringLiteral("run.log"));
    FILE *console = std::tmpfile();

    // With a log file the filter sits on the file: the console still shows the library.
    logging::configure({2, logfile}, console);
    qCDebug(lc_ssh_library, "from the library");
    qCDebug(lc_component, "from the program");
    logging::shutdown();
    QString shown = read_all(console);
    QFile file(logfile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString in_file = QString::fromUtf8(file.readAll());
    QVERIFY(shown.contains(QStringLiteral("from the library")));
    QVERIFY(shown.contains(QStringLiteral("from the program")));
    QVERIFY(!in_file.contains(QStringLiteral("from the library")));
    QVERIFY(in_file.contains(QStringLiteral("from the program")));
    std::fclose(console);

    // Without a log file the console is the last sink and gets the filter.
    console = std::tmpfile();
    logging::configure({2, {}}, console);
    qCDebug(lc_ssh_library, "from the library");
    qCDebug(lc_component, "from the program");
    logging::shutdown();
    shown = read_all(console);
    QVERIFY(!shown.contains(QStringLiteral("from the library")));
    QVERIFY(shown.contains(QStringLiteral("from the program")));
    std::fclose(console);
}

void TestStart::logfile_path_rule_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    // Resolved against the folder passed below: "run.log" becomes "/tmp/run.log", a path with a
    // slash is kept as given, and an empty name stays empty.
    QTest::newRow("bare name") << "run.log" << "/tmp/run.log";
    QTest::newRow("relative path") << "logs/run.log" << "logs/run.log";
    QTest::newRow("absolute") << "/var/log/p.log" << "/var/log/p.log";
    QTest::newRow("none") << QString() << QString();
}

void TestStart::logfile_path_rule()
{
    QFETCH(QString, given);
    QTEST(proginit::resolve_logfile(given, QStringLiteral("/tmp")), "expected");
}

void TestStart::program_exits_before_gui()
{
    // PELLICON_BINARY is the built program, run as a separate process so start-up is checked
    // before any window.
    const QString program = QStringLiteral(PELLICON_BINARY);
    Run r = run_program(program, {QStringLiteral("--version")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("pellicon " PELLICON_VERSION "\n"));

    r = run_program(program, {QStringLiteral("--bogus")});
    // An unknown option ends the run with status 2, usage on standard error and nothing on
    // standard output.
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains(QStringLiteral("Usage: pellicon [options]")));

    // The licence text ships beside the build's program, so the option is offered.
    r = run_program(program, {QStringLiteral("--open-source-licenses")});
    QCOMPARE(r.code, 0);
    QFile licences(QFileInfo(program).absolutePath() + QStringLiteral("/open-source-licenses/open-source-licenses.txt"));
    QVERIFY(licences.open(QIODevice::ReadOnly));
    // The option prints the licence file byte for byte.
    QCOMPARE(r.out.toUtf8(), licences.readAll());

    // A copy of the program without the licence file beside it, and none installed, does not
    // know the option.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("pellicon"));
    QVERIFY(QFile::copy(program, copy));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both XDG data variables point at a folder that does not exist, so no installed licence file
    // can be found.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("none")));
    r = run_program(copy, {QStringLiteral("--open-source-licenses")}, env);
    QCOMPARE(r.code, 2);
}

void TestStart::log_file_that_cannot_be_opened()
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The folder "missing" does not exist, so the log file cannot be created.
    const Run r = run_program(QStringLiteral(PELLICON_BINARY), {QStringLiteral("-f"), dir.filePath(QStringLiteral("missing/run.log"))}, env);
    // The program ends with status 1, and the message goes to standard output, not standard error.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.startsWith(QStringLiteral("Can not start __main__ module: ")), qPrintable(r.out));
    QVERIFY(r.out.endsWith(QLatin1Char('\n')));
}

void TestStart::init_system_datagrams()
{
    QTemporaryDir dir;
    // The datagram socket is made inside the temporary folder; addr is zeroed below, so the copied
    // path is NUL-terminated when it is shorter than sun_path.
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("notify")));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // A 30 s receive timeout lets recv fail, and the check below report it, rather than wait
    // forever.
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // NOTIFY_SOCKET is the variable through which systemd's notify protocol tells a service where
    // to send its state datagrams.
    env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELLICON_BINARY), QStringList{});

    QStringList received;
    char buffer[256];
    // Exactly two datagrams are read before the program is stopped; their order is compared at the
    // end.
    for (int i = 0; i < 2; ++i) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        QVERIFY2(n > 0, "no datagram from the program");
        received << QString::fromLatin1(buffer, static_cast<int>(n));
    }
    // terminate sends SIGTERM; the non-blocking recv after the exit then shows that stopping sent
    // no further datagram.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // Nothing follows the two datagrams.
    QCOMPARE(::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT), ssize_t(-1));
    ::close(fd);
    QCOMPARE(received, (QStringList{QStringLiteral("RELOADING=1\n"), QStringLiteral("READY=1\n")}));
}

// A failure logged many times in a row: the first at full detail, then one count.
void TestStart::repeated_records_are_counted()
{
    FILE *console = std::tmpfile();
    // Verbosity 0 still prints warnings, which is all this case logs.
    logging::configure({0, {}}, console);
    // 58 rounds of two records that alternate: each is printed once in full, its other 57 are
    // counted, so repeats are tracked per record, not only for lines in a row.
    for (int i = 0; i < 58; ++i) {
        qCWarning(lc_component, "Polling failed: Connection refused");
        qCWarning(lc_component, "Known hosts: 127.0.0.1 checked");
    }
    qCWarning(lc_component, "something else");
    logging::shutdown();
    const QString text = read_all(console);
    std::fclose(console);
    QCOMPARE(text.count(QStringLiteral("Polling failed")), 2);
    QVERIFY2(text.contains(QStringLiteral("] Polling failed: Connection refused\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("] Polling failed: Connection refused (repeated 57 times)\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("] Known hosts: 127.0.0.1 checked (repeated 57 times)\n")), qPrintable(text));
    // Five lines: each record's first copy, each one's "(repeated 57 times)", and "something
    // else".
    QCOMPARE(text.count(QLatin1Char('\n')), 5);
}

void TestStart::repeats_end_after_a_quiet_spell()
{
    using namespace std::chrono_literals;
    using Line = logging::LogRepeats::Line;
    // Records that come back within 10 s of their previous copy are held back and counted; take
    // returns the lines to print now.
    logging::LogRepeats repeats(10s);
    // Times are given explicitly from a default time point, so no real clock is involved.
    const auto t0 = logging::LogRepeats::Clock::time_point{};
    const QByteArray cat("tunnel");
    QCOMPARE(repeats.take(30, cat, "lost", t0), (std::vector<Line>{{30, cat, "lost"}}));
    // 5 s after the first copy, inside the spell: held back, count 1.
    QVERIFY(repeats.take(30, cat, "lost", t0 + 5s).empty());
    // 14 s is more than 10 s after the first copy but only 9 s after the one at 5 s, so it is
    // still held back, count 2.
    QVERIFY(repeats.take(30, cat, "lost", t0 + 14s).empty());  // the spell is measured from the last one
    // Quiet for longer than 10 s: the count comes out, and the record is news again.
    QCOMPARE(repeats.take(30, cat, "lost", t0 + 25s),
             (std::vector<Line>{{30, cat, "lost (repeated 2 times)"}, {30, cat, "lost"}}));
    // Another level or category is another record.
    QCOMPARE(repeats.take(40, cat, "lost", t0 + 26s).size(), size_t(1));
    // Nothing is held: the record at 25 s came out as news and the level-40 one was printed, so
    // flush has no counts left.
    QVERIFY(repeats.flush().empty());
}

// In German, the program's texts and Qt's own (the standard buttons) are German.
void TestStart::german_catalogue()
{
    // owner becomes the parent of the installed QTranslator objects, which is how they are found
    // for removal below.
    QObject owner;
    // 2 means both catalogues loaded: the program's own and Qt's.
    QCOMPARE(Translations::install(owner, QLocale(QLocale::German, QLocale::Germany),
                                   QFileInfo(QStringLiteral(PELLICON_BINARY)).absolutePath() + QStringLiteral("/locale")),
             2);
    QCOMPARE(ConnectionManager::status_for_exit_code(0).first, QStringLiteral("L\u00e4uft nicht"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // Texts made outside a class's own tr() find their catalogue entries as well.
    QCOMPARE(ValueCodec::switching_cycle_texts({}, true).value(0), QStringLiteral("Schaltspiele: Anzeige nicht m\u00f6glich"));
    QCOMPARE(IoSnapshot::value_text({}), QStringLiteral("(fehlt)"));
    // Removing the translators brings back English, checked on the next line, so the cases that
    // follow see English texts.
    for (QTranslator *translator : owner.findChildren<QTranslator *>())
        QCoreApplication::removeTranslator(translator);
    QCOMPARE(ConnectionManager::status_for_exit_code(0).first, QStringLiteral("Not running"));

    // A language without catalogues stays English.
    QObject none;
    // No catalogue exists for this language in that folder, so install reports 0.
    QCOMPARE(Translations::install(none, QLocale(QLocale::Swahili), QStringLiteral("/nonexistent")), 0);
}

// A catalogue that is no catalogue leaves the program in English, with a log line.
void TestStart::unreadable_catalogue()
{
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("pellicon_de.qm")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // A file full of one repeated byte has the catalogue's name but not its format.
    bad.write(QByteArray(4096, '\x3c'));
    bad.close();
    QObject owner;
    FILE *console = std::tmpfile();
    logging::configure({0, {}}, console);
    QCOMPARE(Translations::install(owner, QLocale(QLocale::German, QLocale::Germany), dir.path()), 1);  // Qt's own only
    logging::shutdown();
    const QString text = read_all(console);
    std::fclose(console);
    // The log line names the locale and the folder that was searched.
    QVERIFY2(text.contains(QStringLiteral("No usable catalogue for de_DE in '") + dir.path()), qPrintable(text));
    // Qt's catalogue was installed, so it is removed to keep English for the cases that follow.
    for (QTranslator *translator : owner.findChildren<QTranslator *>())
        QCoreApplication::removeTranslator(translator);
}

// Where the data files are found: beside the program (the build tree), in share/pellicon beside
// its bin/ (an installed prefix), or in a standard data location; the first one wins.
void TestStart::data_files_data()
{
    QTest::addColumn<QStringList>("present");  // folders of the tree holding locale/
    QTest::addColumn<QString>("program_dir");
    QTest::addColumn<QString>("found");        // folder whose locale/ is found; empty: none
    // Each folder in present gets a locale/ subfolder inside a temporary tree; program_dir is the
    // program's folder given to search_dirs.
    QTest::newRow("build tree") << QStringList{"build"} << "build" << "build";
    QTest::newRow("installed prefix") << QStringList{"usr/share/pellicon"} << "usr/bin" << "usr/share/pellicon";
    // Both places hold locale/; the one beside the program is searched first.
    QTest::newRow("beside the program wins") << QStringList{"usr/bin", "usr/share/pellicon"} << "usr/bin" << "usr/bin";
    // XDG_DATA_DIRS is set to the tree's xdg folder, so xdg/pellicon is the standard data location
    // here.
    QTest::newRow("standard data location") << QStringList{"xdg/pellicon"} << "opt/bin" << "xdg/pellicon";
    QTest::newRow("nowhere") << QStringList{} << "opt/bin" << "";
    // /usr/bin holds the program "locale": a file of that name is no catalogue folder.
    QTest::newRow("a file named locale beside the program") << QStringList{"usr/share/pellicon"} << "usr/bin"
                                                            << "usr/share/pellicon";
}

void TestStart::data_files()
{
    QFETCH(QStringList, present);
    QFETCH(QString, program_dir);
    QFETCH(QString, found);
    QTemporaryDir tree;
    for (const QString &dir : present)
        QVERIFY(QDir(tree.path()).mkpath(dir + QStringLiteral("/locale")));
    // The row is picked by its data tag, so renaming that row drops the file from the setup.
    if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("file named locale"))) {
        QVERIFY(QDir(tree.path()).mkpath(program_dir));
        QFile program(tree.filePath(program_dir + QStringLiteral("/locale")));
        QVERIFY(program.open(QIODevice::WriteOnly));
    }
    // XDG_DATA_HOME points at a folder that does not exist, so the user's own data folder is not
    // searched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tree.filePath(QStringLiteral("home-data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(tree.filePath(QStringLiteral("xdg"))));
    const QStringList dirs = DataFiles::search_dirs(tree.filePath(program_dir));
    // cleanPath makes the expected path in the same form find returns.
    QCOMPARE(DataFiles::find(QStringLiteral("locale"), DataFiles::Kind::Folder, dirs),
             found.isEmpty() ? QString() : QDir::cleanPath(tree.filePath(found)) + QStringLiteral("/locale"));
    // Both variables are unset, not restored, so later cases see neither.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

// A copy of the program in a folder without its data files starts, in English, and its log
// names every folder it looked in.
void TestStart::copied_program_says_where_it_looked()
{
    QTemporaryDir dir;
    // The copy sits in bin/, so share/pellicon beside it is searched too, and it holds nothing.
    const QString copy = dir.filePath(QStringLiteral("bin/pellicon"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QFile::copy(QStringLiteral(PELLICON_BINARY), copy));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("none")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A German locale makes the program look for a German catalogue; the log line about the
    // missing one shows start-up got that far.
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const QString log = dir.filePath(QStringLiteral("run.log"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(copy, {QStringLiteral("-f"), log});
    auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The log file is polled for up to 30 s, since the program writes it while starting.
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("No usable catalogue")), 30000);
    // Missing data files do not stop the program: it is still running.
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    const QString text = logged();
    // The log lists the folders it searched, separated by ", ": the program's bin/ first, then
    // share/pellicon beside it.
    QVERIFY2(text.contains(QStringLiteral("The program's data files are in none of: ") + dir.filePath(QStringLiteral("bin")) + ", "
                           + dir.filePath(QStringLiteral("share/pellicon"))),
             qPrintable(text));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which the translators and QProcess need; the moc
// include is needed because the Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(TestStart)
#include "tst_start.moc"
