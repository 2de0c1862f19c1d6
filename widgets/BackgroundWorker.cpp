/*
 * Runs long work on its own QThread, which exec_dialog hands to a modal WorkerDialog. The work
 * reports through the steps_todo, steps_done and status_message signals. Cancelling is
 * cooperative: run polls check_cancel between steps and returns when it is true. BackgroundWaiter
 * only counts quarter seconds up to its time.
 */
#include "widgets/BackgroundWorker.h"

#include "widgets/WorkerDialog.h"

// An empty interruption text falls back to the translated default.
BackgroundWorker::BackgroundWorker(QObject *parent, const QString &interruption_text)
    : QThread(parent), _interruption_text(interruption_text.isEmpty() ? tr("Cancellation requested") : interruption_text)
{
}

bool BackgroundWorker::check_cancel()
{
    if (!isInterruptionRequested())
        return false;
    emit status_message(_interruption_text);
    // The sleep runs on the worker thread, so only the ending of run is delayed, not the GUI.
    QThread::msleep(750);  // long enough to read the text
    return true;
}

int BackgroundWorker::exec_dialog(const QString &window_title, bool can_cancel)
{
    // The dialog's parent is the worker's parent only when that is a widget; otherwise the dialog
    // has no parent.
    auto *dialog = new WorkerDialog(this, qobject_cast<QWidget *>(parent()));
    dialog->setWindowTitle(window_title);
    dialog->set_can_cancel(can_cancel);
    const int result = dialog->exec();
    // Deleted later rather than at once, as queued signals may still reach it.
    dialog->deleteLater();
    return result;
}

// Four steps per second, matching the 250 ms sleep in run: 5 seconds give 20 steps.
BackgroundWaiter::BackgroundWaiter(int seconds, const QString &status_message, QObject *parent,
                                   const QString &interruption_text)
    : BackgroundWorker(parent, interruption_text), _status_message(status_message), _wait_steps(seconds * 4)
{
}

void BackgroundWaiter::run()
{
    emit steps_todo(_wait_steps);
    emit status_message(_status_message);
    int counter = 0;
    while (counter <= _wait_steps) {
        ++counter;
        QThread::msleep(250);
        // On an interruption the bar is filled first, so it ends full while the interruption text
        // shows.
        if (isInterruptionRequested())
            emit steps_done(_wait_steps);
        if (check_cancel())
            return;
        emit steps_done(counter);
    }
}
