/*
 * Builds the safety net for a batch upload. The constructor unpacks the archive into a temporary
 * folder held in a shared state. preview() returns a job that downloads each controller's program
 * into its own folder beside the archive and compares it with the archive. upload() returns a job
 * that keeps that download in the history before sending the unpacked files. Both jobs capture the
 * shared state by pointer and meet through a mutex-guarded map keyed by connection key, so
 * preview() must run first: a controller it never stored is sent to without a kept copy.
 */
#include "overview/BatchSafetyNet.h"

#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "transfer/HistorySettings.h"
#include "transfer/KeptProgram.h"
#include "transfer/VersionHistory.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Lets the lambdas below, which run outside any QObject, translate under the context
// "BatchSafetyNet".
QString tr(const char *text) { return QCoreApplication::translate("BatchSafetyNet", text); }

}  // namespace

BatchSafetyNet::BatchSafetyNet(const QString &archive, bool remove_all, const ArchiveExtract::Progress &progress)
    : d_(std::make_shared<Shared>())
{
    d_->remove_all = remove_all;
    // QTemporaryDir makes its folder when it is constructed; when that failed, every later step
    // would have nowhere to write, so the archive is refused.
    if (!d_->work.isValid()) {
        refusal_ = tr("Cannot make a temporary folder: %1").arg(d_->work.errorString());
        return;
    }
    // The archive goes into "upload", so the controllers' downloads under "controllers/" sit
    // beside it without mixing with it.
    const QString target = d_->work.filePath(QStringLiteral("upload"));
    if (!QDir().mkpath(target)) {
        refusal_ = tr("Cannot make a temporary folder: %1").arg(target);
        return;
    }
    // A cancel through `progress` during unpacking also ends as a refusal, so ok() is false and
    // nothing reaches a controller.
    d_->unpacked = ProgramUpload::unpack(archive, target, progress);
    if (d_->unpacked.cancelled) {
        refusal_ = tr("Cancelled");
        return;
    }
    if (!d_->unpacked.ok) {
        refusal_ = tr("Cannot extract the archive; nothing was sent.\n%1").arg(d_->unpacked.error);
        return;
    }
    // Left-out entries refuse the archive even though unpacking succeeded, listing each entry on
    // its own line.
    if (!d_->unpacked.skipped.isEmpty()) {
        refusal_ = tr("These entries of the archive were not unpacked; nothing was sent:\n%1")
                       .arg(d_->unpacked.skipped.join(QLatin1Char('\n')));
        return;
    }
    // The files as the controller will name them, below the folder that the upload root chose.
    const ProgramUpload::File &first = d_->unpacked.files.first();
    // The root is the first file's path minus its name and the separator before it. For example,
    // path "upload/prog/main.st" (19 characters) with name "main.st" (7) keeps left(11), which is
    // "upload/prog". This needs at least one file here.
    d_->upload_tree.root = first.path.left(first.path.size() - first.name.size() - 1);
    for (const ProgramUpload::File &file : std::as_const(d_->unpacked.files))
        d_->upload_tree.files << file.name;
}

QString BatchSafetyNet::Shared::folder_of(const OrvoSettings &record) const
{
    // The folder is keyed like the controllers map, so find() and the download folder agree for
    // one record.
    return work.filePath(QStringLiteral("controllers/") + HistorySettings::connection_key(record));
}

std::shared_ptr<const BatchSafetyNet::Controller> BatchSafetyNet::Shared::find(const OrvoSettings &record) const
{
    // The jobs for several controllers run on worker threads, so the map is read under the same
    // lock preview() writes it with.
    QMutexLocker guard(&lock);
    // value() yields an empty pointer for a record preview() never stored.
    return controllers.value(HistorySettings::connection_key(record));
}

