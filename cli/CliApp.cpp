/*
 * Runs the command-line client. It parses the arguments against a fixed table of commands, picks
 * the saved connections named, and calls the handler for the command. Each handler writes an
 * aligned text table or JSON and returns an exit status. run() sets json_, timeout_s_, in_flight_
 * and ssh_ before it calls any handler, and the handlers read them, so a handler is only valid
 * after run() has got that far. Commands that reach many controllers run them through a poller or
 * a batch, with a progress line on standard error. Download reaches one controller through an
 * SshAccess proxy.
 */
#include "cli/CliApp.h"

#include "cli/ExitCode.h"
#include "fleet/SshAccess.h"
#include "cli/TextTable.h"

#include "connection/OrvoSettings.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "fleet/FleetBatch.h"
#include "fleet/FleetPoller.h"
#include "fleet/FleetSelection.h"

#include <QCommandLineParser>
#include <QDir>
#include <QSaveFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

// One row of the command table, which feeds the usage list, the per-command help and the
// argument-count check in run().
struct CliCommand {
    const char *name;
    const char *arguments;  // as the usage line shows them
    const char *brief;      // one line of the command list
    const char *summary;
    // Counts the positional arguments after the command name. For example, download has 2 and 2,
    // so "download NAME DIR" is the only accepted shape.
    int min_arguments;
    int max_arguments;  // -1: any number
};

