/*
 * Checks how ConnectionsMenu turns saved records into menu entries: the text and tool tip of one
 * entry, and build(), which fills a QMenu with plain entries and with one submenu per folder,
 * placed where that folder's first record stands. build() also fills the caller's folders map with
 * the submenus by folder name, and a later build replaces both the menu's contents and the map.
 * Ampersands in names and folders are doubled, so they show as they are.
 */
#include "app/ConnectionsMenu.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

class TestConnectionsMenu : public QObject {
    Q_OBJECT

    static OrvoSettings record(const QString &name, const QString &address, const QString &folder = {}, bool ssh = false)
    {
        OrvoSettings r;
        r.name = name;
        r.address = address;
        r.folder = folder;
        r.ssh_use_tunnel = ssh;
        return r;
    }

private slots:
    void entry_texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ssh");
        QTest::addColumn<QString>("text");
        // Name and address in brackets, with "(SSH)" for tunnel records; a name equal to its
        // address is shown once.
        QTest::newRow("name and address, SSH") << "plc1" << "10.0.0.5" << true << "plc1 [10.0.0.5] (SSH)";
        QTest::newRow("name equals address") << "10.0.0.5" << "10.0.0.5" << false << "10.0.0.5";
        QTest::newRow("direct") << "hall" << "orvo.local" << false << "hall [orvo.local]";
    }

    void entry_texts()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, ssh);
        QTEST(ConnectionsMenu::entry_text(record(name, address, {}, ssh)), "text");
        // record() sets no port, yet the tool tip is expected to end in ":55123".
        QCOMPARE(ConnectionsMenu::entry_tooltip(record(name, address)), address + QStringLiteral(":55123"));
    }

    void folders_become_submenus_at_first_use()
    {
        QMenu menu;
        QMap<QString, QMenu *> folders;
        // A1 comes first, so the Hall A submenu precedes "top", and A2 joins that same submenu
        // instead of making a second one.
        const QList<OrvoSettings> records{record("A1", "10.0.0.1", "Hall A"), record("top", "10.0.0.2"),
                                          record("A2", "10.0.0.3", "Hall A")};
        ConnectionsMenu::build(menu, folders, records);
        const QList<QAction *> top = menu.actions();
        QCOMPARE(top.size(), 2);
        QVERIFY(top[0]->menu());
        QCOMPARE(top[0]->menu()->title(), QStringLiteral("Hall A"));
        QCOMPARE(top[1]->text(), QStringLiteral("top [10.0.0.2]"));
        const QList<QAction *> hall = folders.value(QStringLiteral("Hall A"))->actions();
        QCOMPARE(hall.size(), 2);
        QCOMPARE(hall[1]->text(), QStringLiteral("A2 [10.0.0.3]"));

        // A name is shown as it is, never as an accelerator mark.
        ConnectionsMenu::build(menu, folders, {record("R&D", "10.0.0.4", "Lab & Test")});
        QCOMPARE(menu.actions().first()->menu()->title(), QStringLiteral("Lab && Test"));
        QCOMPARE(folders.first()->actions().first()->text(), QStringLiteral("R&&D [10.0.0.4]"));

        // Building again replaces everything.
        ConnectionsMenu::build(menu, folders, {record("only", "10.0.0.9")});
        QCOMPARE(menu.actions().size(), 1);
        QVERIFY(folders.isEmpty());
    }
};

QTEST_MAIN(TestConnectionsMenu)
#include "tst_connectionsmenu.moc"
