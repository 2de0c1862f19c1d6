// pellicon-cli upload: one archive, unpacked once, sent to many controllers at once.
#include "cli/CliApp.h"

#include "cli/ExitCode.h"
#include "cli/TextTable.h"
#include "connection/ServerProxy.h"
#include "fleet/FleetJobs.h"
#include "fleet/SshAccess.h"
#include "transfer/ProgramUpload.h"

#include <QFileInfo>
#include <QTemporaryDir>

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

    FleetJobs jobs([this](const OrvoSettings &record) { return ssh_->proxy(record); }, std::min(in_flight_, FleetJobs::DEFAULT_THREADS));
    int done = 0;
    const QVector<BatchResult> results = jobs.run(
        records,
        [&](ServerProxy &proxy, const OrvoSettings &, const std::atomic<bool> *) {
            const ProgramUpload::Sent sent = ProgramUpload::send(proxy, unpacked.files, remove_all);
            return FleetJobs::Outcome{sent.outcome == ProgramUpload::Sent::Outcome::done,
                                      sent.outcome == ProgramUpload::Sent::Outcome::unreachable, sent.reason};
        },
        [&](int, const BatchResult &result) {
            if (result.state == BatchResult::State::done || result.state == BatchResult::State::failed)
                progress(++done, int(records.size()));
        });
    end_progress();
    return report_batch(results);
}
