/*
 * Tests the saved-connections dialog end to end. Each slot writes a connections array into a
 * QSettings store under a temporary config home, opens the dialog with load(), drives its widgets
 * by object name, ends it by accept, reject or a button, and then reads the array back. A
 * BoxRecorder captures the message boxes, and its answer field decides how each question is
 * answered; init() resets it before every test. Helpers render the tree as compact text and read
 * one key from every stored entry, so checks compare plain strings. Password checks touch a
 * keyring only when the test environment variable enables it; otherwise they expect the warnings
 * that are logged.
 */
#include "connection/PasswordStore.h"
#include "connection/SettingsStore.h"
#include "connections/OrvoPlcList.h"
#include "support/BoxRecorder.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// The saved-connections editor on a real settings store, driven through its widgets. Run twice by
// CTest: with a real Secret Service (PELLICON_TEST_KEYRING=1) and without any credential store.
class TestOrvoPlcList : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Collects the text of every message box by kind and supplies the reply given to questions;
    // init() clears it and sets Yes before each test.
    BoxRecorder recorder_;

    // Texts of the question boxes recorded since init() last cleared the recorder.
    QStringList questions() const { return recorder_.texts(MessageBoxes::Kind::Question); }
    // Every other box: warnings and errors.
    QStringList warnings() const
    {
        // The kinds are joined one after another, not in the order the boxes appeared, so index 0
        // is only meaningful when exactly one box was shown, which is what the tests that read it
        // check first.
        return recorder_.texts(MessageBoxes::Kind::Information) + recorder_.texts(MessageBoxes::Kind::Warning)
               + recorder_.texts(MessageBoxes::Kind::Critical);
    }

    using Entry = QVariantMap;

    // Builds a complete entry with name, address and folder; when no id is passed,
    // new_internal_id() supplies one, so each such call gets an id of its own to check against
    // later.
    static Entry entry(const QString &name, const QString &address, const QString &folder = {}, const QString &id = {})
    {
        // An empty folder string puts the connection at the top level, as B shows in every shape
        // such as "F1[A] B".
        Entry e{{"name", name}, {"address", address}, {"folder", folder}};
        e.insert("internal_id", id.isEmpty() ? new_internal_id() : id);
        return e;
    }

    // Writes the array exactly as given, keys that an entry lacks stay missing.
    static void store(const QList<Entry> &entries)
    {
        // All reads and writes in this file go through settings().locked, using the QSettings
        // handed to the callback.
        settings().locked([&](QSettings &s) {
            // Removing the whole group first matters because array writes keep old keys. Without
            // it, an entry that lacks a key here would inherit that key from an earlier test's
            // entry at the same index, and a shorter array would leave stale elements behind.
            s.remove(QStringLiteral("connections"));
            s.beginWriteArray(QStringLiteral("connections"), entries.size());
            // Each entry's keys are written exactly as they stand, so entries without internal_id
            // or without name reach the dialog in that form.
            for (int i = 0; i < entries.size(); ++i) {
                s.setArrayIndex(i);
                for (auto it = entries[i].cbegin(); it != entries[i].cend(); ++it)
                    s.setValue(it.key(), it.value());
            }
            s.endArray();
        });
    }

    // Reads one key from each array element in stored order. An element without that key yields an
    // empty string, which is how the nameless entry appears as "" in the expected names.
    static QStringList stored(const char *key)
    {
        QStringList values;
        settings().locked([&](QSettings &s) {
            // n is the size from the last array write, whether that came from store() or from the
            // dialog's own save.
            const int n = s.beginReadArray(QStringLiteral("connections"));
            for (int i = 0; i < n; ++i) {
                s.setArrayIndex(i);
                values << s.value(QString::fromLatin1(key)).toString();
            }
            s.endArray();
        });
        return values;
    }

    // "F1[A,D] B" : the tree as text, folders with their connections in brackets.
    static QString shape(OrvoPlcList &d)
    {
        QStringList parts;
        auto *tree = tree_of(d);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = tree->topLevelItem(i);
            // Only DIR items get brackets; every other top-level item prints its first column
            // alone, and a folder with no children prints as "Name[]".
            if (top->type() != NodeType::DIR) {
                parts << top->text(0);
                continue;
            }
            QStringList children;
            for (int j = 0; j < top->childCount(); ++j)
                children << top->child(j)->text(0);
            parts << top->text(0) + "[" + children.join(",") + "]";
        }
        return parts.join(" ");
    }

    // Widgets are found by object name; a misspelt name returns nullptr, and the test then crashes
    // on use instead of failing a check.
    static QTreeWidget *tree_of(OrvoPlcList &d) { return d.findChild<QTreeWidget *>("tre_connections"); }
    template <typename T>
    static T *w(OrvoPlcList &d, const char *name) { return d.findChild<T *>(QString::fromLatin1(name)); }

    static QTreeWidgetItem *item_named(OrvoPlcList &d, const QString &text)
    {
        // MatchRecursive also searches inside folders, in column 0 only, and the first hit is
        // taken, so the names within each test are kept unique.
        const auto found = tree_of(d)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The tests rely on this current-item change to fill the editor fields with the selected
    // item's values, as a click would.
    static void select(OrvoPlcList &d, const QString &text) { tree_of(d)->setCurrentItem(item_named(d, text)); }

    static void type_into(QLineEdit *field, const QString &text)
    {
        // Selecting everything first makes the typed keys replace the whole text; keyClicks sends
        // real key events, so the field reacts as it does to typing rather than to setText.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

private slots:
    void initTestCase()
    {
        // Must run before the first store() call so that every settings() access lands in the
        // temporary directory and never in the real user configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }
    void init()
    {
        recorder_.clear();
        // Each test starts with no recorded boxes and Yes as the reply; tests that need No set it
        // and then set it back.
        recorder_.answer = QMessageBox::Yes;
    }

    void save_without_edit_regroups_folders_and_keeps_every_connection()
    {
        const Entry a = entry("A", "10.0.0.1", "F1"), b = entry("B", "10.0.0.2"), c = entry("C", "10.0.0.3", "F2"),
                    d = entry("D", "10.0.0.4", "F1");
        // Two entries from before ids existed, one sharing its address with B.
        Entry legacy1{{"name", "L1"}, {"address", "10.0.0.2"}};
        // L1 and L2 have neither an id nor a folder, and both share B's address, which tests that
        // matching on address does not merge them into B.
        Entry legacy2{{"name", "L2"}, {"address", "10.0.0.2"}};
        Entry broken{{"internal_id", new_internal_id()}, {"address", "10.0.0.9"}, {"folder", "F2"}};  // no name
        store({a, b, c, legacy1, d, broken, legacy2});

        OrvoPlcList dialog;
        dialog.load();
        // Folders gather their members in stored order, the nameless entry stays in F2 under a
        // placeholder, and the id-less entries show as plain top-level connections.
        QCOMPARE(shape(dialog), QStringLiteral("F1[A,D] B F2[C,(unusable saved connection)] L1 L2"));
        // Loading alone is not a change; with no current item, both delete and the name field are
        // disabled.
        QVERIFY(!dialog.changes());
        QVERIFY(!tree_of(dialog)->currentItem());
        QVERIFY(!w<QPushButton>(dialog, "btn_delete")->isEnabled());
        QVERIFY(!w<QLineEdit>(dialog, "txt_name")->isEnabled());

        // Accepting without any edit still rewrites the whole array in tree order.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Worked order: F1 holds A and D, so D moves up beside A; then B; then F2 with C and the
        // nameless entry ("" here); then L1 and L2 at the end.
        QCOMPARE(stored("name"), (QStringList{"A", "D", "B", "C", "", "L1", "L2"}));
        const QStringList ids = stored("internal_id");
        QCOMPARE(ids.mid(0, 4), (QStringList{a["internal_id"].toString(), d["internal_id"].toString(),
                                             b["internal_id"].toString(), c["internal_id"].toString()}));
        QCOMPARE(ids[4], broken["internal_id"].toString());
        // The legacy entries got ids of their own instead of replacing B or each other.
        static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
        // Each legacy entry now holds 32 lowercase hex digits, and the two ids differ.
        QVERIFY(hex32.match(ids[5]).hasMatch());
        QVERIFY(hex32.match(ids[6]).hasMatch());
        QVERIFY(ids[5] != ids[6]);
        // The unusable entry is still there, still unusable, in its folder.
        QCOMPARE(stored("folder")[4], QStringLiteral("F2"));
        // Seven entries are stored but only six are counted; the nameless one stays in the array
        // yet is not among the six.
        QCOMPARE(all_orvo_settings().size(), 6);
    }

    void folders_at_save_data()
    {
        QTest::addColumn<QString>("first_name");
        QTest::addColumn<QString>("second_name");
        QTest::addColumn<QString>("before_save");
        QTest::addColumn<QString>("after_reopen");
        // Renaming F1 to F2's new name keeps two separate "Hall" folders while editing; they merge
        // only at save, in the order A then C, and the empty folder added by the test is not kept.
        QTest::newRow("same name") << "Hall" << "Hall" << "Hall[A] B Hall[C] Empty[]" << "Hall[A,C] B";
        // Clearing F1's name leaves an unnamed folder while editing; after save A is a plain
        // top-level connection and the empty folder is gone.
        QTest::newRow("emptied name") << "" << "F2" << "[A] B F2[C] Empty[]" << "A B F2[C]";
    }

    void folders_at_save()
    {
        QFETCH(QString, first_name);
        QFETCH(QString, second_name);
        store({entry("A", "10.0.0.1", "F1"), entry("B", "10.0.0.2"), entry("C", "10.0.0.3", "F2")});
        OrvoPlcList dialog;
        dialog.load();
        // Adding a folder makes the new empty folder current, so the combo turns into its editable
        // rename field and the next setEditText names it "Empty".
        w<QPushButton>(dialog, "btn_add_dir")->click();
        QVERIFY(dialog.changes());
        auto *combo = w<QComboBox>(dialog, "cbb_folder");
        QVERIFY(combo->isEditable());
        combo->setEditText("Empty");
        // Selecting each folder in turn makes the combo rename that folder, first F1 and then F2.
        for (auto [folder, name] : {std::pair{QStringLiteral("F1"), first_name}, std::pair{QStringLiteral("F2"), second_name}}) {
            select(dialog, folder);
            combo->setEditText(name);
        }
        QTEST(shape(dialog), "before_save");
        dialog.accept();
        // Reloading reads back what the save wrote, so after_reopen shows the stored result and
        // not the editing state.
        dialog.load();
        QTEST(shape(dialog), "after_reopen");
    }

    void folder_combo_moves_connections()
    {
        store({entry("A", "10.0.0.1", "F1"), entry("B", "10.0.0.2"), entry("C", "10.0.0.3", "F2")});
        OrvoPlcList dialog;
        dialog.load();
        select(dialog, "B");
        auto *combo = w<QComboBox>(dialog, "cbb_folder");
        // For a connection the combo is a fixed list of the top level plus the two folders, three
        // items in all.
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->count(), 3);
        combo->setCurrentIndex(combo->findText("F2"));
        // B is appended to the end of F2 and stays current.
        QCOMPARE(shape(dialog), QStringLiteral("F1[A] F2[C,B]"));
        QCOMPARE(tree_of(dialog)->currentItem()->text(0), QStringLiteral("B"));
        QVERIFY(dialog.changes());
        // Index 0 is the top level; B goes back to the end of the top-level items.
        combo->setCurrentIndex(0);
        QCOMPARE(shape(dialog), QStringLiteral("F1[A] F2[C] B"));
    }

    void address_kinds_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("box_checked");
        QTest::addColumn<bool>("address_enabled");
        QTest::addColumn<bool>("port_and_ssh_enabled");
        QTest::newRow("network") << "10.0.0.1" << false << true << true;
        // A socket path, relative or absolute, disables port and SSH fields but keeps the address
        // editable and the box unticked.
        QTest::newRow("relative socket") << "./kelmond.sock" << false << true << false;
        QTest::newRow("other socket") << "/tmp/k.sock" << false << true << false;
        // Only the default socket path, matched regardless of case, ticks the box and locks the
        // address field as well.
        QTest::newRow("default socket in capitals") << "/RUN/KELMOND/XMLRPC.SOCKET" << true << false << false;
    }

    void address_kinds()
    {
        QFETCH(QString, address);
        store({entry("A", "10.0.0.1")});
        OrvoPlcList dialog;
        dialog.load();
        select(dialog, "A");
        type_into(w<QLineEdit>(dialog, "txt_address"), address);
        QTEST(w<QCheckBox>(dialog, "cbx_local_socket")->isChecked(), "box_checked");
        QTEST(w<QLineEdit>(dialog, "txt_address")->isEnabled(), "address_enabled");
        for (const char *name : {"sbx_port", "cbx_ssh_use_tunnel", "sbx_ssh_port", "txt_ssh_user"})
            QTEST(dialog.findChild<QWidget *>(name)->isEnabled(), "port_and_ssh_enabled");
        // The tree's second column follows the typed address at once, before any save.
        QCOMPARE(item_named(dialog, "A")->text(1), address);
    }

    void local_socket_box_remembers_the_typed_address()
    {
        store({entry("A", "10.0.0.1"), entry("B", "10.0.0.2")});
        OrvoPlcList dialog;
        dialog.load();
        select(dialog, "A");
        auto *box = w<QCheckBox>(dialog, "cbx_local_socket");
        auto *address = w<QLineEdit>(dialog, "txt_address");
        type_into(address, "orvo.local");
        // Ticking swaps in the default socket path and locks the field; unticking restores the
        // address typed just before.
        box->click();
        QCOMPARE(address->text(), QString::fromLatin1(OrvoPlcList::DEFAULT_SOCKET_ADDRESS));
        QVERIFY(!address->isEnabled());
        box->click();
        QCOMPARE(address->text(), QStringLiteral("orvo.local"));

        // Ticking, then switching to B and back, reloads A's fields from its item, which now holds
        // the default path; the earlier typed address is not kept, so unticking leaves the field
        // empty.
        box->click();
        select(dialog, "B");
        select(dialog, "A");
        QVERIFY(box->isChecked());
        box->click();
        QCOMPARE(address->text(), QString());
        // Rejecting drops every edit, and the store keeps both original addresses.
        dialog.reject();
        QCOMPARE(stored("address"), (QStringList{"10.0.0.1", "10.0.0.2"}));
    }

    void add_goes_to_the_place_of_the_current_item()
    {
        store({entry("A", "10.0.0.1", "F1"), entry("B", "10.0.0.2")});
        OrvoPlcList dialog;
        dialog.load();
        // Each add first selects an item, checks that the new connection becomes current under its
        // default name, then renames it.
        auto add = [&](const QString &current, const QString &name) {
            select(dialog, current);
            w<QPushButton>(dialog, "btn_add")->click();
            QCOMPARE(tree_of(dialog)->currentItem()->text(0), QStringLiteral("New connection"));
            type_into(w<QLineEdit>(dialog, "txt_name"), name);
        };
        // Worked: with B current the new item goes to the end of the top level; with F1 current,
        // to the end of F1; with A current, also to the end of F1, after "in folder" rather than
        // right after A.
        add("B", "top");
        add("F1", "in folder");
        add("A", "beside A");
        QCOMPARE(shape(dialog), QStringLiteral("F1[A,in folder,beside A] B top"));
    }

    void up_and_down_stay_among_siblings()
    {
        store({entry("A", "10.0.0.1", "F1"), entry("A2", "10.0.0.5", "F1"), entry("B", "10.0.0.2")});
        OrvoPlcList dialog;
        dialog.load();
        auto *up = w<QPushButton>(dialog, "btn_up");
        auto *down = w<QPushButton>(dialog, "btn_down");
        select(dialog, "A");
        // A is first in F1, so up is disabled; down is enabled because A2 follows.
        QVERIFY(!up->isEnabled());
        QVERIFY(down->isEnabled());
        down->click();
        QCOMPARE(shape(dialog), QStringLiteral("F1[A2,A] B"));
        // Down moves only within the folder and never carries A out of F1.
        QVERIFY(!down->isEnabled());  // last in its folder: never leaves it
        select(dialog, "F1");
        // A folder moves among the top-level items, carrying its children, staying expanded and
        // remaining current.
        down->click();
        QCOMPARE(shape(dialog), QStringLiteral("B F1[A2,A]"));
        QVERIFY(item_named(dialog, "F1")->isExpanded());
        QCOMPARE(tree_of(dialog)->currentItem()->text(0), QStringLiteral("F1"));
        QVERIFY(up->isEnabled());
        QVERIFY(!down->isEnabled());
        // Reordering alone is not counted as a change.
        QVERIFY(!dialog.changes());
    }

    void deleted_passwords_go_only_at_save()
    {
        // A real keyring is used only when the variable is 1; otherwise keyring reads and writes
        // are skipped, and failed deletions are expected as warnings.
        const bool keyring = qEnvironmentVariableIntValue("PELLICON_TEST_KEYRING") == 1;
        Entry a = entry("A", "10.0.0.1", "F1");
        a.insert("ssh_saved_password", true);
        a.insert("ssh_user", "admin");
        store({a, entry("B", "10.0.0.2")});
        // The keyring entry is addressed by a service name derived from the connection's id,
        // together with the SSH user.
        const QString service = PasswordStore::service_name(a["internal_id"].toString());
        if (keyring)
            PasswordStore::write(service, "admin", "s3cret");

        OrvoPlcList dialog;
        // The folder holds a connection: its deletion asks first; No keeps it.
        dialog.load();
        select(dialog, "F1");
        recorder_.answer = QMessageBox::No;
        w<QPushButton>(dialog, "btn_delete")->click();
        // With No, exactly one question is asked, and the folder and A both stay.
        QCOMPARE(questions().size(), 1);
        QVERIFY(questions()[0].startsWith("If you remove this folder, all contained items will be removed as well."));
        QCOMPARE(shape(dialog), QStringLiteral("F1[A] B"));
        recorder_.answer = QMessageBox::Yes;
        w<QPushButton>(dialog, "btn_delete")->click();
        QCOMPARE(shape(dialog), QStringLiteral("B"));
        // Deleting the folder queues one password deletion, for A, but nothing is removed until
        // save.
        QCOMPARE(dialog.pending_password_deletions().size(), 1);

        // Discard: nothing goes, also not at a later Save of another opening.
        w<QDialogButtonBox>(dialog, "btn_box")->button(QDialogButtonBox::Discard)->click();
        // Discard rejects the dialog; the later load and accept of the same object must not act on
        // the discarded queue, so A is still stored and its password still readable.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.load();
        dialog.accept();
        QCOMPARE(stored("name"), (QStringList{"A", "B"}));
        if (keyring)
            QCOMPARE(PasswordStore::read(service, "admin"), std::optional<QString>("s3cret"));

        dialog.load();
        select(dialog, "A");
        w<QPushButton>(dialog, "btn_delete")->click();
        if (!keyring)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not delete the saved password of a deleted connection"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored("name"), QStringList{"B"});
        if (keyring)
            QCOMPARE(PasswordStore::read(service, "admin"), std::optional<QString>());
    }

    // A stored value that a field cannot hold is shown as it is and goes back unchanged; only
    // the user's own edit changes it.
    void stored_values_outside_the_fields_stay_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("address");
        // Both timeouts are values the field cannot show as they are, yet they must come back
        // unchanged.
        QTest::newRow("timeout 60 s") << "timeout" << "sbx_timeout" << 60 << "10.0.0.1";
        QTest::newRow("timeout 2 s") << "timeout" << "sbx_timeout" << 2 << "10.0.0.1";
        // Port 0 is kept for a socket address, where the port field is disabled.
        QTest::newRow("port 0 of a socket") << "port" << "sbx_port" << 0 << "/tmp/k.sock";
    }

    void stored_values_outside_the_fields_stay()
    {
        QFETCH(QString, key);
        QFETCH(QString, box);
        QFETCH(int, value);
        QFETCH(QString, address);
        Entry a = entry("A", address);
        // The value is inserted as an int and read back as text, hence the later comparison
        // against QString::number.
        a.insert(key, value);
        a.insert("ssh_use_tunnel", false);
        store({a, entry("B", "10.0.0.2")});
        OrvoPlcList dialog;
        dialog.load();
        auto *field = dialog.findChild<QSpinBox *>(box);
        // Selecting A, then B, then A loads A's values into the fields twice with B's in between,
        // so a value pushed through the field and back would show up as changed here.
        for (const char *name : {"A", "B", "A"})
            select(dialog, name);
        QCOMPARE(field->value(), value);
        QVERIFY(!w<QCheckBox>(dialog, "cbx_ssh_use_tunnel")->isChecked());
        QVERIFY(!dialog.changes());
        dialog.accept();
        QCOMPARE(stored(qPrintable(key))[0], QString::number(value));
        // The stored bool false comes back as the text "false", not as a changed or missing value.
        QCOMPARE(stored("ssh_use_tunnel")[0], QStringLiteral("false"));

        dialog.load();
        select(dialog, "A");
        // setValue counts as an edit: the dialog reports a change and 7 is stored.
        dialog.findChild<QSpinBox *>(box)->setValue(7);
        QVERIFY(dialog.changes());
        dialog.accept();
        QCOMPARE(stored(qPrintable(key))[0], QStringLiteral("7"));
    }

    // The password of a connection is stored under the SSH user it was saved with: deleting the
    // connection after changing its user still deletes it, and a kept connection's password
    // moves to its new user.
    void passwords_follow_the_stored_user()
    {
        const bool keyring = qEnvironmentVariableIntValue("PELLICON_TEST_KEYRING") == 1;
        Entry a = entry("A", "10.0.0.1"), c = entry("C", "10.0.0.3");
        a.insert("ssh_saved_password", true);
        a.insert("ssh_user", "admin");
        c.insert("ssh_saved_password", true);
        c.insert("ssh_user", "root");
        store({a, c});
        const QString service_a = PasswordStore::service_name(a["internal_id"].toString());
        const QString service_c = PasswordStore::service_name(c["internal_id"].toString());
        if (keyring) {
            PasswordStore::write(service_a, "admin", "pw-a");
            PasswordStore::write(service_c, "root", "pw-c");
        }
        OrvoPlcList dialog;
        dialog.load();
        select(dialog, "A");
        type_into(w<QLineEdit>(dialog, "txt_ssh_user"), "someone");
        // The user is changed before the delete, yet the queued deletion names admin, the stored
        // user, not "someone".
        w<QPushButton>(dialog, "btn_delete")->click();
        QCOMPARE(dialog.pending_password_deletions(), (QList<QPair<QString, QString>>{{a["internal_id"].toString(), "admin"}}));
        select(dialog, "C");
        // C is kept with a new user, so at save its password moves from root to operator.
        type_into(w<QLineEdit>(dialog, "txt_ssh_user"), "operator");
        if (!keyring) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not delete the saved password"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not move the saved password"));
        }
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Only C remains, with its new user.
        QCOMPARE(stored("ssh_user"), QStringList{"operator"});
        if (!keyring)
            return;
        QCOMPARE(PasswordStore::read(service_a, "admin"), std::optional<QString>());
        QCOMPARE(PasswordStore::read(service_c, "operator"), std::optional<QString>("pw-c"));
        QCOMPARE(PasswordStore::read(service_c, "root"), std::optional<QString>());
    }

    // Entries stored before ids existed get their ids at the opening; after Save the live
    // connection follows its entry by them.
    void ids_given_to_entries_without_one()
    {
        Entry legacy1{{"name", "L1"}, {"address", "10.0.0.2"}};
        Entry legacy2{{"name", "L2"}, {"address", "10.0.0.5"}};
        store({entry("A", "10.0.0.1"), legacy1, legacy2});
        OrvoPlcList dialog;
        dialog.load();
        select(dialog, "L2");
        // Moving L2 above L1 makes the stored order differ from ids_given's order, where L1 comes
        // first.
        w<QPushButton>(dialog, "btn_up")->click();
        dialog.accept();
        const QList<IdGiven> given = dialog.ids_given();
        QCOMPARE(given.size(), 2);
        // Worked: stored order is A, L2, L1, so after A the ids read given[1] then given[0].
        QCOMPARE(stored("internal_id").mid(1), (QStringList{given[1].internal_id, given[0].internal_id}));

        OrvoSettings live;
        live.internal_id = QString::fromLatin1(OrvoSettings::LEGACY_ID);
        live.address = QStringLiteral("10.0.0.5");
        QVERIFY(follow_given_id(live, given));
        QCOMPARE(live.internal_id, given[1].internal_id);
        QVERIFY(!follow_given_id(live, given));  // it has an id of its own now
    }

    void return_in_a_field_does_not_save()
    {
        store({entry("A", "10.0.0.1")});
        OrvoPlcList dialog;
        dialog.load();
        // The dialog is shown so key events reach it; Return and Enter in the name field must
        // neither close it nor write the renamed entry.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        select(dialog, "A");
        auto *name = w<QLineEdit>(dialog, "txt_name");
        name->setFocus();
        type_into(name, "renamed");
        QTest::keyClick(name, Qt::Key_Return);
        QTest::keyClick(name, Qt::Key_Enter);
        QVERIFY(dialog.isVisible());
        QCOMPARE(stored("name"), QStringList{"A"});
    }

    void close_button_asks_only_after_changes_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("Escape") << true;
    }

    // Escape ends the dialog as the close button does: both ask before edits are dropped.
    void close_button_asks_only_after_changes()
    {
        QFETCH(bool, escape);
        store({entry("A", "10.0.0.1"), entry("B", "10.0.0.2")});
        OrvoPlcList dialog;
        // Escape is sent to the tree widget, and close() takes the close-event path; both must
        // lead to the same question.
        auto close = [&] {
            if (escape)
                QTest::keyClick(w<QTreeWidget>(dialog, "tre_connections"), Qt::Key_Escape);
            else
                dialog.close();
        };
        auto show = [&] {
            dialog.load();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        };
        // A delete and a move only: it closes without a question.
        show();
        select(dialog, "B");
        w<QPushButton>(dialog, "btn_up")->click();
        select(dialog, "A");
        w<QPushButton>(dialog, "btn_delete")->click();
        close();
        QVERIFY(!dialog.isVisible());
        // A move and a delete alone do not count as unsaved edits, so no question is asked.
        QVERIFY(questions().isEmpty());

        // After a rename it asks; No keeps it open with the edit, Yes closes without saving.
        show();
        select(dialog, "A");
        type_into(w<QLineEdit>(dialog, "txt_name"), "renamed");
        recorder_.answer = QMessageBox::No;
        close();
        QVERIFY(dialog.isVisible());
        // With No, the single question is the quit prompt and the dialog stays open with the
        // rename still in place.
        QCOMPARE(questions(), QStringList{"Quit without saving?\nUnsaved changes will be lost."});
        QCOMPARE(item_named(dialog, "renamed")->text(1), QStringLiteral("10.0.0.1"));
        recorder_.answer = QMessageBox::Yes;
        close();
        QVERIFY(!dialog.isVisible());
        // Yes closes without saving: the result is Rejected and the stored names are untouched.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(stored("name"), (QStringList{"A", "B"}));
    }

    void refuses_connections_that_could_not_be_loaded_again_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("says");
        QTest::newRow("no name") << "txt_name" << "without a display name";
        QTest::newRow("no address") << "txt_address" << "\"A\" has no address";
    }

    void refuses_connections_that_could_not_be_loaded_again()
    {
        QFETCH(QString, field);
        store({entry("A", "10.0.0.1"), entry("B", "10.0.0.2")});
        OrvoPlcList dialog;
        dialog.load();
        dialog.show();
        select(dialog, "A");
        auto *edit = dialog.findChild<QLineEdit *>(field);
        edit->selectAll();
        // The Delete key empties the chosen field; selecting B then moves away from the faulty
        // connection before the save is tried.
        QTest::keyClick(edit, Qt::Key_Delete);
        select(dialog, "B");
        dialog.accept();
        // The save is refused: the dialog stays open, the result stays Rejected, and exactly one
        // warning names the problem.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(warnings().size(), 1);
        QFETCH(QString, says);
        QVERIFY2(warnings()[0].contains(says), qPrintable(warnings()[0]));
        // The offending connection is shown.
        QCOMPARE(tree_of(dialog)->currentItem(), tree_of(dialog)->topLevelItem(0));
        QCOMPARE(stored("name"), (QStringList{"A", "B"}));
    }

    void presets_join_their_folder_and_are_stored_at_save()
    {
        store({entry("A", "10.0.0.1")});
        OrvoSettings found;
        found.folder = QStringLiteral("Automatically discovered");
        found.name = QStringLiteral("orvo");
        found.address = QStringLiteral("10.0.0.77");
        OrvoPlcList dialog;
        QString shown, address;
        // exec_with_presets blocks in its own event loop, so the checks run from a zero-delay
        // timer inside that loop and end it with Save.
        QTimer::singleShot(0, &dialog, [&] {
            shown = shape(dialog);
            address = w<QLineEdit>(dialog, "txt_address")->text();
            w<QDialogButtonBox>(dialog, "btn_box")->button(QDialogButtonBox::Save)->click();
        });
        QCOMPARE(dialog.exec_with_presets(found), int(QDialog::Accepted));
        // The preset joins a folder named by its own folder field, after the stored A, and its
        // address fills the editor field, so it is current.
        QCOMPARE(shown, QStringLiteral("A Automatically discovered[orvo]"));
        QCOMPARE(address, QStringLiteral("10.0.0.77"));
        QCOMPARE(stored("name"), (QStringList{"A", "orvo"}));
        QCOMPARE(stored("folder")[1], QStringLiteral("Automatically discovered"));
        // The preset gets a fresh 32-character id at save.
        QCOMPARE(stored("internal_id")[1].size(), 32);
    }
};

// QTEST_MAIN creates the application object that the widgets need before running every private
// slot.
QTEST_MAIN(TestOrvoPlcList)
#include "tst_orvoplclist.moc"
