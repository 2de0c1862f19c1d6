// Long work on a thread of its own behind a modal progress dialog with cooperative cancelling.
#pragma once

#include <QThread>

class BackgroundWorker : public QThread {
    Q_OBJECT

public:
    explicit BackgroundWorker(QObject *parent = nullptr, const QString &interruption_text = {});

    // Called by the worker's own thread between steps: when an interruption was requested, shows
    // the interruption text for a moment and returns true.
    bool check_cancel();

    // Runs the worker under a modal WorkerDialog (GUI thread); Accepted when the worker ended
    // without a cancel, Rejected after one.
    int exec_dialog(const QString &window_title = {}, bool can_cancel = true);

    const QString &interruption_text() const { return _interruption_text; }

signals:
    void steps_todo(int steps);
    void steps_done(int steps);
    void status_message(const QString &text);

protected:
    // The work; each kind of worker supplies its own.
    void run() override = 0;

private:
    QString _interruption_text;
};

// Only waits: a running progress bar while work done elsewhere completes.
class BackgroundWaiter final : public BackgroundWorker {
    Q_OBJECT

public:
    BackgroundWaiter(int seconds, const QString &status_message, QObject *parent = nullptr,
                     const QString &interruption_text = {});

protected:
    void run() override;

private:
    QString _status_message;
    int _wait_steps;
};
