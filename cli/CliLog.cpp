// pellicon-cli log: the program's or the service's log as plain text, once or followed.
#include "cli/CliApp.h"

#include "admin/LogStream.h"
#include "cli/ExitCode.h"
#include "cli/TextTable.h"
#include "connection/ServerProxy.h"
#include "fleet/SshAccess.h"

#include <QThread>

namespace {

// As large as the log viewer's blocks: the service reads each one into memory at once.
constexpr int LOG_BLOCK = 16384;
constexpr int FOLLOW_CYCLE_MS = 1000;

}  // namespace

int CliApp::log(const OrvoSettings &record, bool service, bool follow)
{
    std::unique_ptr<ServerProxy> proxy;
    try {
        proxy = ssh_->proxy(record);
    } catch (const std::exception &e) {  // the SSH tunnel
        io_.err << "pellicon-cli: " << TextTable::printable(record.name) << ": " << e.what() << "\n";
        return ExitCode::UNREACHABLE;
    }
    const QString method = service ? QStringLiteral("load_plclog") : QStringLiteral("load_applog");
    LogStream stream(LOG_BLOCK);
    bool failing = false;  // while following, a failure is told once until the log answers again
    for (;;) {
        try {
            do {
                switch (stream.take(proxy->call(method, stream.next_arguments()))) {
                case LogCursor::Outcome::Text:
                    io_.out << stream.text() << Qt::flush;
                    break;
                case LogCursor::Outcome::CannotAccess:
                    if (!follow || !failing)
                        io_.err << "pellicon-cli: " << TextTable::printable(record.name) << ": the controller cannot read its log\n";
                    if (!follow)
                        return ExitCode::SOME_FAILED;
                    failing = true;
                    break;
                case LogCursor::Outcome::NewFile:
                case LogCursor::Outcome::Nothing:
                    failing = false;
                    break;
                }
            } while (!stream.at_end());
        } catch (const std::exception &e) {
            if (!follow)
                return report_failure(record, e);
            if (!failing)
                report_failure(record, e);
            failing = true;
        }
        if (!follow)
            return ExitCode::DONE;
        QThread::msleep(FOLLOW_CYCLE_MS);
    }
}