namespace {

// The usage list follows the order of this table. run() dispatches on these names by string
// comparison. A name that run() does not test for ends up in program(), which treats any name
// other than start or stop as restart.
const CliCommand COMMANDS[] = {
    {"list", "[NAME|FOLDER/...]", "Lists the saved connections.", "Lists the saved connections: name, folder, address and how they are reached.", 0, -1},
    {"status", "[NAME|FOLDER/...]", "Polls the controllers at once.",
     "Polls the controllers at once: reachable or not (with the reason), program state, service version, "
     "access level and round-trip time. Without names: every saved connection.",
     0, -1},
    {"start", "NAME|FOLDER/...", "Starts the control program.", "Starts the control program on each controller named.", 1, -1},
    {"stop", "NAME|FOLDER/...", "Stops the control program.", "Stops the control program on each controller named.", 1, -1},
    {"restart", "NAME|FOLDER/...", "Stops and starts the control program.", "Stops and then starts the control program on each controller named.", 1, -1},
    {"download", "NAME DIR", "Saves the control program as an archive.",
     "Saves the controller's program as an archive in DIR, named after the connection: NAME.zip, or NAME.tgz "
     "with --format tgz; --lumexa includes the Lumexa configuration.",
     2, 2},
    {"upload", "ARCHIVE --to NAME|FOLDER/...", "Uploads a program archive.",
     "Uploads the control program in ARCHIVE (ZIP or TAR, also compressed) to each controller named with --to. "
     "The archive is unpacked here first, refusing entries that would leave its folder; when it holds one top folder, "
     "the content of that folder is the program. Each file travels compressed. --remove-all removes every file of the "
     "program on the controller first; --allow-skipped sends the other files of an archive that also holds links, "
     "devices or unsafe names.",
     1, 1},
    {"get", "NAME IO...", "Prints values of inputs and outputs.",
     "Prints the value of each IO named, as the IO window shows it: 1 or 0 for a bit, a decimal number, or text for "
     "IOs longer than 4 bytes. --format dec, hex, bin, float or text shows them otherwise.",
     2, -1},
    {"set", "NAME IO=VALUE...", "Writes outputs.",
     "Writes each output named in one batch: 1, 0, true, false, on or off for a bit, a whole number (also 0x... and "
     "0b...), or text for IOs longer than 4 bytes. --format dec, hex, bin, float or text reads the values in that format. "
     "A value that does not fit its output is refused and nothing is written. Needs access level 3.",
     2, -1},
    {"log", "NAME", "Prints the program's or the service's log.",
     "Prints the log of the control program, or with --service the service's own log, without terminal escape "
     "sequences. --follow goes on printing what is added, once a second, until interrupted.",
     1, 1},
    {"snapshot", "NAME FILE", "Saves every IO value in a snapshot file.",
     "Saves the value of every input and output in FILE, in the snapshot format of the watch mode, which its "
     "compare and write-back open.",
     2, 2},
};

// Linear search with an exact, case-sensitive match. A null result makes run() report an unknown
// command and the usage.
const CliCommand *find_command(const QString &name)
{
    for (const CliCommand &command : COMMANDS)
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

QString names_help()
{
    return QStringLiteral(
        "Controllers are named as in the connections menu: NAME, FOLDER/NAME when several share a name,\n"
        "FOLDER/ for every connection of a folder, / for those outside any folder.\n");
}

QString exit_help()
{
    return QStringLiteral(
        "Exit status: 0 all done, 1 some controllers failed, 2 usage error (nothing sent),\n"
        "3 not reachable (every failure was a controller that could not be reached).\n");
}

// Gives an empty string for an invalid date, such as a controller that never answered. Otherwise
// it gives ISO 8601 with milliseconds.
QString timestamp(const QDateTime &utc)
{
    return utc.isValid() ? utc.toString(Qt::ISODateWithMs) : QString();
}

}  // namespace

// Callers must count unreachable as a subset of failed. For example, 3 failed with 3 unreachable
// gives UNREACHABLE, 3 failed with 1 unreachable gives SOME_FAILED, and 0 failed gives DONE
// whatever the other count is.
int CliApp::exit_status(int failed, int unreachable)
{
    if (failed == 0)
        return ExitCode::DONE;
    return failed == unreachable ? ExitCode::UNREACHABLE : ExitCode::SOME_FAILED;
}

namespace {

// Every option is registered for every command, so an option meant for one command is accepted by
// all and ignored by those that never read it.
void add_common_options(QCommandLineParser &parser)
{
    // Lets options follow the controller names, as in "status A B --json".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption({QStringLiteral("json"), QStringLiteral("Writes the result as JSON, for scripts.")});
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("Seconds to wait for each controller (default: each connection's own timeout)."),
                      QStringLiteral("seconds")});
    parser.addOption({QStringLiteral("in-flight"), QStringLiteral("Controllers asked at the same time (default 64)."),
                      QStringLiteral("count")});
    parser.addOption({QStringLiteral("password-stdin"),
                      QStringLiteral("Reads the SSH password from the first line of standard input, for every SSH connection.")});
    parser.addOption({QStringLiteral("accept-new-host-key"),
                      QStringLiteral("Trusts and records the key of an SSH host not yet known. A changed key is always refused.")});
    parser.addOption({QStringLiteral("lumexa"), QStringLiteral("download: includes the Lumexa configuration in the archive.")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("upload: a controller to upload to, NAME or FOLDER/ (repeatable)."),
                      QStringLiteral("name")});
    parser.addOption({QStringLiteral("remove-all"), QStringLiteral("upload: removes all files on Orvo before the upload.")});
    parser.addOption({QStringLiteral("allow-skipped"),
                      QStringLiteral("upload: sends an archive whose links, devices or unsafe names were left out.")});
    parser.addOption({QStringLiteral("format"), QStringLiteral("download: the archive format, zip (default) or tgz; "
                                                               "get and set: dec, hex, bin, float or text."),
                      QStringLiteral("format")});
    parser.addOption({QStringLiteral("follow"), QStringLiteral("log: goes on printing what is added, until interrupted.")});
    parser.addOption({QStringLiteral("service"), QStringLiteral("log: the service's own log instead of the program's.")});
    // Help is declared by hand rather than with addHelpOption. This leaves run() to choose between
    // the general usage and a command's own help.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("Shows the version.")});
}

// A paragraph broken into lines of at most `width` characters, as the options below it are.
QString wrapped(const QString &text, int width = 79)
{
    QString out;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word goes to the next line when adding it and a space would pass the width. With width
        // 10, "aaaa bbbb cccc" gives "aaaa bbbb" (9), and 9+1+4=14 breaks before "cccc". A word
        // longer than the width stays whole on its own line.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            out += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line;
}

