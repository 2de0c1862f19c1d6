/*
 * Builds FleetJobs::Job callables that each run against one controller's ServerProxy. upload sends
 * one program archive to every controller, download saves each controller's program, and
 * fetch_logs saves two logs. Each job returns an Outcome: a success flag, a flag that only upload
 * sets when the controller was unreachable, and a reason text. upload shares one unpacked copy of
 * the archive among all its calls through a shared_ptr and call_once. download and fetch_logs
 * write under target, in a folder per controller from controller_folder.
 */
#include "overview/BatchJobs.h"

#include "admin/LogStream.h"
#include "connection/ServerProxy.h"
#include "transfer/ArchiveExtract.h"
#include "transfer/ProgramUpload.h"
#include "transfer/TransferCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>
#include <mutex>

namespace BatchJobs {

namespace {

// A namespace has no QObject tr(), so texts are translated under the "BatchJobs" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("BatchJobs", text);
}

// Both slash kinds become underscores and leading dots are dropped. Example: "../plc" becomes
// ".._plc", then "_plc"; "..." becomes empty, then "_".
QString safe_file_name(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("_") : name;
}

// The archive unpacked once for all controllers; the folder goes when the last job is gone.
struct UnpackedArchive {
    // Shared by every copy of one upload job, so that the archive is unpacked once per job, not
    // once per controller.
    std::once_flag once;
    QTemporaryDir folder;
    ProgramUpload::Unpacked unpacked;
    QString refusal;  // why nothing is sent; empty when the files can go
};

// This runs only for the first controller, with that call's cancel flag. Any refusal stored here,
// "Cancelled" included, is then returned for every controller. Skipped entries refuse too, so a
// partial program is never sent.
void unpack_once(UnpackedArchive &source, const QString &archive, const std::atomic<bool> *cancel)
{
    if (!source.folder.isValid()) {
        source.refusal = tr("Cannot make a temporary folder: %1").arg(source.folder.errorString());
        return;
    }
    ArchiveExtract::Progress progress;
    progress.cancelled = [cancel] { return cancel && cancel->load(); };
    source.unpacked = ProgramUpload::unpack(archive, source.folder.path(), progress);
    if (source.unpacked.cancelled)
        source.refusal = tr("Cancelled");
    else if (!source.unpacked.ok)
        source.refusal = tr("Cannot extract the archive; nothing was sent.\n%1").arg(source.unpacked.error);
    else if (!source.unpacked.skipped.isEmpty())
        source.refusal = tr("These entries of the archive were not unpacked; nothing was sent:\n%1")
                             .arg(source.unpacked.skipped.join(QLatin1Char('\n')));
}

}  // namespace

// Example: target "/out", folder "Hall 1", name "a/b" gives "/out/Hall 1/a_b"; with an empty
// folder, "/out/a_b".
QString controller_folder(const QString &target, const OrvoSettings &record)
{
    QDir dir(target);
    const QString name = safe_file_name(record.name);
    return record.folder.isEmpty() ? dir.filePath(name) : dir.filePath(safe_file_name(record.folder) + QLatin1Char('/') + name);
}

FleetJobs::Job upload(const QString &archive, bool remove_all)
{
    auto source = std::make_shared<UnpackedArchive>();
    return [source, archive, remove_all](ServerProxy &proxy, const OrvoSettings &, const std::atomic<bool> *cancel) {
        // Concurrent callers wait in call_once until the first one has finished unpacking.
        std::call_once(source->once, [&] { unpack_once(*source, archive, cancel); });
        if (!source->refusal.isEmpty())
            return FleetJobs::Outcome{false, false, source->refusal};
        const ProgramUpload::Sent sent = ProgramUpload::send(proxy, source->unpacked.files, remove_all, cancel);
        return FleetJobs::Outcome{sent.outcome == ProgramUpload::Sent::Outcome::done,
                                  sent.outcome == ProgramUpload::Sent::Outcome::unreachable, sent.reason};
    };
}