FleetJobs::Job BatchSafetyNet::preview()
{
    // Captures the shared state rather than this, so the job can outlive the BatchSafetyNet
    // object.
    return [d = d_](ServerProxy &proxy, const OrvoSettings &record, const std::atomic<bool> *cancel) {
        auto controller = std::make_shared<Controller>();
        controller->name = record.name;
        controller->folder = d->folder_of(record);
        UploadPreview::Preview &preview = controller->preview;
        QString fault;
        try {
            // A refused download is no failure of the batch: the controller goes without a safety net.
            const UploadPreview::Call call = UploadPreview::noting_faults(proxy, fault);
            UploadPreview::Plan plan;
            plan.upload = d->upload_tree;
            plan.remove_others = d->remove_all;
            plan.start_program = KeptProgram::start_program(call);
            ArchiveExtract::Progress progress;
            // The job's cancel flag may be null, and then the download is never cancelled.
            progress.cancelled = [cancel] { return cancel && cancel->load(); };
            if (!QDir().mkpath(controller->folder))
                preview.problem = tr("Cannot make a temporary folder: %1").arg(controller->folder);
            else
                preview = UploadPreview::prepare(call, plan, controller->folder, {}, progress);
        } catch (const TransportError &e) {
            // Only a transport failure marks the controller unreachable; a remote error means it
            // answered.
            controller->unreachable = true;
            preview.problem = e.happened();
        } catch (const RemoteError &e) {
            preview.problem = e.happened();
        } catch (const std::exception &e) {
            preview.problem = QString::fromUtf8(e.what());
        }
        // A fault noted during a download that still failed goes below the problem, and trimmed()
        // drops the newline when the problem is empty.
        if (!preview.downloaded && !fault.isEmpty())
            preview.problem = QStringList{preview.problem, fault}.join(QLatin1Char('\n')).trimmed();
        // Found now, so that the user decides before anything is sent, as for a failed download.
        if (preview.downloaded && !preview.nothing_changes())
            controller->history_problem = VersionHistory(HistorySettings::history_folder(record)).check_writable();
        {
            // Stored under the connection key whatever happened, failures included, so
            // controllers() and upload() find this result.
            QMutexLocker guard(&d->lock);
            d->controllers.insert(HistorySettings::connection_key(record), controller);
        }
        return FleetJobs::Outcome{controller->safety_net(), controller->unreachable, controller->no_safety_net_reason()};
    };
}

QVector<BatchSafetyNet::Controller> BatchSafetyNet::controllers(const QList<OrvoSettings> &records,
                                                                 const QVector<BatchResult> &results) const
{
    QVector<Controller> found;
    for (int i = 0; i < records.size(); ++i) {
        const std::shared_ptr<const Controller> controller = d_->find(records[i]);
        if (controller) {
            found.append(*controller);
            continue;
        }
        Controller missing;
        missing.name = records[i].name;
        // A record preview() never stored takes its run's failure reason, or "Not compared" when
        // there is none or `results` is shorter than `records`.
        missing.preview.problem = i < results.size() && !results[i].reason.isEmpty() ? results[i].reason : tr("Not compared");
        missing.unreachable = i < results.size() && results[i].unreachable;
        found.append(missing);
    }
    return found;
}

FleetJobs::Job BatchSafetyNet::upload(const QString &note)
{
    return [d = d_, note](ServerProxy &proxy, const OrvoSettings &record, const std::atomic<bool> *cancel) {
        const std::shared_ptr<const Controller> controller = d->find(record);
        // Only a downloaded program can be known to match the archive; a failed download says
        // nothing about sameness.
        if (controller && controller->preview.downloaded) {
            // Counted as done, so the controller ends without anything being sent or kept.
            if (controller->preview.nothing_changes())
                return FleetJobs::Outcome{true, false, tr("Nothing to upload: the controller has the same files")};
        }
        if (controller && controller->safety_net()) {
            // Keeping comes before any file is sent, so a failure here leaves the controller
            // untouched.
            const QString error = KeptProgram::keep(record, controller->folder, controller->preview.start_program, note);
            if (!error.isEmpty())
                return FleetJobs::Outcome{false, false, tr("%1\nNothing was sent.").arg(error)};
        }
        // Every controller gets the same unpacked files; the cancel flag can stop the send
        // partway.
        const ProgramUpload::Sent sent = ProgramUpload::send(proxy, d->unpacked.files, d->remove_all, cancel);
        // Success only on done; the unreachable outcome marks the controller so, and any other
        // outcome fails with sent.reason.
        return FleetJobs::Outcome{sent.outcome == ProgramUpload::Sent::Outcome::done,
                                  sent.outcome == ProgramUpload::Sent::Outcome::unreachable, sent.reason};
    };
}