// Builds the help for one command: its own usage line and wrapped summary, then the options
// section of the parser, then the naming and exit-status notes.
QString command_help(const CliCommand &command, QCommandLineParser &parser)
{
    // QCommandLineParser's own help names the program only; each command has its own usage line.
    QString text = QStringLiteral("Usage: pellicon-cli %1 [options] %2\n\n%3\n\n")
                       .arg(QLatin1String(command.name), QLatin1String(command.arguments), wrapped(QLatin1String(command.summary)));
    const QString options = parser.helpText();
    // Keeps only the "Options:" part of Qt's help, dropping Qt's usage line. If that heading is
    // not found, it keeps the whole text.
    const int at = options.indexOf(QStringLiteral("Options:"));
    text += options.mid(at < 0 ? 0 : at);
    text += QLatin1Char('\n') + names_help() + QLatin1Char('\n') + exit_help();
    return text;
}

}  // namespace

// Streams holds references, so the streams given here must outlive the CliApp.
CliApp::CliApp(Streams streams) : io_(streams) {}

// Defined here, where SshAccess is a complete type, because the header only declares it and ssh_
// is a unique_ptr to it.
CliApp::~CliApp() = default;

QString CliApp::usage()
{
    QString text = QStringLiteral("Usage: pellicon-cli COMMAND [options] [arguments]\n\n"
                                  "Runs Orvo controllers of the saved connections from scripts and CI.\n\nCommands:\n");
    // The synopsis column is as wide as the longest "name arguments". The widest is upload: 6 + 1
    // + 28 = 35 characters.
    int width = 0;
    for (const CliCommand &command : COMMANDS)
        width = std::max(width, int(qstrlen(command.name) + qstrlen(command.arguments) + 1));
    for (const CliCommand &command : COMMANDS) {
        const QString synopsis = QStringLiteral("%1 %2").arg(QLatin1String(command.name), QLatin1String(command.arguments));
        text += QStringLiteral("  %1  %2\n").arg(synopsis.leftJustified(width), QLatin1String(command.brief));
    }
    text += QStringLiteral("\n\"pellicon-cli COMMAND --help\" tells more of each command; \"man pellicon-cli\" of all.\n\n");
    return text + names_help() + QLatin1Char('\n') + exit_help();
}

