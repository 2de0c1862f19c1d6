/*
 * Runs the program dialog's upload in two background workers. ExtractJob unpacks an archive,
 * reporting progress in ArchiveExtract::PROGRESS_STEPS steps and stopping when interruption is
 * requested. SendProgramJob sends the files below the root one at a time through the connection
 * manager, one step per file. Callers read each job's result after its run returns.
 */
#include "transfer/ProgramUploadJobs.h"

#include "connection/ConnectionManager.h"
#include "transfer/ProgramUpload.h"
#include "transfer/SendFile.h"
#include "transfer/TransferCalls.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "orvoprogram")
}

ExtractJob::ExtractJob(const QString &archive, ArchiveExtract::Format format, const QString &target, QObject *parent)
    : BackgroundWorker(parent), archive_(archive), format_(format), target_(target)
{
}

void ExtractJob::run()
{
    emit steps_todo(ArchiveExtract::PROGRESS_STEPS);
    emit status_message(tr("Unpacking the archive..."));
    ArchiveExtract::Progress progress;
    progress.report = [this](int done) { emit steps_done(done); };
    // The extractor polls this lambda, so an interruption request from the progress dialog stops
    // unpacking at its next check.
    progress.cancelled = [this] { return isInterruptionRequested(); };
    try {
        result_ = ArchiveExtract::extract(archive_, format_, target_, {}, progress);
    } catch (const std::exception &e) {
        // Nothing may leave the thread; out of memory in the reader ends the upload instead.
        result_ = {};
        result_.error = QString::fromLocal8Bit(e.what());
    }
    if (result_.cancelled)
        check_cancel();  // shows the interruption text for a moment
}

SendProgramJob::SendProgramJob(const QString &folder, const QStringList &files, const QString &root,
                               const QString &start_program, QObject *parent)
    : BackgroundWorker(parent), folder_(folder), start_program_(start_program)
{
    // Paths and names are kept in two parallel lists that share each index.
    for (const ProgramUpload::File &file : ProgramUpload::files_below_root(folder, files, root)) {
        files_ << file.path;
        names_ << file.name;
    }
}

void SendProgramJob::run()
{
    try {
        send_all();
    } catch (const SendFile::Error &e) {
        qCCritical(lc).noquote() << e.message();
        // A size check or a file read that fails ends here as ReadFailed, so outcome_ never stays
        // at its default, Cancelled, after an exception.
        read_error_ = e.message();
        outcome_ = Outcome::ReadFailed;
    } catch (const std::exception &e) {
        qCCritical(lc).noquote() << "Upload failed:" << e.what();
        read_error_ = QString::fromLocal8Bit(e.what());
        outcome_ = Outcome::ReadFailed;
    }
}

void SendProgramJob::send_all()
{
    emit steps_todo(static_cast<int>(files_.size()));
    // A file too large to send is found before the first one goes.
    for (const QString &file : files_)
        SendFile::check_size(file);
    for (int i = 0; i < files_.size(); ++i) {
        const QString &name = names_.at(i);
        emit status_message(name);
        // The flag is set when the send is attempted, before the controller's answer arrives.
        if (name == start_program_)
            start_program_sent_ = true;
        const QVariant answer = cm().call_remote_function(QStringLiteral("plcupload"), {SendFile::gzip(files_.at(i)), name});
        // An invalid QVariant means the call itself failed (TransmissionFailed). A valid answer
        // that is not true means the controller refused the file (Refused).
        if (!answer.isValid()) {
            outcome_ = Outcome::TransmissionFailed;
            return;
        }
        if (!TransferCalls::is_true(answer)) {
            qCWarning(lc).noquote() << "Orvo refused" << name;
            outcome_ = Outcome::Refused;
            return;
        }
        emit steps_done(i + 1);
        // A cancel after a file returns with outcome_ still Cancelled, and the files already sent
        // remain on the controller.
        if (check_cancel())
            return;
    }
    outcome_ = Outcome::Done;
}
