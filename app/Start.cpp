#include "app/Start.h"

#include "app/DataFiles.h"
#include "app/HostKeyQuestion.h"
#include "app/Logging.h"
#include "app/Pellicon.h"
#include "app/Translations.h"
#include "app/proginit.h"
#include "connection/ConnectionManager.h"
#include "connection/HttpTransport.h"
#include "connection/OrvoSettings.h"
#include "connection/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>

#include <cstdio>
#include <exception>
#include <memory>

// The icons live in a resource file of the static library pellicon_widgets, which the linker would
// drop without this call. Q_INIT_RESOURCE cannot stand inside a namespace.
static void init_resources()
{
    Q_INIT_RESOURCE(resources);
}

namespace start {
namespace {

Q_LOGGING_CATEGORY(lc, "start")

QStringList arguments_of(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int print_licenses(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = file.readAll();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

// SSH tunnels check host keys against the user's known hosts, or against the list that the
// setting "ssh/known_hosts_file" names.
SshTunnelOptions ssh_options()
{
    SshTunnelOptions options;
    options.known_hosts_file = settings().value(QStringLiteral("ssh/known_hosts_file")).toString();
    return options;
}

int run(int argc, char **argv, const CommandLine::Result &parsed)
{
    ParsedArgs args = parsed.args;
    args.logfile = proginit::resolve_logfile(args.logfile, QDir::currentPath());
    proginit::set_pargs(args);
    proginit::reconfigure_logger();
    proginit::reload_conf();

    settings();
    HttpTransport::set_user_agent(QByteArray(proginit::programname) + '/' + proginit::program_version);
    auto manager = std::make_unique<ConnectionManager>();
    set_cm(manager.get());
    import_old_settings();

    init_resources();
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    const QString catalogues = DataFiles::find(QStringLiteral("locale"), DataFiles::Kind::Folder);
    if (catalogues.isEmpty())
        qCWarning(lc, "The program's data files are in none of: %s", qUtf8Printable(DataFiles::search_dirs().join(QStringLiteral(", "))));
    Translations::install(app, QLocale(), catalogues);

    manager->start();
    int code = 0;
    {
        Pellicon window;
        manager->set_tunnel_opener(make_ssh_tunnel_opener(window.host_key_verifier(), ssh_options()),
                                   make_ssh_host_key_checker(window.host_key_verifier(), ssh_options()));
        window.show();
        code = QApplication::exec();
        // The host-key question needs the window and a running event loop.
        manager->set_tunnel_opener(make_ssh_tunnel_opener({}, ssh_options()));
    }
    // A connect attempt that was still running when the window closed may have connected since.
    manager->kelmond_disconnect();
    manager->stop();
    manager->wait();
    set_cm(nullptr);
    logging::flush_repeats();
    return code;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        proginit::init_notification();
        CommandLine::Result parsed;
        {
            // The command line is answered without a display: this application object only
            // tells where the program's data files are.
            QCoreApplication command_line(argc, argv);
            const QString licences = proginit::open_source_licenses();
            parsed = CommandLine::parse(arguments_of(argc, argv), !licences.isEmpty());
            if (parsed.outcome == CommandLine::Outcome::Exit) {
                std::fputs(parsed.out.toLocal8Bit().constData(), stdout);
                std::fputs(parsed.err.toLocal8Bit().constData(), stderr);
                return parsed.exit_status;
            }
            if (parsed.outcome == CommandLine::Outcome::PrintLicenses)
                return print_licenses(licences);
        }
        return run(argc, argv, parsed);
    } catch (const std::exception &e) {
        std::printf("Can not start __main__ module: %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
}

}  // namespace start
