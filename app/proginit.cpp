/*
 * Holds the start-up state behind proginit.h: the options, an optional notifier and a started-up
 * flag. set_pargs must come before reconfigure_logger, which reads the stored options. Without
 * NOTIFY_SOCKET no notifier exists, so reload_conf and startup_complete send nothing.
 */
#include "app/proginit.h"

#include "app/DataFiles.h"
#include "app/InitNotifier.h"
#include "app/Logging.h"

#include <QDir>

#include <atomic>
#include <memory>

namespace proginit {
namespace {

ParsedArgs g_pargs;
std::unique_ptr<InitNotifier> g_notifier;
std::atomic_bool g_started_up{false};

}  // namespace

QString open_source_licenses()
{
    return DataFiles::find(QStringLiteral("open-source-licenses/open-source-licenses.txt"), DataFiles::Kind::File);
}

QString open_source_licenses_json()
{
    return DataFiles::find(QStringLiteral("open-source-licenses/open-source-licenses.json"), DataFiles::Kind::File);
}

const ParsedArgs &pargs() { return g_pargs; }

void set_pargs(const ParsedArgs &args) { g_pargs = args; }

QString resolve_logfile(const QString &logfile, const QString &cwd)
{
    // A name holding either kind of slash counts as a path already; "pellicon.log" with cwd "/tmp"
    // becomes "/tmp/pellicon.log".
    if (logfile.isEmpty() || logfile.contains(QLatin1Char('/')) || logfile.contains(QLatin1Char('\\')))
        return logfile;
    return QDir(cwd).absoluteFilePath(logfile);
}

void init_notification()
{
    if (!qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"))
        g_notifier = std::make_unique<InitNotifier>();
}

void reconfigure_logger()
{
    logging::configure({g_pargs.verbose, g_pargs.logfile});
}

void reload_conf()
{
    if (!g_notifier)
        return;
    g_notifier->send(QByteArrayLiteral("RELOADING=1\n"));
    g_started_up = false;
}

void startup_complete()
{
    // The exchange lets only the first call after start or reload_conf send READY=1, even across
    // threads.
    if (g_started_up.exchange(true))
        return;
    if (g_notifier)
        g_notifier->send(QByteArrayLiteral("READY=1\n"));
}

}  // namespace proginit
