/*
 * Tests the AvahiSearch discovery dialog in three ways: by calling its on_avahi_added and
 * on_avahi_removed slots directly; by injecting a ScriptedBrowser through set_browser_factory,
 * which _restart_search then starts; and by running a real avahi-daemon through AvahiDaemon. Saved
 * connection records live in a temporary XDG config folder whose connections group is emptied
 * before each test, so rows are matched only against the records each test saves. The checks cover
 * row labels and cell data, which actions the menus and buttons offer, the records the actions
 * create, clipboard and browser actions, plain-text display, column width restore, late signals
 * from replaced workers and the message shown without an mDNS service.
 */
#include "connection/SettingsStore.h"
#include "widgets/WidgetData.h"
#include "connections/Announcement.h"
#include "connections/AvahiSearch.h"
#include "connections/AvahiSearchThread.h"
#include "support/AvahiDaemon.h"
#include "support/PlainTextCheck.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

// The service type passed with every announcement, both by ScriptedBrowser and by the tests'
// direct slot calls.
const QString TYPE = QStringLiteral("_kelmond._tcp.local.");

// A browser that announces a fixed list when started and, when it is stopped, one more
// announcement: the late signal of a worker that a restart has replaced.
class ScriptedBrowser final : public ServiceBrowser {
public:
    // One announcement; the fields are passed to service_added in the order name, server, port,
    // then ip.
    struct Announce {
        QString name, server;
        int port;
        QString ip;
    };
    ScriptedBrowser(QList<Announce> at_start, std::optional<Announce> at_stop)
        : at_start_(std::move(at_start)), at_stop_(std::move(at_stop))
    {
    }
    // The stop announcement is sent only if start() ran and set listener_, so a browser that was
    // never started stays silent when destroyed.
    ~ScriptedBrowser() override
    {
        if (listener_ && at_stop_)
            listener_->service_added(at_stop_->name, at_stop_->server, at_stop_->port, TYPE, at_stop_->ip);
    }
    void start(const QString &, Listener &listener) override
    {
        // The listener is kept for the destructor's late announcement; the type argument is
        // ignored, and all start announcements are delivered before start() returns.
        listener_ = &listener;
        for (const Announce &a : at_start_)
            listener.service_added(a.name, a.server, a.port, TYPE, a.ip);
    }

private:
    QList<Announce> at_start_;
    std::optional<Announce> at_stop_;
    Listener *listener_ = nullptr;
};

}  // namespace

// Receives the web pages that the dialog asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Filled through QDesktopServices::setUrlHandler, which calls open by its slot name, so open
    // has to stay a slot.
    QStringList urls;
public slots:
    void open(const QUrl &url) { urls << url.toString(); }
};

// The discovery dialog: rows and actions fed through its slots and a scripted browser, and the
// whole road from avahi-publish through a real avahi-daemon on loopback.
class TestAvahiSearch : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

    // Found by object name; if the name changes, findChild returns null and every helper that uses
    // the table crashes.
    static QTableWidget *table(AvahiSearch &d) { return d.findChild<QTableWidget *>("tb_orvo"); }
    static QAction *action(AvahiSearch &d, const char *name) { return d.findChild<QAction *>(QString::fromLatin1(name)); }

    // Each row becomes "column 0 | column 1", with "-" when column 1 has no item. The list is
    // sorted so the table's own row order does not matter, while duplicate rows stay visible as
    // duplicates.
    static QStringList labels(AvahiSearch &d)
    {
        QStringList texts;
        for (int row = 0; row < table(d)->rowCount(); ++row)
            texts << table(d)->item(row, 0)->text() + " | " + (table(d)->item(row, 1) ? table(d)->item(row, 1)->text() : "-");
        texts.sort();
        return texts;
    }

    // Returns the first row whose label starts with prefix, or -1 when there is none, so a short
    // prefix can match a longer label.
    static int row_labelled(AvahiSearch &d, const QString &prefix)
    {
        for (int row = 0; row < table(d)->rowCount(); ++row)
            if (table(d)->item(row, 0)->text().startsWith(prefix))
                return row;
        return -1;
    }

    // Saves the record and returns it, so a test can compare its internal_id with the record a
    // dialog action picks.
    static OrvoSettings saved(const QString &name, const QString &address, const QString &folder = {}, bool ssh = false)
    {
        OrvoSettings record;
        record.name = name;
        record.address = address;
        record.folder = folder;
        record.ssh_use_tunnel = ssh;
        record.save_settings();
        return record;
    }

    // A dialog whose searches announce nothing by themselves.
    static void quiet(AvahiSearch &d)
    {
        // The factory is called on each search restart. Here it builds a browser with no
        // announcements and no stop announcement, so rows come only from the test's own slot
        // calls.
        d.set_browser_factory([] { return std::make_unique<ScriptedBrowser>(QList<ScriptedBrowser::Announce>{}, std::nullopt); });
        d._restart_search();
    }

