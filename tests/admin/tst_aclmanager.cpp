/*
 * Drives the access-list editor dialog through its named child widgets, as a user would, and
 * checks the table, button states, message boxes and returned text. BoxRecorder collects the
 * message boxes and supplies the answer; init resets the answer to Yes before each test, so a No
 * set by one test cannot reach the next. Each test calls setup_acl_manager first, acts through
 * table, button, octet and type_entry, and ends with accept or reject. setResult(-1) before accept
 * makes a dialog that stays open show up as an unchanged -1.
 */
#include "admin/AclManager.h"
#include "admin/OrvoOption.h"
#include "support/BoxRecorder.h"
#include "widgets/WidgetData.h"
#include "widgets/MessageBoxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// The access list editor as the options dialog drives it.
class TestAclManager : public QObject {
    Q_OBJECT

    BoxRecorder recorder_;
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown
    // The button every recorded box returns; a test sets it before the action that asks.
    QMessageBox::StandardButton &answer_ = recorder_.answer;

    template <typename T>
    static T *child(QWidget &parent, const char *name)
    {
        // Looks the child up by object name; a missing name gives null, which the callers
        // dereference.
        return parent.findChild<T *>(QString::fromLatin1(name));
    }
    static QTableWidget *table(AclManager &m) { return child<QTableWidget>(m, "tb_acls"); }
    static QPushButton *button(AclManager &m, const char *name) { return child<QPushButton>(m, name); }
    // The octet fields are named txt_ip_a to txt_ip_d; which is 'a' to 'd'.
    static QLineEdit *octet(AclManager &m, char which) { return child<QLineEdit>(m, QByteArray("txt_ip_").append(which).constData()); }

