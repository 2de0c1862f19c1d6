// pellicon-cli upload: one archive, unpacked once, sent to many controllers at once.
#include "cli/CliApp.h"

#include "cli/ExitCode.h"
#include "cli/TextTable.h"
#include "connection/ServerProxy.h"
#include "fleet/FleetBatch.h"
#include "fleet/SshAccess.h"
#include "transfer/ProgramUpload.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Each controller takes its files one after the other; this many controllers at a time keep
// the compression of the files busy without starving the machine.
constexpr int MAX_UPLOAD_THREADS = 16;

}  // namespace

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

    QVector<BatchResult> results;
    std::vector<std::unique_ptr<ServerProxy>> proxies;
    for (const OrvoSettings &record : records) {
        BatchResult result;
        result.id = record.internal_id;
        result.name = record.name;
        result.folder = record.folder;
        try {
            proxies.push_back(ssh_->proxy(record));  // SSH tunnels open here, one after the other
            result.state = BatchResult::State::running;
        } catch (const std::exception &e) {
            proxies.push_back(nullptr);
            result.state = BatchResult::State::failed;
            result.unreachable = true;
            result.reason = QString::fromUtf8(e.what());
        }
        results.append(result);
    }

    std::atomic<int> next{0};
    int done = 0;
    std::mutex progress_lock;
    auto work = [&] {
        for (int i = next++; i < results.size(); i = next++) {
            BatchResult &result = results[i];
            if (result.state == BatchResult::State::running) {
                const ProgramUpload::Sent sent = ProgramUpload::send(*proxies[size_t(i)], unpacked.files, remove_all);
                result.state = sent.outcome == ProgramUpload::Sent::Outcome::done ? BatchResult::State::done
                                                                                  : BatchResult::State::failed;
                result.unreachable = sent.outcome == ProgramUpload::Sent::Outcome::unreachable;
                result.reason = sent.reason;
            }
            const std::lock_guard<std::mutex> lock(progress_lock);
            progress(++done, int(results.size()));
        }
    };
    std::vector<std::thread> threads;
    const int thread_count = std::min({in_flight_, MAX_UPLOAD_THREADS, int(results.size())});
    for (int t = 1; t < thread_count; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    end_progress();
    return report_batch(results);
}