int CliApp::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    add_common_options(parser);
    // An unknown option or an option missing its value ends the run with USAGE before any
    // controller is contacted.
    if (!parser.parse(arguments)) {
        io_.err << "pellicon-cli: " << parser.errorText() << "\n";
        return ExitCode::USAGE;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        io_.out << "pellicon-cli " << QStringLiteral(PELLICON_VERSION) << "\n";
        return ExitCode::DONE;
    }
    QStringList positional = parser.positionalArguments();
    // "help CMD ..." is rewritten as "CMD ... --help" and run again with the same program name.
    // "help" alone prints the usage to standard output.
    if (!positional.isEmpty() && positional.constFirst() == QLatin1String("help")) {
        positional.removeFirst();
        if (positional.isEmpty()) {
            io_.out << usage();
            return ExitCode::DONE;
        }
        positional.append(QStringLiteral("--help"));
        return run(QStringList{arguments.constFirst()} + positional);
    }
    // With no command, --help counts as success and prints to standard output. Otherwise the usage
    // goes to standard error with USAGE.
    if (positional.isEmpty()) {
        (parser.isSet(QStringLiteral("help")) ? io_.out : io_.err) << usage();
        return parser.isSet(QStringLiteral("help")) ? ExitCode::DONE : ExitCode::USAGE;
    }
    const CliCommand *command = find_command(positional.constFirst());
    if (!command) {
        io_.err << "pellicon-cli: unknown command \"" << positional.constFirst() << "\"\n\n" << usage();
        return ExitCode::USAGE;
    }
    // Checked before the argument count, so "set --help" works without any names.
    if (parser.isSet(QStringLiteral("help"))) {
        io_.out << command_help(*command, parser);
        return ExitCode::DONE;
    }
    const QStringList names = positional.mid(1);
    // A max_arguments of -1 means no upper limit. "get NAME" alone fails the minimum of 2, because
    // get needs at least one IO.
    if (names.size() < command->min_arguments || (command->max_arguments >= 0 && names.size() > command->max_arguments)) {
        io_.err << "pellicon-cli: wrong number of arguments\nUsage: pellicon-cli " << command->name << " [options] "
                << command->arguments << "\n";
        return ExitCode::USAGE;
    }

    // These members are set only here, and the handlers called below read them.
    json_ = parser.isSet(QStringLiteral("json"));
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        // Any value outside 1 to 3600 is a usage error. timeout_s_ keeps 0 unless the option is
        // given, and 0 means each connection's own timeout.
        timeout_s_ = parser.value(QStringLiteral("timeout")).toInt(&ok);
        if (!ok || timeout_s_ < 1 || timeout_s_ > 3600) {
            io_.err << "pellicon-cli: --timeout takes whole seconds from 1 to 3600\n";
            return ExitCode::USAGE;
        }
    }
    if (parser.isSet(QStringLiteral("in-flight"))) {
        bool ok = false;
        in_flight_ = parser.value(QStringLiteral("in-flight")).toInt(&ok);
        if (!ok || in_flight_ < 1 || in_flight_ > 1024) {
            io_.err << "pellicon-cli: --in-flight takes a count from 1 to 1024\n";
            return ExitCode::USAGE;
        }
    }
    // Starts from the program's own SSH options. The password is read once, before any connection,
    // and used for every SSH connection.
    SshAccess::Options ssh = SshAccess::Options::of_program();
    ssh.accept_new_host_key = parser.isSet(QStringLiteral("accept-new-host-key"));
    if (parser.isSet(QStringLiteral("password-stdin")))
        ssh.password = io_.read_password ? io_.read_password() : QString();
    // Every handler gets its proxies and tunnel ports from ssh_, so it must exist before dispatch.
    ssh_ = std::make_unique<SshAccess>(ssh);

    const QString name = QLatin1String(command->name);
    // For these commands the first name must match exactly one connection through select_one. The
    // names after it are IOs, assignments, a folder or a file.
    const bool one_controller = name == QLatin1String("download") || name == QLatin1String("get") || name == QLatin1String("set") ||
                                name == QLatin1String("log") || name == QLatin1String("snapshot");
    // Upload takes its targets from --to, since its one positional argument is the archive. This
    // is checked before any selection.
    if (name == QLatin1String("upload") && !parser.isSet(QStringLiteral("to"))) {
        io_.err << "pellicon-cli: upload needs --to NAME or --to FOLDER/\n";
        return ExitCode::USAGE;
    }
    // log prints the log's own text, so --json is refused here instead of being ignored.
    if (name == QLatin1String("log") && json_) {
        io_.err << "pellicon-cli: log writes the log's own text; --json does not apply\n";
        return ExitCode::USAGE;
    }
    QList<OrvoSettings> records;
    // A selection error, such as a name matching no connection, is a usage error, and nothing has
    // been sent.
    try {
        if (one_controller)
            records = {FleetSelection::select_one(names.constFirst(), all_orvo_settings())};
        else if (name == QLatin1String("upload"))
            records = FleetSelection::select(parser.values(QStringLiteral("to")), all_orvo_settings());
        else
            records = FleetSelection::select(names, all_orvo_settings());
    } catch (const SelectionError &e) {
        io_.err << "pellicon-cli: " << e.text() << "\n";
        return ExitCode::USAGE;
    }
    // The override is applied to the selected records only, after selection, so it reaches every
    // handler through the records.
    if (timeout_s_ > 0)
        for (OrvoSettings &record : records)
            record.timeout = timeout_s_;

    if (name == QLatin1String("download")) {
        // The format is checked after selection, so a bad controller name is reported first.
        const QString format = parser.isSet(QStringLiteral("format")) ? parser.value(QStringLiteral("format")) : QStringLiteral("zip");
        if (format != QLatin1String("zip") && format != QLatin1String("tgz")) {
            io_.err << "pellicon-cli: --format takes zip or tgz\n";
            return ExitCode::USAGE;
        }
        return download(records.constFirst(), names.at(1), format, parser.isSet(QStringLiteral("lumexa")));
    }
    if (name == QLatin1String("upload"))
        return upload(names.constFirst(), records, parser.isSet(QStringLiteral("remove-all")),
                      parser.isSet(QStringLiteral("allow-skipped")));
    if (name == QLatin1String("get") || name == QLatin1String("set")) {
        // Defaults to automatic. format_of gives no value for an unknown name, which turns into
        // USAGE below.
        std::optional<IoValueText::Format> format = IoValueText::Format::automatic;
        if (parser.isSet(QStringLiteral("format")))
            format = IoValueText::format_of(parser.value(QStringLiteral("format")));
        if (!format) {
            io_.err << "pellicon-cli: --format takes dec, hex, bin, float or text for " << name << "\n";
            return ExitCode::USAGE;
        }
        // names.mid(1) drops the controller name, leaving the IO names for get or the IO=VALUE
        // pairs for set.
        return name == QLatin1String("get") ? get(records.constFirst(), names.mid(1), *format)
                                            : set(records.constFirst(), names.mid(1), *format);
    }
    if (name == QLatin1String("log"))
        return log(records.constFirst(), parser.isSet(QStringLiteral("service")), parser.isSet(QStringLiteral("follow")));
    if (name == QLatin1String("snapshot"))
        return snapshot(records.constFirst(), names.at(1));
    if (name == QLatin1String("list"))
        return list(records);
    if (name == QLatin1String("status"))
        return status(records);
    // Only start, stop and restart reach this line.
    return program(name, records);
}