    static void select_rows(AclManager &m, const QList<int> &rows)
    {
        // Clears first, so only the given rows end up selected; each one is selected as a whole
        // row.
        table(m)->clearSelection();
        for (int row : rows)
            table(m)->selectionModel()->select(table(m)->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static void type_entry(AclManager &m, const QString &pattern, int level)
    {
        // A pattern with fewer than four parts leaves the remaining fields empty, because value
        // returns an empty string.
        const QStringList octets = pattern.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            octet(m, char('a' + i))->setText(octets.value(i));
        auto *combo = child<QComboBox>(m, "cbb_level");
        // The level is chosen by item data, not by position; an unknown level gives -1, which
        // leaves the combo with no choice.
        combo->setCurrentIndex(combo->findData(level));
    }

    // Types as the user does: each key goes to the field that has the focus at that moment.
    static void type_keys(const QString &keys)
    {
        for (QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

private slots:
    // Runs before every test slot.
    void init()
    {
        boxes_.clear();
        answer_ = QMessageBox::Yes;
    }

    void empty_text_gives_empty_table_and_ok_returns_it()
    {
        AclManager m;
        m.setup_acl_manager(QString(), OrvoOption::xmlrpc_levels());
        QCOMPARE(table(m)->rowCount(), 0);
        m.accept();
        QCOMPARE(m.result(), int(QDialog::Accepted));
        QCOMPARE(m.get_acl(), QString());
        QVERIFY(boxes_.isEmpty());
    }

    void rows_levels_and_level_texts()
    {
        AclManager m;
        m.setup_acl_manager(QStringLiteral("10.0.0.1,1 1.2.3.4,2 10.0.0.1,3"), OrvoOption::xmlrpc_levels());
        QCOMPARE(table(m)->rowCount(), 2);
        QCOMPARE(table(m)->item(0, 0)->text(), QStringLiteral("10.0.0.1"));
        QCOMPARE(table(m)->item(0, 0)->data(WidgetData::acl_level).toInt(), 3);
        QCOMPARE(table(m)->item(0, 1)->text(), QStringLiteral("+ Upload PLC program"));
        auto *combo = child<QComboBox>(m, "cbb_level");
        // Item 1 is level 0, so one item stands before the level items.
        QCOMPARE(combo->count(), 6);
        QCOMPARE(combo->itemText(1), QStringLiteral("Level 0: Start/stop PLC program and read log files"));
        QCOMPARE(child<QLabel>(m, "lbl_level_info")->text().count(QLatin1Char('\n')), 4);

        // The longest level text is read whole in the shown dialog, and so is an address.
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        const QFontMetrics metrics = table(m)->fontMetrics();
        // The +10 allows for the cell's margins around the longest level text.
        QVERIFY(table(m)->columnWidth(1) > metrics.horizontalAdvance(QStringLiteral("+ Set properties")) + 10);
        QVERIFY(table(m)->columnWidth(0) > metrics.horizontalAdvance(QStringLiteral("255.255.255.255")));
    }

    // The Kavrin server knows levels 0 and 1: a 5 is red, the first Ok says so and stays, the
    // next drops it. The message comes once in the editor's life.
    void invalid_rows_are_red_and_dropped_on_the_second_ok()
    {
        AclManager m;
        m.setup_acl_manager(QStringLiteral("1.2.3.4,1 5.6.7.8,5 9.9.9.9"), OrvoOption::plcserver_levels());
        QCOMPARE(table(m)->rowCount(), 3);
        QCOMPARE(table(m)->item(1, 0)->background().color(), QColor(QStringLiteral("#CC6666")));
        QCOMPARE(table(m)->item(1, 1)->toolTip(), QStringLiteral("Invalid ACL level or IP address format."));
        QVERIFY(table(m)->item(1, 0)->data(WidgetData::has_error).toBool());
        QVERIFY(!table(m)->item(0, 0)->data(WidgetData::has_error).toBool());
        QVERIFY(!m.changed());  // invalid rows never count as changes

        // Marks the result, so an accept that keeps the dialog open leaves -1.
        m.setResult(-1);
        m.accept();
        QCOMPARE(m.result(), -1);  // still open
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_.first().startsWith(QStringLiteral("Error: ACL list contains errors.\n")));
        m.accept();
        QCOMPARE(m.result(), int(QDialog::Accepted));
        QCOMPARE(m.get_acl(), QStringLiteral("1.2.3.4,1"));

        // Every list loaded with invalid entries says so again, in the same editor too.
        m.setup_acl_manager(QStringLiteral("1.2.3.4,7"), OrvoOption::plcserver_levels());
        m.setResult(-1);
        m.accept();
        QCOMPARE(m.result(), -1);
        QCOMPARE(boxes_.size(), 2);
        m.accept();
        // The only entry was invalid, so nothing is saved.
        QCOMPARE(m.get_acl(), QString());
    }

    void save_entry_needs_a_real_change()
    {
        AclManager m;
        m.setup_acl_manager(QStringLiteral("10.0.0.*,1 127.0.0.1,4"), OrvoOption::xmlrpc_levels());
        select_rows(m, {0});
        // The current cell plus a one-row selection enable Edit, which copies the row into the
        // fields, as the octet checks show.
        table(m)->setCurrentCell(0, 0);
        QVERIFY(button(m, "btn_edit")->isEnabled());
        button(m, "btn_edit")->click();
        QCOMPARE(octet(m, 'c')->text(), QStringLiteral("0"));
        QCOMPARE(octet(m, 'd')->text(), QStringLiteral("*"));
        // Add stays off until the fields differ from the row being edited.
        QVERIFY(!button(m, "btn_add")->isEnabled());

        auto *combo = child<QComboBox>(m, "cbb_level");
        combo->setCurrentIndex(combo->findData(3));
        QVERIFY(button(m, "btn_add")->isEnabled());
        // Same pattern with a new level: the row is replaced in place, not appended.
        button(m, "btn_add")->click();
        QCOMPARE(table(m)->rowCount(), 2);
        QCOMPARE(m.table_acl(), QStringLiteral("10.0.0.*,3 127.0.0.1,4"));
        QCOMPARE(octet(m, 'a')->text(), QString());  // fields cleared
        QVERIFY(!button(m, "btn_add")->isEnabled());

        // Typing a new pattern adds a row; the old one stays.
        type_entry(m, QStringLiteral("10.0.1.*"), 0);
        QVERIFY(button(m, "btn_add")->isEnabled());
        button(m, "btn_add")->click();
        QCOMPARE(m.table_acl(), QStringLiteral("10.0.0.*,3 127.0.0.1,4 10.0.1.*,0"));

        // A bad octet is refused and stays in the fields.
        type_entry(m, QStringLiteral("10.0.x.1"), 2);
        button(m, "btn_add")->click();
        QCOMPARE(boxes_, QStringList{QStringLiteral("Error: Cannot save ACL entry. Check IP address format and ACL level.")});
        QCOMPARE(octet(m, 'c')->text(), QStringLiteral("x"));
    }

    void ok_offers_the_entry_still_in_the_fields()
    {
        AclManager m;
        m.setup_acl_manager(QString(), OrvoOption::xmlrpc_levels());
        type_entry(m, QStringLiteral("192.168.0.*"), 2);
        // The entry left in the fields is offered on Ok; with Yes from init it is saved before the
        // dialog closes.
        m.accept();
        const QString offer = QStringLiteral("Unsaved entry: You worked on a new ACL entry. Do you want to save that entry, too?");
        QCOMPARE(boxes_, QStringList{offer});
        QCOMPARE(m.get_acl(), QStringLiteral("192.168.0.*,2"));

        // An entry that cannot be saved stays in the fields and the dialog stays open.
        boxes_.clear();
        type_entry(m, QStringLiteral("10.0.x.1"), 2);
        m.setResult(-1);
        // The offer is accepted again, but the entry cannot be saved, so an error follows and the
        // dialog stays open with the earlier list.
        m.accept();
        QCOMPARE(m.result(), -1);
        QCOMPARE(boxes_, (QStringList{offer, QStringLiteral("Error: Cannot save ACL entry. Check IP address format and ACL level.")}));
        QCOMPARE(octet(m, 'c')->text(), QStringLiteral("x"));
        QCOMPARE(m.get_acl(), QStringLiteral("192.168.0.*,2"));
    }

    void point_and_backspace_move_between_octets()
    {
        AclManager m;
        m.setup_acl_manager(QString(), OrvoOption::xmlrpc_levels());
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        m.activateWindow();
        octet(m, 'a')->setFocus();
        // Keys only reach the field once the window has real focus; QTRY waits for it.
        QTRY_VERIFY(octet(m, 'a')->hasFocus());
        // The dot is not kept: it moves the focus to the next octet field.
        type_keys(QStringLiteral("192."));
        QCOMPARE(octet(m, 'a')->text(), QStringLiteral("192"));
        QVERIFY(octet(m, 'b')->hasFocus());
        // "168." fills b, "1." fills c, and "2" fills d; the dot typed in d leaves the focus
        // there.
        type_keys(QStringLiteral("168.1.2."));
        QCOMPARE(octet(m, 'c')->text(), QStringLiteral("1"));
        QCOMPARE(octet(m, 'd')->text(), QStringLiteral("2"));
        QVERIFY(octet(m, 'd')->hasFocus());  // the last field keeps the focus
        octet(m, 'c')->clear();
        octet(m, 'c')->setFocus();
        // Backspace in an empty field moves the focus to the field before and leaves that field's
        // text as it was.
        QTest::keyClick(octet(m, 'c'), Qt::Key_Backspace);
        QVERIFY(octet(m, 'b')->hasFocus());
        QCOMPARE(octet(m, 'b')->text(), QStringLiteral("168"));
    }

    void removal_lists_the_rows_and_no_keeps_them()
    {
        AclManager m;
        // The level "x" makes the last row invalid; the removal question shows its level as "?".
        m.setup_acl_manager(QStringLiteral("1.1.1.1,0 10.20.30.40,4 5.5.5.*,2 9.9.9.9,x"), OrvoOption::xmlrpc_levels());
        // Several selected rows disable Edit but keep Remove enabled.
        select_rows(m, {1, 2, 3});
        QVERIFY(!button(m, "btn_edit")->isEnabled());
        QVERIFY(button(m, "btn_remove")->isEnabled());
        answer_ = QMessageBox::No;
        button(m, "btn_remove")->click();
        QCOMPARE(boxes_, QStringList{QStringLiteral("Question: Do you really want to delete the following items?\n\n"
                                                    "IP:     10.20.30.40\tLevel: 4\nIP:         5.5.5.*\tLevel: 2\n"
                                                    "IP:         9.9.9.9\tLevel: ?")});
        QCOMPARE(table(m)->rowCount(), 4);
        answer_ = QMessageBox::Yes;
        button(m, "btn_remove")->click();
        QCOMPARE(table(m)->rowCount(), 1);
        QCOMPARE(m.table_acl(), QStringLiteral("1.1.1.1,0"));
        // Cancel brings back the list of the set-up.
        m.reject();
        QCOMPARE(table(m)->rowCount(), 3);
        QCOMPARE(m.get_acl(), QStringLiteral("1.1.1.1,0 10.20.30.40,4 5.5.5.*,2"));
    }

    void read_only_shows_and_changes_nothing()
    {
        AclManager m;
        m.setup_acl_manager(QStringLiteral("1.1.1.1,0 2.2.2.2,1"), OrvoOption::plcserver_levels());
        // Read-only hides Ok and disables editing, and a double click fills no fields; turning it
        // off brings Ok back.
        m.set_read_only(true);
        QVERIFY(m.read_only());
        auto *box = child<QDialogButtonBox>(m, "btn_box");
        QVERIFY(box->button(QDialogButtonBox::Cancel));
        QVERIFY(!box->button(QDialogButtonBox::Ok));
        select_rows(m, {0});
        QVERIFY(!button(m, "btn_edit")->isEnabled());
        QVERIFY(!button(m, "btn_remove")->isEnabled());
        QVERIFY(!octet(m, 'a')->isEnabled());
        QVERIFY(!button(m, "btn_clear")->isEnabled());
        // Emits the signal directly in place of a real double click.
        emit table(m)->itemDoubleClicked(table(m)->item(0, 0));
        QCOMPARE(octet(m, 'a')->text(), QString());
        m.set_read_only(false);
        QVERIFY(box->button(QDialogButtonBox::Ok));
    }

    // Saving a list that no longer lets this program in asks first, naming the address.
    void guard_asks_before_locking_this_program_out()
    {
        AclManager m;
        m.setup_acl_manager(QStringLiteral("127.0.0.*,4 10.0.0.1,4"), OrvoOption::xmlrpc_levels());
        // The address whose access the guard protects.
        m.set_guarded_address(QStringLiteral("127.0.0.1"));
        select_rows(m, {0});
        // Removing 127.0.0.* leaves no entry that matches 127.0.0.1.
        button(m, "btn_remove")->click();
        boxes_.clear();
        answer_ = QMessageBox::No;
        m.setResult(-1);
        // With No, the dialog stays open and the list is unchanged.
        m.accept();
        QCOMPARE(m.result(), -1);
        QCOMPARE(boxes_.size(), 1);
        QVERIFY2(boxes_.first().contains(QStringLiteral("127.0.0.1")), qPrintable(boxes_.first()));
        answer_ = QMessageBox::Yes;
        m.accept();
        QCOMPARE(m.get_acl(), QStringLiteral("10.0.0.1,4"));

        // A list that still lets it in asks nothing.
        boxes_.clear();
        m.setup_acl_manager(QStringLiteral("127.0.0.1,4"), OrvoOption::xmlrpc_levels());
        type_entry(m, QStringLiteral("10.0.0.2"), 1);
        button(m, "btn_add")->click();
        m.accept();
        QVERIFY(boxes_.isEmpty());
    }

    // The guard compares the level the address gets before and after (the first matching
    // entry decides) and says which level remains.
    void guard_asks_when_the_level_drops_data()
    {
        QTest::addColumn<QString>("acl");
        QTest::addColumn<int>("remove_row");  // -1: none
        QTest::addColumn<QString>("typed");   // an entry typed and saved, "pattern,level"; empty: none
        QTest::addColumn<QString>("asked");   // what the question says; empty: no question
        QTest::addColumn<QString>("saved");
        // The level falls from 4 to 0, and the question names both levels.
        QTest::newRow("own entry lowered to 0")
            << "127.0.0.1,4" << -1 << "127.0.0.1,0" << "gets access level 0 instead of 4" << "127.0.0.1,0";
        // Removing row 0 leaves 127.0.0.*,0 to decide, so the level falls from 4 to 0.
        QTest::newRow("first of two covering entries removed")
            << "127.0.0.1,4 127.0.0.*,0" << 0 << "" << "keeps access level 0 and can no longer change" << "127.0.0.*,0";
        QTest::newRow("own entry removed") << "127.0.0.1,4 10.0.0.1,4" << 0 << ""
                                           << "Orvo will no longer be accessible from this program" << "10.0.0.1,4";
        QTest::newRow("unreadable entry before the deciding one")
            << "127.0.0.1,9 127.0.0.*,2" << -1 << "" << "cannot be read" << "127.0.0.*,2";
        // Raising a level or changing another address never asks.
        QTest::newRow("own entry raised") << "127.0.0.1,2" << -1 << "127.0.0.1,4" << "" << "127.0.0.1,4";
        QTest::newRow("another address lowered") << "10.0.0.1,4 127.0.0.1,4" << -1 << "10.0.0.1,0" << ""
                                                  << "10.0.0.1,0 127.0.0.1,4";
    }

    void guard_asks_when_the_level_drops()
    {
        QFETCH(QString, acl);
        QFETCH(int, remove_row);
        QFETCH(QString, typed);
        QFETCH(QString, asked);
        QFETCH(QString, saved);
        AclManager m;
        m.setup_acl_manager(acl, OrvoOption::xmlrpc_levels());
        m.set_guarded_address(QStringLiteral("127.0.0.1"));
        if (remove_row >= 0) {
            select_rows(m, {remove_row});
            button(m, "btn_remove")->click();
        }
        if (!typed.isEmpty()) {
            type_entry(m, typed.section(QLatin1Char(','), 0, 0), typed.section(QLatin1Char(','), 1).toInt());
            button(m, "btn_add")->click();
        }
        if (m.list().has_invalid())
            m.accept();  // the message about invalid entries first
        boxes_.clear();
        answer_ = QMessageBox::No;
        m.setResult(-1);
        m.accept();
        if (asked.isEmpty()) {
            QCOMPARE(boxes_, QStringList());
            QCOMPARE(m.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(boxes_.size(), 1);
            QVERIFY2(boxes_.first().contains(asked), qPrintable(boxes_.first()));
            QVERIFY2(boxes_.first().contains(QStringLiteral("127.0.0.1")), qPrintable(boxes_.first()));
            // The No answer kept the dialog open; Yes then saves.
            QCOMPARE(m.result(), -1);
            answer_ = QMessageBox::Yes;
            m.accept();
        }
        QCOMPARE(m.get_acl(), saved);
    }

    void ten_thousand_entries()
    {
        QStringList entries;
        for (int i = 0; i < 10000; ++i)
            entries << QStringLiteral("10.%1.%2.1,%3").arg(i / 100).arg(i % 100).arg(i % 5);
        AclManager m;
        m.setup_acl_manager(entries.join(QLatin1Char(' ')), OrvoOption::xmlrpc_levels());
        QCOMPARE(table(m)->rowCount(), 10000);
        QCOMPARE(table(m)->item(9999, 0)->text(), QStringLiteral("10.99.99.1"));
        m.accept();
        QCOMPARE(m.get_acl(), entries.join(QLatin1Char(' ')));
    }
};

// Needs a full QApplication, because the tests show the dialog and send key events.
QTEST_MAIN(TestAclManager)
#include "tst_aclmanager.moc"