private slots:
    // Set in initTestCase, before any test reads or writes settings, so the user's own
    // configuration is never touched.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path())); }
    // Removing the connections group before every test leaves only the records the test itself
    // saves.
    void init() { settings().remove(QStringLiteral("connections")); }

    void rows_belong_to_saved_records_with_the_announced_address()
    {
        const OrvoSettings hall = saved("plc1", "10.0.0.7", "Hall", true);
        saved("plc2", "10.0.0.7");
        saved("by name", "orvo.local");
        AvahiSearch d;
        quiet(d);
        d.on_avahi_added("orvo._kelmond._tcp.local.", "orvo.local.", 55123, TYPE, "10.0.0.7");
        d.on_avahi_added("other._kelmond._tcp.local.", "other.local.", 55123, TYPE, "10.0.0.8");
        QCOMPARE(labels(d), (QStringList{"Hall/plc1 over SSH (orvo) | 10.0.0.7", "other | 10.0.0.8", "plc2 (orvo) | 10.0.0.7"}));

        // An update changes the rows in place; it does not match records again.
        d.on_avahi_added("orvo._kelmond._tcp.local.", "orvo.local.", 4000, TYPE, "10.0.0.9");
        QCOMPARE(labels(d), (QStringList{"Hall/plc1 over SSH (orvo) | 10.0.0.9", "other | 10.0.0.8", "plc2 (orvo) | 10.0.0.9"}));
        const int row = row_labelled(d, "Hall");
        const QTableWidgetItem *cell = table(d)->item(row, 0);
        QCOMPARE(cell->data(WidgetData::port).toInt(), 4000);
        // The stored host name drops the trailing point of the announced server name.
        QCOMPARE(cell->data(WidgetData::host_name_full).toString(), QStringLiteral("orvo.local"));
        QCOMPARE(cell->data(WidgetData::object_name).toString(), QStringLiteral("orvo._kelmond._tcp.local."));

        // Connecting from a known row uses that row's own record.
        table(d)->selectRow(row);
        // The selected row belongs to a known record, so act_connect accepts with that record and
        // does not only save.
        action(d, "act_connect")->trigger();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.connect_settings->internal_id, hall.internal_id);
        QVERIFY(!d.just_save);

        // Removing an instance drops every row it produced, here both matched rows.
        d.on_avahi_removed("orvo._kelmond._tcp.local.", TYPE);
        QCOMPARE(labels(d), QStringList{"other | 10.0.0.8"});
    }

    void actions_make_new_records_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("ssh");
        QTest::addColumn<bool>("just_save");
        QTest::newRow("connect via SSH") << "act_connect_ssh" << true << true << false;
        QTest::newRow("connect via XML-RPC") << "act_connect_xmlrpc" << true << false << false;
        // btn_save accepts with just_save set and does not store the record itself; the connect
        // actions store it.
        QTest::newRow("save connection") << "btn_save" << false << true << true;
    }

    void actions_make_new_records()
    {
        QFETCH(QString, trigger);
        // Also on a known row, a new record comes from the announcement.
        saved("known", "10.0.0.7");
        AvahiSearch d;
        quiet(d);
        d.on_avahi_added("orvo._kelmond._tcp.local.", "orvo.lab.local.", 4711, TYPE, "10.0.0.7");
        table(d)->setCurrentCell(0, 0);
        // The save button is enabled for a known row too.
        QVERIFY(d.findChild<QPushButton *>("btn_save")->isEnabled());
        if (auto *button = d.findChild<QPushButton *>(trigger))
            button->click();
        else
            d.findChild<QAction *>(trigger)->trigger();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.connect_settings);
        const OrvoSettings record = *d.connect_settings;
        QCOMPARE(record.name, QStringLiteral("orvo"));
        QCOMPARE(record.address, QStringLiteral("10.0.0.7"));
        QCOMPARE(record.port, 4711);
        // New records from an announcement always get this folder.
        QCOMPARE(record.folder, QStringLiteral("Automatically discovered"));
        QTEST(record.ssh_use_tunnel, "ssh");
        QTEST(d.just_save, "just_save");
        QFETCH(bool, stored);
        const QList<OrvoSettings> all = all_orvo_settings();
        // With storing there are 2 records, the known one and the new one last; without it only
        // the known one.
        QCOMPARE(all.size(), stored ? 2 : 1);
        if (stored)
            QCOMPARE(all.last().internal_id, record.internal_id);
    }

    void menus_follow_the_kind_of_row()
    {
        saved("known", "10.0.0.7");
        AvahiSearch d;
        quiet(d);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.on_avahi_added("a._kelmond._tcp.local.", "a.local.", 1, TYPE, "10.0.0.7");
        d.on_avahi_added("b._kelmond._tcp.local.", "b.local.", 1, TYPE, "10.0.0.8");
        // The timer must fire while the context menu is open: it reads the visible actions and
        // closes the menu. shown is returned after emit returns, so it only holds names if the
        // menu was still open when the timer ran.
        auto visible_in_row_menu = [&](const QString &label) {
            const int row = row_labelled(d, label);
            table(d)->selectRow(row);
            QStringList shown;
            QTimer::singleShot(50, &d, [&] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    for (QAction *a : menu->actions())
                        if (a->isVisible() && !a->isSeparator())
                            shown << a->objectName();
                    menu->close();
                }
            });
            const QRect cell = table(d)->visualItemRect(table(d)->item(row, 0));
            emit table(d)->customContextMenuRequested(cell.center());
            return shown;
        };
        // A known row offers one connect action; an unlisted row offers both ways in instead.
        QCOMPARE(visible_in_row_menu("known"),
                 (QStringList{"act_connect", "act_open_lumexa", "act_copy_host", "act_copy_ip"}));
        QCOMPARE(visible_in_row_menu("b"),
                 (QStringList{"act_connect_ssh", "act_connect_xmlrpc", "act_open_lumexa", "act_copy_host", "act_copy_ip"}));
        QVERIFY(action(d, "act_connect")->isVisible());

        // Connect on an unlisted row offers the two ways in, below the button.
        auto *connect = d.findChild<QPushButton *>("btn_connect");
        connect->click();
        QTRY_VERIFY(d.connect_menu()->isVisible());
        // The menu must open at or below the button's bottom edge in screen coordinates, allowing
        // one pixel for rounding.
        QVERIFY(d.connect_menu()->geometry().top() >= connect->mapToGlobal(QPoint(0, connect->height())).y() - 1);
        d.connect_menu()->close();
        // Closing the menu without a choice leaves the dialog's result at Rejected.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // On a known row it connects at once.
        table(d)->selectRow(row_labelled(d, "known"));
        connect->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.connect_settings->name, QStringLiteral("known"));
    }

    void copy_actions_use_the_selected_row()
    {
        AvahiSearch d;
        quiet(d);
        d.on_avahi_added("orvo._kelmond._tcp.local.", "orvo.lab.local.", 55123, TYPE, "10.0.0.7");
        // Nothing selected: nothing happens.
        QGuiApplication::clipboard()->setText("untouched");
        // No row is selected, so the copy action leaves the clipboard unchanged.
        action(d, "act_copy_ip")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
        table(d)->selectRow(0);
        action(d, "act_copy_host")->trigger();
        // The host name is copied without the announced trailing point.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("orvo.lab.local"));
        action(d, "act_copy_ip")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.7"));
    }

    void outlandish_announcements_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("record_port");
        // 63 characters is the longest label a DNS name may have.
        const QString label63 = QString(63, QLatin1Char('x'));
        QTest::newRow("ampersand and slash") << "R&D / hall._kelmond._tcp.local." << "r&d/x.local." << 65535 << "r&d/x" << 65535;
        QTest::newRow("63-byte labels") << label63 + "._kelmond._tcp.local." << label63 + ".local." << 1 << label63 << 1;
        // Port 0 is not taken into the record; the saved record gets 55123 instead.
        QTest::newRow("port 0") << "zero._kelmond._tcp.local." << "zero.local." << 0 << "zero" << 55123;
        QTest::newRow("no trailing point") << "bare._kelmond._tcp.local." << "bare" << 80 << "bare" << 80;
        // With an empty server name, the label falls back to the full instance name.
        QTest::newRow("no server") << "ghost._kelmond._tcp.local." << "" << 80 << "ghost._kelmond._tcp.local." << 80;
        QTest::newRow("absurd length") << QString(5000, QLatin1Char('n')) << QString(5000, QLatin1Char('s')) + "." << 80
                                       << QString(5000, QLatin1Char('s')) << 80;
    }

    // Whatever the network announces shows as a row, and a connection saved from it can be
    // loaded again.
    void outlandish_announcements()
    {
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(int, port);
        AvahiSearch d;
        quiet(d);
        d.on_avahi_added(name, server, port, TYPE, "10.1.2.3");
        QCOMPARE(table(d)->rowCount(), 1);
        QTEST(table(d)->item(0, 0)->text(), "label");
        table(d)->selectRow(0);
        // act_connect_xmlrpc stores the new record, so it can be read back from settings.
        action(d, "act_connect_xmlrpc")->trigger();
        const QList<OrvoSettings> all = all_orvo_settings();
        QCOMPARE(all.size(), 1);
        QTEST(all[0].port, "record_port");
        QVERIFY(!all[0].name.isEmpty());
        d.on_avahi_removed(name, TYPE);
        QCOMPARE(table(d)->rowCount(), 0);
    }

    // The network's texts show as they are: a tool tip that Qt read as rich text would load the
    // image it names when the user hovers the row.
    void announcements_show_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        // The markup text is used as the record name, and the folder holds markup too, so every
        // label that is built from them is checked.
        saved(MARKUP, "10.0.0.7", "<i>Hall</i>", true);
        AvahiSearch d;
        quiet(d);
        d.on_avahi_added(MARKUP + "._kelmond._tcp.local.", MARKUP + ".local.", 1, TYPE, "10.0.0.7");
        d.on_avahi_added(MARKUP + "2._kelmond._tcp.local.", MARKUP + "2.local.", 1, TYPE, "10.0.0.8");
        QCOMPARE(labels(d), (QStringList{"<i>Hall</i>/" + MARKUP + " over SSH (" + MARKUP + ") | 10.0.0.7",
                                         MARKUP + "2 | 10.0.0.8"}));
        const PlainTextCheck::Report report = PlainTextCheck::inspect(d);
        QCOMPARE(report.places, 4);
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    // A host name that is no plain DNS name is reached by its address.
    void lumexa_opens_by_host_name_or_else_by_address()
    {
        UrlCatcher catcher;
        // The handler is registered by slot name and removed again before the comparison, so later
        // tests open no URLs through this catcher.
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        AvahiSearch d;
        quiet(d);
        d.on_avahi_added("a._kelmond._tcp.local.", "orvo.lab.local.", 1, TYPE, "10.0.0.7");
        // A server name with "/" and "?" is not a plain DNS name, so its page opens by the address
        // 10.0.0.8.
        d.on_avahi_added("b._kelmond._tcp.local.", "evil/x?y.local.", 1, TYPE, "10.0.0.8");
        for (const QString &label : {QStringLiteral("orvo"), QStringLiteral("evil/x?y")}) {
            table(d)->selectRow(row_labelled(d, label));
            action(d, "act_open_lumexa")->trigger();
        }
        QDesktopServices::unsetUrlHandler("http");
        // The host name URL drops the trailing point and ends with "/".
        QCOMPARE(catcher.urls, (QStringList{"http://orvo.lab.local/", "http://10.0.0.8/"}));
    }

    void a_flood_of_announcements_keeps_one_row_per_instance()
    {
        // The records get the addresses 10.0.(i%4).i. For example, i = 3 gives 10.0.3.3.
        for (int i = 0; i < 20; ++i)
            saved(QStringLiteral("saved%1").arg(i), QStringLiteral("10.0.%1.%2").arg(i % 4).arg(i));
        QList<ScriptedBrowser::Announce> flood;
        // Two rounds of the same 500 instances, the second with port 55124. The flood instance i
        // uses 10.0.(i%4).(i%250), so only c0 to c19 match a record, each exactly one, and the
        // table ends with 500 rows.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 500; ++i)
                flood.append({QStringLiteral("c%1._kelmond._tcp.local.").arg(i), QStringLiteral("c%1.local.").arg(i), 55123 + round,
                              QStringLiteral("10.0.%1.%2").arg(i % 4).arg(i % 250)});
        AvahiSearch d;
        d.set_browser_factory([flood] { return std::make_unique<ScriptedBrowser>(flood, std::nullopt); });
        d._restart_search();
        // Every instance keeps one row that shows its last announcement, whatever the sorting did.
        auto all_updated = [&] {
            if (table(d)->rowCount() != 500)
                return false;
            for (int row = 0; row < table(d)->rowCount(); ++row)
                if (table(d)->item(row, 0)->data(WidgetData::port).toInt() != 55124)
                    return false;
            return true;
        };
        // Both rounds arrive through the scripted browser's worker and are processed
        // asynchronously, so the table is polled for up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(all_updated(), 15000);
        for (int row = 0; row < table(d)->rowCount(); ++row)
            QCOMPARE(table(d)->item(row, 1)->text(), table(d)->item(row, 0)->data(WidgetData::address).toString());
        // Both prefixes must find the same row, which means the c3 row is the only one whose label
        // starts with "saved3".
        QCOMPARE(row_labelled(d, "saved3 (c3)"), row_labelled(d, "saved3"));
        QVERIFY(row_labelled(d, "saved3 (c3)") >= 0);
    }

    void a_replaced_worker_adds_no_rows()
    {
        AvahiSearch d;
        // Each new browser gets a number n, so worker 1 announces w1 and sends late1 when stopped;
        // the counter is atomic so the numbering holds whichever thread calls the factory.
        std::atomic_int made{0};
        d.set_browser_factory([&made] {
            const int n = ++made;
            return std::make_unique<ScriptedBrowser>(
                QList<ScriptedBrowser::Announce>{{QStringLiteral("w%1._kelmond._tcp.local.").arg(n), "w.local.", 1, "10.0.0.1"}},
                ScriptedBrowser::Announce{QStringLiteral("late%1._kelmond._tcp.local.").arg(n), "late.local.", 1, "10.0.0.2"});
        });
        d._restart_search();
        QTRY_COMPARE(table(d)->rowCount(), 1);
        QPointer<AvahiSearchThread> first = d.findChild<AvahiSearchThread *>();
        // The second restart replaces worker 1, whose destruction sends late1. The test then
        // checks that no row appears for it.
        d._restart_search();
        // The first worker ends, says its last word and is deleted; that word never shows.
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
        QTRY_COMPARE(table(d)->rowCount(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(labels(d), QStringList{"w | 10.0.0.1"});
        // The label is built from the server name, so both workers show "w". The object name shows
        // that the remaining row is w2's.
        QCOMPARE(table(d)->item(0, 0)->data(WidgetData::object_name).toString(), QStringLiteral("w2._kelmond._tcp.local."));
    }

    void column_widths_are_restored_only_when_they_fit()
    {
        // One saved width does not match the table's columns, so it is ignored and column 0 keeps
        // its default of 250.
        settings().setValue("avahisearch/column_sizes", QVariantList{100});
        {
            AvahiSearch d;
            QCOMPARE(table(d)->columnWidth(0), 250);
            table(d)->setColumnWidth(0, 180);
            d.show();
            d.close();
        }
        // Closing the dialog saves a width for each of the two columns, and a new dialog restores
        // 180.
        QCOMPARE(settings().value("avahisearch/column_sizes").toList().size(), 2);
        AvahiSearch again;
        QCOMPARE(table(again)->columnWidth(0), 180);
    }

    void announcements_through_a_real_avahi_daemon()
    {
        AvahiDaemon daemon;
        // An empty string means the daemon started; any other text is the reason to skip.
        const QString reason = daemon.start();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        saved("first", "127.0.0.2", "Hall");
        saved("second", "127.0.0.2");
        saved("by host name", "ctl2.local");
        QVERIFY(daemon.publish_address("ctl2.local", "127.0.0.2") >= 0);
        int service = daemon.publish_service("ctl two", 1234, "ctl2.local");
        QVERIFY(service >= 0);
        const int odd = daemon.publish_service(QStringLiteral("R&D / ") + QString(50, QLatin1Char('y')), 65535, "ctl2.local");
        QVERIFY(odd >= 0);

        AvahiSearch d;
        const QString searching = d.findChild<QLabel *>("lbl_search")->text();
        d._restart_search();
        QTRY_COMPARE_WITH_TIMEOUT(labels(d), (QStringList{"Hall/first (ctl2) | 127.0.0.2", "Hall/first (ctl2) | 127.0.0.2",
                                                          "second (ctl2) | 127.0.0.2", "second (ctl2) | 127.0.0.2"}),
                                  20000);
        QStringList names;
        for (int row = 0; row < table(d)->rowCount(); ++row)
            names << table(d)->item(row, 0)->data(WidgetData::object_name).toString();
        QVERIFY(names.contains("ctl two._kelmond._tcp.local."));
        QVERIFY(names.contains(QStringLiteral("R&D / ") + QString(50, QLatin1Char('y')) + "._kelmond._tcp.local."));

        // The announcement changes its port: it goes and comes back with the new one.
        daemon.withdraw(service);
        service = daemon.publish_service("ctl two", 4321, "ctl2.local");
        QVERIFY(service >= 0);
        // Exactly two rows, one for each matching record, must carry the service's new port 4321.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            int found = 0;
            for (int row = 0; row < table(d)->rowCount(); ++row) {
                const QTableWidgetItem *cell = table(d)->item(row, 0);
                found += cell->data(WidgetData::object_name).toString() == "ctl two._kelmond._tcp.local."
                         && cell->data(WidgetData::port).toInt() == 4321;
            }
            return found == 2;
        }(), 20000);

        // Going: its rows go. A restart empties the table and fills it again.
        daemon.withdraw(service);
        // After the withdrawal only the two rows of the odd-named service remain.
        QTRY_COMPARE_WITH_TIMEOUT(table(d)->rowCount(), 2, 20000);
        d._restart_search();
        // A restart empties the table at once, before any new announcement arrives.
        QCOMPARE(table(d)->rowCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(table(d)->rowCount(), 2, 20000);
        daemon.withdraw(odd);
        QTRY_COMPARE_WITH_TIMEOUT(table(d)->rowCount(), 0, 20000);
        // After all services are gone, the label shows the searching text again, not an error.
        QCOMPARE(d.findChild<QLabel *>("lbl_search")->text(), searching);
    }

    // An announcement whose host has no address yet cannot be resolved; it is listed as soon as
    // the address comes, although the instance itself is not announced again.
    void an_instance_resolved_late_is_listed()
    {
        AvahiDaemon daemon;
        const QString reason = daemon.start();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        // The handler is a lambda without captures, converted to a plain function pointer, so its
        // counter and the previous handler have to be statics.
        static QAtomicInt failures;
        failures = 0;
        // The resolve failure is logged in the avahisearch debug category, which is switched on
        // here so the handler can count it.
        QLoggingCategory::setFilterRules(QStringLiteral("avahisearch.debug=true"));
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.startsWith(QStringLiteral("Could not resolve late one")))
                ++failures;
            // Debug messages are swallowed; all others go on to the previously installed handler.
            if (type != QtDebugMsg)
                previous(type, context, text);
        });
        QVERIFY(daemon.publish_service("late one", 1234, "late.local") >= 0);
        AvahiSearch d;
        d._restart_search();
        QTRY_VERIFY_WITH_TIMEOUT(failures > 0, 20000);
        // While the host has no address, resolving fails and the table stays empty.
        QCOMPARE(table(d)->rowCount(), 0);
        QVERIFY(daemon.publish_address("late.local", "127.0.0.3") >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(labels(d), QStringList{"late | 127.0.0.3"}, 20000);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }

    // Without the system's mDNS service nothing can be found, and the dialog says so instead of
    // searching for ever. Last of all: the message bus library reads the bus address once per
    // process, so no later search could reach a bus again.
    void says_when_no_mdns_service_runs()
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pellicon-test-bus");
        AvahiSearch d;
        auto *label = d.findChild<QLabel *>("lbl_search");
        const QString searching = label->text();
        // Without the system's message bus the client fails at once; with it it waits for the daemon.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot reach the mDNS responder|The mDNS responder is not available"));
        d._restart_search();
        QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith("The mDNS service (Avahi daemon) does not run on this computer"), 10000);
        // Restarting with a quiet browser puts the searching text back in the label.
        quiet(d);
        QCOMPARE(label->text(), searching);
    }
};

// QTEST_MAIN provides the full QApplication that the dialog, its menus and the clipboard need.
QTEST_MAIN(TestAvahiSearch)
#include "tst_avahisearch.moc"