void CliApp::print_json(const QJsonValue &value)
{
    // Callers pass arrays or objects. Any other value would print as an empty object, because
    // toObject() gives one for non-objects.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    io_.out << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

// Rewrites the same terminal line with a carriage return. This happens only when Streams says
// standard error is a terminal.
void CliApp::progress(int done, int total)
{
    if (!io_.progress)
        return;
    io_.err << "\r" << done << "/" << total << " controllers" << Qt::flush;
    progress_shown_ = true;
}

void CliApp::end_progress()
{
    // The carriage return followed by the erase-line sequence clears the counter, so nothing of it
    // remains on the terminal line before the result is written. This is done only if a counter
    // was shown.
    if (progress_shown_)
        io_.err << "\r\x1b[K" << Qt::flush;
    progress_shown_ = false;
}

namespace {

// A Unix socket wins over the SSH tunnel flag. Otherwise the flag chooses between ssh and plain
// tcp.
QString reached_by(const OrvoSettings &record)
{
    if (record.is_unix_socket())
        return QStringLiteral("socket");
    return record.ssh_use_tunnel ? QStringLiteral("ssh") : QStringLiteral("tcp");
}

}  // namespace

int CliApp::list(const QList<OrvoSettings> &records)
{
    // The JSON output carries the SSH port and user for every record, even ones not reached by
    // SSH. The text table shows them only in the VIA column.
    if (json_) {
        QJsonArray array;
        for (const OrvoSettings &r : records)
            array.append(QJsonObject{{QStringLiteral("name"), r.name},
                                     {QStringLiteral("folder"), r.folder},
                                     {QStringLiteral("address"), r.address},
                                     {QStringLiteral("port"), r.port},
                                     {QStringLiteral("via"), reached_by(r)},
                                     {QStringLiteral("ssh_port"), r.ssh_port},
                                     {QStringLiteral("ssh_user"), r.ssh_user},
                                     {QStringLiteral("timeout"), r.timeout}});
        print_json(array);
        return ExitCode::DONE;
    }
    TextTable table({QStringLiteral("NAME"), QStringLiteral("FOLDER"), QStringLiteral("ADDRESS"), QStringLiteral("PORT"),
                     QStringLiteral("VIA")});
    for (const OrvoSettings &r : records)
        table.add({r.name, r.folder, r.address, r.is_unix_socket() ? QString() : QString::number(r.port),
                   reached_by(r) == QLatin1String("ssh") ? QStringLiteral("ssh %1@:%2").arg(r.ssh_user).arg(r.ssh_port) : reached_by(r)});
    table.write(io_.out);
    return ExitCode::DONE;
}

int CliApp::status(const QList<OrvoSettings> &records)
{
    // Polls at most in_flight_ controllers at a time. Each SSH record gets its local tunnel port
    // from ssh_.
    FleetPoller poller(in_flight_);
    poller.set_controllers(records);
    poller.set_tunnel_provider([this](const OrvoSettings &record) { return ssh_->tunnel_port(record); });
    const QVector<ControllerStatus> &statuses = poller.poll(nullptr, [this](int done, int total) { progress(done, total); });
    end_progress();

    // failed counts every controller that did not answer. unreachable counts only those whose
    // reach is unreachable, so one that failed any other way makes the status SOME_FAILED.
    int failed = 0;
    int unreachable = 0;
    for (const ControllerStatus &s : statuses) {
        failed += s.answered() ? 0 : 1;
        unreachable += s.reach == ControllerStatus::Reach::unreachable ? 1 : 0;
    }
    if (json_) {
        QJsonArray array;
        for (const ControllerStatus &s : statuses) {
            QJsonObject o{{QStringLiteral("name"), s.name},
                          {QStringLiteral("folder"), s.folder},
                          {QStringLiteral("address"), s.address},
                          {QStringLiteral("reachable"), s.answered()},
                          {QStringLiteral("state"), s.state_key()},
                          {QStringLiteral("state_text"), s.state_text()},
                          {QStringLiteral("round_trip_ms"), qint64(s.round_trip.count())}};
            // Version, access level, exit code and last answer exist only for controllers that
            // answered. A missing exit code is written as 0.
            if (s.answered()) {
                o.insert(QStringLiteral("exit_code"), s.exit_code.value_or(0));
                o.insert(QStringLiteral("version"), s.version);
                o.insert(QStringLiteral("access_level"), s.access_level);
                o.insert(QStringLiteral("last_answer"), timestamp(s.last_answer));
            } else {
                o.insert(QStringLiteral("error"), s.reason);
            }
            array.append(o);
        }
        print_json(array);
    } else {
        TextTable table({QStringLiteral("NAME"), QStringLiteral("FOLDER"), QStringLiteral("STATE"), QStringLiteral("VERSION"),
                         QStringLiteral("ACCESS"), QStringLiteral("RTT"), QStringLiteral("ERROR")});
        for (const ControllerStatus &s : statuses)
            table.add({s.name, s.folder, s.state_text(), s.answered() ? s.version : QString(),
                       s.answered() ? QString::number(s.access_level) : QString(),
                       s.answered() ? QStringLiteral("%1 ms").arg(s.round_trip.count()) : QString(), s.answered() ? QString() : s.reason});
        table.write(io_.out);
    }
    return exit_status(failed, unreachable);
}

int CliApp::program(const QString &command, const QList<OrvoSettings> &records)
{
    // Any command text other than start or stop becomes restart.
    const ProgramAction action = command == QLatin1String("start")  ? ProgramAction::start
                                 : command == QLatin1String("stop") ? ProgramAction::stop
                                                                    : ProgramAction::restart;
    // The batch gets one proxy per record from ssh_ and runs at most in_flight_ controllers at
    // once.
    FleetBatch batch([this](const OrvoSettings &record) { return ssh_->proxy(record); }, in_flight_);
    int done = 0;
    const QVector<BatchResult> results = batch.run(action, records, [&](int, const BatchResult &result) {
        // Only the final states, done and failed, move the counter. Other callbacks for the same
        // controller would count it twice.
        if (result.state == BatchResult::State::done || result.state == BatchResult::State::failed)
            progress(++done, int(records.size()));
    });
    end_progress();

    return report_batch(results);
}

int CliApp::report_batch(const QVector<BatchResult> &results)
{
    int failed = 0;
    int unreachable = 0;
    // A controller counts as unreachable only when it failed and was flagged unreachable. This
    // keeps unreachable a subset of failed, as exit_status expects.
    for (const BatchResult &r : results) {
        failed += r.state == BatchResult::State::failed ? 1 : 0;
        unreachable += r.state == BatchResult::State::failed && r.unreachable ? 1 : 0;
    }
    // Anything that is not done is shown as unreachable or failed, according to the flag.
    auto result_key = [](const BatchResult &r) {
        if (r.state == BatchResult::State::done)
            return QStringLiteral("done");
        return r.unreachable ? QStringLiteral("unreachable") : QStringLiteral("failed");
    };
    if (json_) {
        QJsonArray array;
        for (const BatchResult &r : results) {
            QJsonObject o{{QStringLiteral("name"), r.name}, {QStringLiteral("folder"), r.folder}, {QStringLiteral("result"), result_key(r)}};
            if (r.state != BatchResult::State::done)
                o.insert(QStringLiteral("error"), r.reason);
            array.append(o);
        }
        print_json(array);
    } else {
        TextTable table({QStringLiteral("NAME"), QStringLiteral("FOLDER"), QStringLiteral("RESULT"), QStringLiteral("ERROR")});
        for (const BatchResult &r : results)
            table.add({r.name, r.folder, result_key(r), r.state == BatchResult::State::done ? QString() : r.reason});
        table.write(io_.out);
    }
    return exit_status(failed, unreachable);
}

namespace {

// A file name made of a connection's name: no folders, no hidden or parent names.
QString file_name_of(const QString &name)
{
    // Slashes and backslashes become underscores, then leading dots are dropped. ".lab/a" becomes
    // "lab_a", and a name of only dots, such as "..", becomes "program".
    QString file = name;
    file.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    while (file.startsWith(QLatin1Char('.')))
        file.remove(0, 1);
    return file.isEmpty() ? QStringLiteral("program") : file;
}

}  // namespace

int CliApp::download(const OrvoSettings &record, const QString &directory, const QString &format, bool lumexa)
{
    // The folder is not created. A missing folder is a usage error, reported before the controller
    // is contacted.
    const QDir dir(directory);
    if (!dir.exists()) {
        io_.err << "pellicon-cli: the folder \"" << directory << "\" does not exist\n";
        return ExitCode::USAGE;
    }
    // The file extension is the requested format, zip or tgz.
    const QString path = dir.filePath(QStringLiteral("%1.%2").arg(file_name_of(record.name), format));
    QByteArray archive;
    try {
        auto proxy = ssh_->proxy(record);
        // The service is asked for "zip" or "tar", so a tgz download is requested as "tar",
        // together with the Lumexa flag.
        const QVariant answer = proxy->call(QStringLiteral("plcdownload"),
                                            {format == QLatin1String("zip") ? QStringLiteral("zip") : QStringLiteral("tar"), lumexa});
        // An answer that is not bytes, or empty bytes, counts as a failure and not as unreachable.
        if (answer.userType() != QMetaType::QByteArray || answer.toByteArray().isEmpty()) {
            io_.err << "pellicon-cli: " << record.name << ": the controller sent no archive\n";
            return ExitCode::SOME_FAILED;
        }
        archive = answer.toByteArray();
    } catch (const TransportError &e) {
        io_.err << "pellicon-cli: " << record.name << ": " << e.happened() << "\n";
        return ExitCode::UNREACHABLE;
    } catch (const RemoteError &e) {
        io_.err << "pellicon-cli: " << record.name << ": " << e.happened() << "\n";
        return ExitCode::SOME_FAILED;
    } catch (const std::runtime_error &e) {  // the SSH tunnel
        io_.err << "pellicon-cli: " << record.name << ": " << e.what() << "\n";
        return ExitCode::UNREACHABLE;
    }
    // QSaveFile writes to a temporary file and replaces the path only on commit. An existing
    // archive therefore stays as it was when any step fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit()) {
        io_.err << "pellicon-cli: cannot write " << path << ": " << file.errorString() << "\n";
        return ExitCode::SOME_FAILED;
    }
    // JSON reports the name, path and size in bytes. Text prints only the path, so scripts can
    // take it from standard output.
    if (json_)
        print_json(QJsonObject{{QStringLiteral("name"), record.name}, {QStringLiteral("file"), path}, {QStringLiteral("bytes"), archive.size()}});
    else
        io_.out << path << "\n";
    return ExitCode::DONE;
}
