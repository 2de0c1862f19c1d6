// pellicon-cli get, set and snapshot: IO values of one controller, with the watch mode's codec
// and snapshot file.
#include "cli/CliApp.h"

#include "cli/ExitCode.h"
#include "cli/TextTable.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "fleet/SshAccess.h"
#include "watch/IoLayout.h"
#include "watch/IoSnapshot.h"
#include "watch/WriteBatch.h"

#include <QJsonArray>
#include <QJsonObject>

// Turns an exception from a controller call into one stderr line, prefixed with the controller's
// name, and an exit code. Only a TransportError gives UNREACHABLE. A RemoteError,
// DescriptionError, SnapshotError or any other exception gives SOME_FAILED. The first dynamic_cast
// that matches decides the text, so the order matters if one of these types derives from another.
// Both the name and the text go through TextTable::printable, so control characters in a
// controller's answer cannot move the terminal's cursor.
int CliApp::report_failure(const OrvoSettings &record, const std::exception &error)
{
    QString text;
    int code = ExitCode::SOME_FAILED;
    if (const auto *transport = dynamic_cast<const TransportError *>(&error)) {
        text = transport->happened();
        code = ExitCode::UNREACHABLE;
    } else if (const auto *remote = dynamic_cast<const RemoteError *>(&error)) {
        text = remote->happened();
    } else if (const auto *description = dynamic_cast<const DescriptionError *>(&error)) {
        text = description->text();
    } else if (const auto *file = dynamic_cast<const SnapshotError *>(&error)) {
        text = file->text();
    } else {
        text = QString::fromUtf8(error.what());
    }
    io_.err << "pellicon-cli: " << TextTable::printable(record.name) << ": " << TextTable::printable(text) << "\n";
    return code;
}

namespace {

// One IO named on the command line, as found in the layout. It holds the name as typed, the entry,
// the position later passed to layout.devices.name, and whether the layout lists it as an output.
struct NamedIo {
    QString name;
    const IoEntry *entry = nullptr;
    int position = 0;
    bool output = false;
};

QString kind_of(bool output)
{
    return output ? QStringLiteral("output") : QStringLiteral("input");
}

}  // namespace

// Reads the layout and the whole process image once, before looking anything up, so every value
// shown comes from the same read. Every name is looked up before anything is printed, so one
// unknown name ends with USAGE and no rows. A failure to open the SSH proxy is reported here as
// UNREACHABLE. A failure while reading the layout or the image goes through report_failure.
int CliApp::get(const OrvoSettings &record, const QStringList &ios, IoValueText::Format format)
{
    std::unique_ptr<ServerProxy> proxy;
    IoLayout layout;
    ProcessImage image;
    try {
        proxy = ssh_->proxy(record);
    } catch (const std::exception &e) {  // the SSH tunnel
        io_.err << "pellicon-cli: " << TextTable::printable(record.name) << ": " << e.what() << "\n";
        return ExitCode::UNREACHABLE;
    }
    try {
        layout = IoLayout::read(*proxy);
        image = read_process_image(*proxy);
    } catch (const std::exception &e) {
        return report_failure(record, e);
    }
    QVector<NamedIo> named;
    for (const QString &name : ios) {
        NamedIo io{name};
        // layout.find fills position and output through the pointers. A null entry means the name
        // is not in the layout.
        io.entry = layout.find(name, &io.position, &io.output);
        if (!io.entry) {
            io_.err << "pellicon-cli: " << TextTable::printable(record.name) << " has no IO \"" << TextTable::printable(name) << "\"\n";
            return ExitCode::USAGE;
        }
        named.append(io);
    }
    QJsonArray array;
    TextTable table({QStringLiteral("IO"), QStringLiteral("DEVICE"), QStringLiteral("KIND"), QStringLiteral("VALUE")});
    for (const NamedIo &io : named) {
        const std::optional<RowSettings> row = IoValueText::row_for(*io.entry, format);
        // An IO that cannot have the format asked for shows as the IO window shows it.
        const QString value = IoValueText::show(row ? *row : RowSettings::from_entry(*io.entry), image.value(*io.entry));
        // The device name comes from the position that layout.find gave, not from the entry
        // itself.
        const QString device = layout.devices.name(io.position);
        // Every IO is added both to the JSON array and to the table. json_ then picks which of the
        // two is printed.
        array.append(QJsonObject{{QStringLiteral("io"), io.name},
                                 {QStringLiteral("device"), device},
                                 {QStringLiteral("kind"), kind_of(io.output)},
                                 {QStringLiteral("value"), value}});
        table.add({io.name, device, kind_of(io.output), value});
    }
    if (json_)
        print_json(array);
    else
        table.write(io_.out);
    return ExitCode::DONE;
}

