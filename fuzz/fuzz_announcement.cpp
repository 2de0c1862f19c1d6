// Turns arbitrary bytes into a DNS-SD announcement (instance name, server, address and port, as
// the browser reports them) and runs everything the discovery dialog makes of one: host names,
// row label, the new saved connection and the web page address. Nothing may crash, a saved
// connection must load again, and a web page address must never carry more than a host.
// Then the real dialog shows the announcement: its tool tips must show the row's text as it is,
// never as markup that formats it or loads a resource.
#include "connection/HttpUrl.h"
#include "connection/SettingsStore.h"
#include "connections/Announcement.h"
#include "connections/AvahiSearch.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// A document that fails the run as soon as rich text asks it for an image or another resource.
class NoResources final : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl &) override { std::abort(); }
};

// What Qt shows of a tool tip, in plain text, with runs of white space made one space.
QString shown_tool_tip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip.simplified();
    NoResources document;
    document.setHtml(tip);
    (void)document.size();  // lays it out: an image would be loaded now
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat() || it.fragment().charFormat().isAnchor())
                std::abort();
    return document.toPlainText().simplified();
}

struct Dialog {
    QTemporaryDir config;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<AvahiSearch> search;

    Dialog()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        static int argc = 1;
        static char name[] = "fuzz_announcement";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // A saved connection with markup of its own, for the announcements of 10.0.0.1.
        OrvoSettings saved;
        saved.name = QStringLiteral("<b>plc</b>");
        saved.folder = QStringLiteral("<i>Hall</i>");
        saved.address = QStringLiteral("10.0.0.1");
        saved.save_settings();
        search = std::make_unique<AvahiSearch>();
        search->set_browser_factory([] { return std::unique_ptr<ServiceBrowser>(); });
        search->_restart_search();
    }
};

void show_in_dialog(const QString &name, const QString &server, int port, const QString &ip)
{
    static Dialog dialog;
    AvahiSearch &search = *dialog.search;
    search.on_avahi_added(name, server, port, QStringLiteral("_kelmond._tcp.local."), ip);
    QCoreApplication::processEvents();
    const QTableWidget *table = search.findChild<QTableWidget *>(QStringLiteral("tb_orvo"));
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString text = table->item(row, 0)->text().simplified();
        for (int column : {0, 1})
            if (shown_tool_tip(table->item(row, column)->toolTip()) != text)
                std::abort();
    }
    search.on_avahi_removed(name, QStringLiteral("_kelmond._tcp.local."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\n');
    auto field = [&](int i) { return i < fields.size() ? QString::fromUtf8(fields[i]) : QString(); };
    const QString name = field(0), server = field(1), ip = field(2);
    const int port = field(3).toInt();

    const Announcement::HostNames hosts = Announcement::host_names(server);
    if (hosts.short_.contains(QLatin1Char('.')) || hosts.full.size() > server.size())
        std::abort();
    OrvoSettings saved;
    saved.name = field(4);
    saved.folder = field(5);
    for (const std::optional<OrvoSettings> &record : {std::optional<OrvoSettings>(), std::optional<OrvoSettings>(saved)})
        (void)Announcement::row_label(record, hosts.short_, name, QStringLiteral(" over SSH"));

    // The dialog never makes a connection from an announcement without an address.
    if (!ip.isEmpty()) {
        const OrvoSettings record = Announcement::new_record(hosts.short_, ip, port, port & 1);
        if (!record.validation_error().isEmpty() || record.port < 1 || record.port > 65535)
            std::abort();
    }
    for (const QString &host : {hosts.full, ip}) {
        const QUrl url = http_url(host);
        if (url.isEmpty())
            continue;
        if (url.scheme() != QLatin1String("http") || url.path() != QLatin1String("/") || url.host().isEmpty()
            || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1)
            std::abort();
    }
    show_in_dialog(name, server, port, ip);
    return 0;
}