FleetJobs::Job download(const QString &target)
{
    // An existing "program" folder is refused, so an earlier download is never overwritten. The
    // answer is checked before any folder is made, so a failed call leaves none behind.
    return [target](ServerProxy &proxy, const OrvoSettings &record, const std::atomic<bool> *cancel) {
        const QString folder = controller_folder(target, record);
        const QString program = QDir(folder).filePath(QStringLiteral("program"));
        if (QFileInfo::exists(program))
            return FleetJobs::Outcome{false, false, tr("The folder \"%1\" already exists.").arg(program)};
        const QVariant answer = proxy.call(QStringLiteral("plcdownload"), {QStringLiteral("zip"), false});
        if (!TransferCalls::is_bytes(answer) || answer.toByteArray().isEmpty())
            return FleetJobs::Outcome{false, false, tr("The controller sent no archive.")};
        if (!QDir().mkpath(program))
            return FleetJobs::Outcome{false, false, tr("Cannot make the folder \"%1\".").arg(program)};
        // The temporary zip sits in the controller's folder and is deleted when `zip` goes out of
        // scope. flush() is needed because the extractor reads it by file name.
        QTemporaryFile zip(QDir(folder).filePath(QStringLiteral(".program-XXXXXX.zip")));
        const QByteArray bytes = answer.toByteArray();
        if (!zip.open() || zip.write(bytes) != bytes.size() || !zip.flush())
            return FleetJobs::Outcome{false, false, tr("Cannot save the archive: %1").arg(zip.errorString())};
        ArchiveExtract::Progress progress;
        progress.cancelled = [cancel] { return cancel && cancel->load(); };
        const ArchiveExtract::Result result = ArchiveExtract::extract(zip.fileName(), ArchiveExtract::Format::Zip, program, {}, progress);
        // A failed or cancelled extraction removes the partial program folder. Skipped entries
        // keep the folder but still report failure.
        if (!result.ok) {
            QDir(program).removeRecursively();
            return FleetJobs::Outcome{false, false,
                                      result.cancelled ? tr("Cancelled") : tr("Cannot extract the archive: %1").arg(result.error)};
        }
        if (!result.skipped.isEmpty())
            return FleetJobs::Outcome{false, false,
                                      tr("These entries of the archive were left out:\n%1").arg(result.skipped.join(QLatin1Char('\n')))};
        return FleetJobs::Outcome{true, false, {}};
    };
}

FleetJobs::Job fetch_logs(const QString &target)
{
    // Each log goes through a QSaveFile, so a log left uncommitted after a failure or a cancel is
    // not kept. Cancel is checked before every block.
    return [target](ServerProxy &proxy, const OrvoSettings &record, const std::atomic<bool> *cancel) {
        const QString folder = controller_folder(target, record);
        if (!QDir().mkpath(folder))
            return FleetJobs::Outcome{false, false, tr("Cannot make the folder \"%1\".").arg(folder)};
        const std::pair<const char *, const char *> LOGS[] = {{"load_applog", "program.log"}, {"load_plclog", "service.log"}};
        for (const auto &[method, name] : LOGS) {
            QSaveFile file(QDir(folder).filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly))
                return FleetJobs::Outcome{false, false, tr("Cannot write %1: %2").arg(file.fileName(), file.errorString())};
            // Block by block into the file: a long log never sits in memory whole.
            LogStream stream(16384);
            do {
                if (cancel && cancel->load())
                    return FleetJobs::Outcome{false, false, tr("Cancelled")};
                // next_arguments gives the arguments for the next block, and take classifies the
                // answer. The loop runs until the stream reports its end.
                switch (stream.take(proxy.call(QLatin1String(method), stream.next_arguments()))) {
                case LogCursor::Outcome::Text:
                    file.write(stream.bytes());
                    break;
                case LogCursor::Outcome::CannotAccess:
                    return FleetJobs::Outcome{false, false, tr("The controller cannot read its log.")};
                case LogCursor::Outcome::NewFile:
                    // Read from the start of the new file: what came before is another log.
                    if (!file.seek(0) || !file.resize(0))
                        return FleetJobs::Outcome{false, false, tr("Cannot write %1: %2").arg(file.fileName(), file.errorString())};
                    break;
                case LogCursor::Outcome::Nothing:
                    break;
                }
            } while (!stream.at_end());
            if (!file.commit())
                return FleetJobs::Outcome{false, false, tr("Cannot write %1: %2").arg(file.fileName(), file.errorString())};
        }
        return FleetJobs::Outcome{true, false, {}};
    };
}

}  // namespace BatchJobs