// Runs three passes: it splits every argument, then connects and reads the layout, then checks
// every name and value. The first bad one returns USAGE before anything is written. Only when all
// pass is the batch sent, and it is sent as a whole.
int CliApp::set(const OrvoSettings &record, const QStringList &assignments, IoValueText::Format format)
{
    QVector<std::pair<QString, QString>> wanted;
    for (const QString &assignment : assignments) {
        const int at = assignment.indexOf(QLatin1Char('='));
        // at <= 0 rejects an argument without '=' (indexOf gives -1) and one that starts with it,
        // such as "=5" (0). "Q1=" passes with an empty value text, which the parser then judges.
        if (at <= 0) {
            io_.err << "pellicon-cli: \"" << TextTable::printable(assignment) << "\" is no IO=VALUE\n";
            return ExitCode::USAGE;
        }
        wanted.append({assignment.left(at), assignment.mid(at + 1)});
    }
    std::unique_ptr<ServerProxy> proxy;
    IoLayout layout;
    try {
        proxy = ssh_->proxy(record);
    } catch (const std::exception &e) {
        io_.err << "pellicon-cli: " << TextTable::printable(record.name) << ": " << e.what() << "\n";
        return ExitCode::UNREACHABLE;
    }
    try {
        layout = IoLayout::read(*proxy);
    } catch (const std::exception &e) {
        return report_failure(record, e);
    }
    // Every value is checked before the first one is written.
    WriteBatch batch;
    for (const auto &[name, text] : wanted) {
        int position = 0;
        bool output = false;
        const IoEntry *entry = layout.find(name, &position, &output);
        // The checks are chained through problem: each later check runs only while problem is
        // still empty. So *entry is used only once the IO was found, and *row only once row_for
        // gave one.
        QString problem;
        if (!entry)
            problem = QStringLiteral("%1 has no IO \"%2\"").arg(record.name, name);
        else if (!output)
            problem = QStringLiteral("\"%1\" is an input; only outputs are written").arg(name);
        std::optional<RowSettings> row;
        // row is assigned inside the condition. It stays empty only when row_for refuses the
        // requested format for this IO.
        if (problem.isEmpty() && !(row = IoValueText::row_for(*entry, format)))
            problem = QStringLiteral("\"%1\" cannot be written in that format").arg(name);
        std::optional<QVariant> value;
        QString why;
        // why receives the parser's reason and forms the middle of the message. For example, an
        // input text "abc" gives "Q1" followed by the reason, then not "abc".
        if (problem.isEmpty() && !(value = IoValueText::parse(*row, text, &why)))
            problem = QStringLiteral("\"%1\" %2, not \"%3\"").arg(name, why, text);
        if (!problem.isEmpty()) {
            io_.err << "pellicon-cli: " << TextTable::printable(problem) << "\nNothing was written.\n";
            return ExitCode::USAGE;
        }
        // The position stored in the batch is the one layout.find gave for this name.
        batch.add(position, name, *value);
    }
    QVector<WriteBatch::Result> results;
    try {
        // An exception from the batch as a whole goes to report_failure. Failures of single writes
        // come back as results instead.
        results = batch.run(*proxy);
    } catch (const std::exception &e) {
        return report_failure(record, e);
    }
    int refused = 0;
    int undelivered = 0;
    QJsonArray array;
    TextTable table({QStringLiteral("IO"), QStringLiteral("RESULT"), QStringLiteral("ERROR")});
    for (const WriteBatch::Result &r : results) {
        // A failed write that was delivered counts only as refused. One that was never delivered
        // counts as both refused and undelivered. For example, results done, refused and
        // unreachable give refused 2 and undelivered 1, which exit_status turns into the exit
        // code.
        refused += r.ok ? 0 : 1;
        undelivered += r.delivered ? 0 : 1;
        const QString result = r.ok ? QStringLiteral("done") : r.delivered ? QStringLiteral("refused") : QStringLiteral("unreachable");
        QJsonObject o{{QStringLiteral("io"), r.name}, {QStringLiteral("result"), result}};
        if (!r.ok)
            o.insert(QStringLiteral("error"), r.message);
        array.append(o);
        table.add({r.name, result, r.ok ? QString() : r.message});
    }
    if (json_)
        print_json(array);
    else
        table.write(io_.out);
    return exit_status(refused, undelivered);
}

// Everything after opening the proxy shares one try block. So a failure while reading the layout
// or the image, or while saving the file, goes through report_failure; only a proxy failure is
// reported directly as UNREACHABLE.
int CliApp::snapshot(const OrvoSettings &record, const QString &path)
{
    try {
        std::unique_ptr<ServerProxy> proxy;
        try {
            proxy = ssh_->proxy(record);
        } catch (const std::exception &e) {
            io_.err << "pellicon-cli: " << TextTable::printable(record.name) << ": " << e.what() << "\n";
            return ExitCode::UNREACHABLE;
        }
        const IoLayout layout = IoLayout::read(*proxy);
        // The snapshot gets the controller's name, the device, input and output lists of one
        // layout read, and a process image read after that layout.
        const IoSnapshot snapshot = IoSnapshot::take(record.name, layout.devices, layout.inputs, layout.outputs,
                                                     read_process_image(*proxy));
        snapshot.save(path);
        // The path or the JSON summary is printed only after save has returned without throwing.
        if (json_)
            print_json(QJsonObject{{QStringLiteral("name"), record.name},
                                   {QStringLiteral("file"), path},
                                   {QStringLiteral("ios"), int(snapshot.ios().size())}});
        else
            io_.out << path << "\n";
        return ExitCode::DONE;
    } catch (const std::exception &e) {
        return report_failure(record, e);
    }
}
