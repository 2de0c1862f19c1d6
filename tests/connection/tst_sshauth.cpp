/*
 * Tests the SSH password dialog SSHAuth together with PasswordStore. answer_dialog arms a timer
 * that fills in and confirms the modal dialog once exec() has shown it, and each test then checks
 * whether the dialog appeared, whether the password reached the store, and which message boxes the
 * BoxRecorder collected. Tests that need a store skip when keyring_ is false, and the no-store
 * test skips when it is true, so the two runs check different paths. The dialog test without a
 * service name runs in both.
 */
#include "connection/PasswordStore.h"
#include "support/BoxRecorder.h"
#include "widgets/MessageBoxes.h"
#include "widgets/SSHAuth.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Run twice by CTest: inside a session with a real Secret Service (PELLICON_TEST_KEYRING=1),
// and without any session bus, where every store operation fails.
class TestSSHAuth : public QObject {
    Q_OBJECT

    bool keyring_ = false;
    // Collects the message boxes shown during a test; init() clears it before every test, so seen
    // and titles() only hold boxes from the current test.
    BoxRecorder recorder_;

    // Fills the dialog once it is shown and presses OK.
    void answer_dialog(const QString &password, bool save)
    {
        // The timer fires inside the event loop that exec() starts, so answer_dialog must be
        // called before exec(). The lambda copies password and save, because the timer can fire
        // after the caller's references are gone.
        QTimer::singleShot(10, this, [=, this] {
            auto *dialog = qobject_cast<SSHAuth *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Not shown yet: the credential store is still being asked.
                answer_dialog(password, save);
                return;
            }
            // The results of findChild are used without a null check, so the object names
            // txt_password, cbx_save_password and btn_box must stay as they are for this helper to
            // work.
            dialog->findChild<QLineEdit *>(QStringLiteral("txt_password"))->setText(password);
            dialog->findChild<QCheckBox *>(QStringLiteral("cbx_save_password"))->setChecked(save);
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("btn_box"))->button(QDialogButtonBox::Ok)->click();
        });
    }

private slots:
    void initTestCase()
    {
        // Only the exact value 1 enables the store tests; an unset variable or any other number
        // leaves keyring_ false.
        keyring_ = qEnvironmentVariableIntValue("PELLICON_TEST_KEYRING") == 1;
        recorder_.answer = QMessageBox::Ok;
    }
    void init() { recorder_.clear(); }

    void saved_password_skips_the_dialog()
    {
        if (!keyring_)
            QSKIP("needs a credential store");
        // The comparison pins the derived service name, so entries are looked up under the same
        // name on every run.
        const QString service = PasswordStore::service_name(QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(service, QStringLiteral("pellicon.pellicon_0123456789abcdef0123456789abcdef"));

        SSHAuth first(QStringLiteral("pi"), service);
        answer_dialog(QStringLiteral("s3cret"), true);
        // Nothing is stored yet, so the dialog is shown; with the box checked, the typed password
        // is saved and in_keyring() reports it.
        QCOMPARE(first.exec(), int(QDialog::Accepted));
        QVERIFY(first.in_keyring());

        // The next login with the same connection and user does not show the dialog.
        SSHAuth second(QStringLiteral("pi"), service);
        // No answer_dialog is armed here, so this exec() can only return Accepted if the stored
        // password is found and the dialog is never shown.
        QCOMPARE(second.exec(), int(QDialog::Accepted));
        QVERIFY(second.in_keyring());
        QCOMPARE(second.password(), QStringLiteral("s3cret"));

        // Another user name of the same connection finds nothing.
        SSHAuth other(QStringLiteral("admin"), service);
        // The store is keyed by service and user name, so "admin" does not see the password saved
        // for "pi" and must be asked.
        answer_dialog(QStringLiteral("typed"), false);
        QCOMPARE(other.exec(), int(QDialog::Accepted));
        QVERIFY(!other.in_keyring());
        QCOMPARE(other.password(), QStringLiteral("typed"));

        // Removing the entry leaves the store empty again, so the next run of this test starts
        // once more with the dialog.
        second.remove_saved_password();
        QCOMPARE(PasswordStore::read(service, QStringLiteral("pi")), std::optional<QString>());
        // None of the successful store steps above may raise a message box.
        QVERIFY(recorder_.seen.isEmpty());
    }

    void unchecked_box_leaves_the_store_alone()
    {
        if (!keyring_)
            QSKIP("needs a credential store");
        // A separate service name keeps this test's entries apart from those of the previous test.
        const QString service = PasswordStore::service_name(QStringLiteral("unchecked"));
        SSHAuth dialog(QStringLiteral("pi"), service);
        answer_dialog(QStringLiteral("typed"), false);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!dialog.in_keyring());
        QCOMPARE(PasswordStore::read(service, QStringLiteral("pi")), std::optional<QString>());
    }

    void without_service_name_no_save_box()
    {
        // Without a service name no store is involved, so this test needs no keyring and runs in
        // both setups.
        SSHAuth dialog(QStringLiteral("pi"));
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("cbx_save_password"))->isHidden());
        // Save is checked although the box is hidden, to show that a hidden box has no effect.
        answer_dialog(QStringLiteral("typed"), true);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!dialog.in_keyring());
        QCOMPARE(dialog.username(), QStringLiteral("pi"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txt_password"))->echoMode(), QLineEdit::Password);
    }

    void no_store_warns_and_goes_on()
    {
        if (keyring_)
            QSKIP("runs where no credential store exists");
        // Both expected failures must be declared before exec() triggers them. QtTest fails the
        // test if a declared message never arrives or an undeclared critical one does.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Can not read password")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Can not save password")));
        SSHAuth dialog(QStringLiteral("pi"), PasswordStore::service_name(QStringLiteral("x")));
        answer_dialog(QStringLiteral("typed"), true);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!dialog.in_keyring());
        QCOMPARE(dialog.password(), QStringLiteral("typed"));
        // Only the failed save raises a box; the failed read is only logged.
        QCOMPARE(recorder_.titles(), QStringList{QStringLiteral("Cannot save password")});
        // Removing is only logged.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Can not remove password")));
        dialog.remove_saved_password();
    }
};

// QTEST_MAIN creates a full QApplication, which the modal dialog and
// QApplication::activeModalWidget need.
QTEST_MAIN(TestSSHAuth)
#include "tst_sshauth.moc"
