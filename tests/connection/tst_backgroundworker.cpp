/*
 * Tests the modal dialog a BackgroundWorker shows while its thread runs. Each test first schedules
 * an action with when_dialog_shown, then calls exec_dialog, which blocks until the dialog closes
 * and returns its result code. The scheduled action runs once the dialog is up, and it drives the
 * run from the GUI side by setting finish, clicking Cancel or requesting interruption. StepWorker
 * only ends when finish is set or a cancellation is seen, so each test must end it one of those
 * ways or exec_dialog never returns.
 */
#include "support/PlainTextCheck.h"
#include "widgets/BackgroundWorker.h"
#include "widgets/WorkerDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <atomic>

namespace {

// A worker that counts steps until it is cancelled or told to finish.
class StepWorker final : public BackgroundWorker {
public:
    using BackgroundWorker::BackgroundWorker;
    // Set from the GUI thread inside dialog actions and read by run on the worker thread, hence
    // atomic.
    std::atomic_bool finish{false};
    // Written on the worker thread and read by the test only after exec_dialog has returned.
    std::atomic_bool saw_cancel{false};

protected:
    void run() override
    {
        // Announces ten steps, and the step counter below wraps modulo 10 so every reported value
        // stays within 0..9 (after 9 comes 0).
        emit steps_todo(10);
        for (int step = 0; !finish; step = (step + 1) % 10) {
            // Checked before each step, so a cancellation ends run within about one 10 ms pause,
            // and saw_cancel proves check_cancel reported it.
            if (check_cancel()) {
                saw_cancel = true;
                return;
            }
            emit steps_done(step);
            QThread::msleep(10);
        }
    }
};

// Runs `action` on the dialog once it is shown.
void when_dialog_shown(const std::function<void(WorkerDialog *)> &action)
{
    // Until exec_dialog has opened the dialog there is no active modal WorkerDialog, so the
    // callback reschedules itself every 10 ms and keeps trying until one appears.
    QTimer::singleShot(10, [action] {
        if (auto *dialog = qobject_cast<WorkerDialog *>(QApplication::activeModalWidget()))
            action(dialog);
        else
            when_dialog_shown(action);
    });
}

}  // namespace

class TestBackgroundWorker : public QObject {
    Q_OBJECT

private slots:
    void waiter_runs_its_time_and_accepts()
    {
        QWidget parent;
        BackgroundWaiter waiter(1, QStringLiteral("Connecting to Orvo"), &parent);
        QList<int> values;
        connect(&waiter, &BackgroundWorker::steps_done, this, [&](int v) { values << v; });
        int maximum = 0;
        when_dialog_shown([&](WorkerDialog *dialog) {
            auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("pgb_status"));
            // Connected only once the dialog exists, so maximum is read from the bar after the
            // dialog has set its range; bar as context drops the lambda when the bar goes away.
            connect(&waiter, &BackgroundWorker::steps_done, bar, [&, bar] { maximum = bar->maximum(); });
        });
        // With false as second argument the button box stays disabled, as the last test checks, so
        // only the waiter's own end closes the dialog.
        QCOMPARE(waiter.exec_dialog(QStringLiteral("Connecting"), false), int(QDialog::Accepted));
        QCOMPARE(maximum, 4);
        // Four steps per second, plus the one round above the maximum.
        QCOMPARE(values, (QList<int>{1, 2, 3, 4, 5}));
    }

    // Status messages name files of the controller: plain text.
    void status_messages_show_as_plain_text()
    {
        QWidget parent;
        StepWorker worker(&parent);
        PlainTextCheck::Report report;
        when_dialog_shown([&](WorkerDialog *dialog) {
            // The report is taken in the same callback right after the emit, then finish lets run
            // return so exec_dialog comes back.
            emit worker.status_message(PlainTextCheck::MARKUP);
            report = PlainTextCheck::inspect(*dialog);
            worker.finish = true;
        });
        worker.exec_dialog();
        // One place in the dialog carries the message, and any place that treats it as markup is
        // printed when the check fails.
        QCOMPARE(report.places, 1);
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    void interrupted_waiter_jumps_to_full_and_accepts()
    {
        QWidget parent;
        // A 30-unit wait with a final message; at four steps per unit the full count is 30 × 4 =
        // 120.
        BackgroundWaiter waiter(30, QStringLiteral("Connecting to Orvo"), &parent, QStringLiteral("Connected to Orvo"));
        QStringList messages;
        connect(&waiter, &BackgroundWorker::status_message, this, [&](const QString &m) { messages << m; });
        int last = 0;
        connect(&waiter, &BackgroundWorker::steps_done, this, [&](int v) { last = v; });
        // Interrupting as soon as the dialog is up keeps the test from waiting the full time.
        when_dialog_shown([&](WorkerDialog *) { waiter.requestInterruption(); });
        QCOMPARE(waiter.exec_dialog(QStringLiteral("Connecting"), false), int(QDialog::Accepted));
        // 120 is reached at once, the full count rather than the step the interrupted wait had got
        // to.
        QCOMPARE(last, 120);
        QCOMPARE(messages, (QStringList{QStringLiteral("Connecting to Orvo"), QStringLiteral("Connected to Orvo")}));
    }

    void cancel_rejects_after_the_worker_ended()
    {
        QWidget parent;
        StepWorker worker(&parent);
        QString shown;
        when_dialog_shown([&](WorkerDialog *dialog) {
            auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("btn_box"));
            // Without false the cancel button is offered, so the box is enabled.
            QVERIFY(box->isEnabled());
            // Listening before the click: the worker may answer the request at once.
            connect(&worker, &BackgroundWorker::status_message, dialog, [&](const QString &m) { shown = m; });
            box->button(QDialogButtonBox::Cancel)->click();
            // The click only requests cancellation; the dialog closes after run returns, and then
            // exec_dialog yields Rejected.
            QVERIFY(dialog->isVisible());  // open until the worker has ended
        });
        QCOMPARE(worker.exec_dialog(QStringLiteral("Upload")), int(QDialog::Rejected));
        QVERIFY(worker.saw_cancel);
        QCOMPARE(shown, QStringLiteral("Cancellation requested"));
    }

    void without_cancel_the_window_cannot_be_closed()
    {
        QWidget parent;
        StepWorker worker(&parent);
        when_dialog_shown([&](WorkerDialog *dialog) {
            QVERIFY(!dialog->findChild<QDialogButtonBox *>(QStringLiteral("btn_box"))->isEnabled());
            // close() returns false: with no cancel offered the dialog refuses to close, and the
            // Escape key is ignored too.
            QVERIFY(!dialog->close());
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            // Ending run normally closes the dialog as Accepted without any cancellation seen.
            worker.finish = true;
        });
        QCOMPARE(worker.exec_dialog(QStringLiteral("Busy"), false), int(QDialog::Accepted));
        QVERIFY(!worker.saw_cancel);
    }
};

QTEST_MAIN(TestBackgroundWorker)
#include "tst_backgroundworker.moc"
