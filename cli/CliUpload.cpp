// pellicon-cli upload: one archive, unpacked once, sent to many controllers at once, each
// controller's program kept in its history first.
#include "cli/CliApp.h"

#include "cli/ExitCode.h"
#include "cli/TextTable.h"
#include "connection/ServerProxy.h"
#include "fleet/FleetJobs.h"
#include "fleet/SshAccess.h"
#include "transfer/HistorySettings.h"
#include "transfer/KeptProgram.h"
#include "transfer/ProgramUpload.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

// Checks the archive and unpacks it once into a temporary folder before any controller is
// contacted. A missing file, a failed unpack, or skipped entries without allow_skipped all end
// with USAGE, and nothing is sent.
int CliApp::upload(const QString &archive, const QList<OrvoSettings> &records, bool remove_all, bool allow_skipped)
{
    if (!QFileInfo(archive).isFile()) {
        io_.err << "pellicon-cli: the file \"" << TextTable::printable(archive) << "\" does not exist\n";
        return ExitCode::USAGE;
    }
    // Removed with everything in it when the upload ends, whatever happened.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        io_.err << "pellicon-cli: cannot make a temporary folder: " << temp.errorString() << "\n";
        return ExitCode::SOME_FAILED;
    }
    const ProgramUpload::Unpacked unpacked = ProgramUpload::unpack(archive, temp.path());
    // Skipped entries are printed before unpacked.ok is checked, so they appear even when the
    // unpack fails.
    for (const QString &entry : unpacked.skipped)
        io_.err << "pellicon-cli: left out of the archive: " << TextTable::printable(entry) << "\n";
    if (!unpacked.ok) {
        io_.err << "pellicon-cli: " << TextTable::printable(archive) << ": " << unpacked.error << "\nNothing was sent.\n";
        return ExitCode::USAGE;
    }
    if (!unpacked.skipped.isEmpty() && !allow_skipped) {
        io_.err << "pellicon-cli: nothing was sent; --allow-skipped sends the other files of the archive\n";
        return ExitCode::USAGE;
    }

    // At most in_flight_ jobs run at once, and never more than FleetJobs::DEFAULT_THREADS. Each
    // job gets its proxy from ssh_.
    FleetJobs jobs([this](const OrvoSettings &record) { return ssh_->proxy(record); }, std::min(in_flight_, FleetJobs::DEFAULT_THREADS));
    int done = 0;
    // Each controller's program is kept in its history before the upload replaces it; one whose
    // program cannot be downloaded is still sent to, and named on stderr afterwards.
    QMutex lock;
    // Appended to from the job threads, so each append holds lock. It is read only after jobs.run
    // has returned.
    QStringList without_safety_net;
    const QVector<BatchResult> results = jobs.run(
        records,
        [&](ServerProxy &proxy, const OrvoSettings &record, const std::atomic<bool> *) {
            QString fault;
            const UploadPreview::Call call = UploadPreview::noting_faults(proxy, fault);
            // Each controller gets its own folder under kept/, named by its connection key, so
            // parallel jobs never write into one folder.
            const QString folder = temp.filePath(QStringLiteral("kept/") + HistorySettings::connection_key(record));
            QString problem = QDir().mkpath(folder) ? KeptProgram::download_and_keep(call, record, folder, QStringLiteral("pellicon-cli upload"))
                                                    : QStringLiteral("cannot make the folder %1").arg(folder);
            if (!problem.isEmpty()) {
                QMutexLocker guard(&lock);
                // The problem and the fault are joined with a blank and trimmed, so an empty fault
                // leaves no trailing blank.
                without_safety_net << record.name + QStringLiteral(": ") + QStringList{problem, fault}.join(QLatin1Char(' ')).trimmed();
            }
            const ProgramUpload::Sent sent = ProgramUpload::send(proxy, unpacked.files, remove_all);
            // The first flag says the upload was done, the second that the controller was
            // unreachable; the reason comes last.
            return FleetJobs::Outcome{sent.outcome == ProgramUpload::Sent::Outcome::done,
                                      sent.outcome == ProgramUpload::Sent::Outcome::unreachable, sent.reason};
        },
        [&](int, const BatchResult &result) {
            // Only results that reached done or failed move the progress count. Any other state
            // leaves it unchanged.
            if (result.state == BatchResult::State::done || result.state == BatchResult::State::failed)
                progress(++done, int(records.size()));
        });
    end_progress();
    for (const QString &line : std::as_const(without_safety_net))
        io_.err << "pellicon-cli: no safety net, the program it replaced is not kept: " << TextTable::printable(line) << "\n";
    return report_batch(results);
}
