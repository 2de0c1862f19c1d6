/*
 * Hands out host-key verifiers that share one State with the question object through a shared
 * pointer, so a verifier that outlives the object still finds a valid lock and cancel flag. A
 * verifier called on the GUI thread asks directly; from any other thread it queues the question to
 * the GUI thread and waits on the condition variable until the answer arrives or cancel() sets the
 * flag. The destructor cancels, which releases every waiting thread with "not trusted".
 */
#include "app/HostKeyQuestion.h"

#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <mutex>

// Shared by the question object and every verifier handed out, which tunnels may keep longer.
struct HostKeyQuestion::State {
    // A guarded pointer: once the parent widget is destroyed it reads null rather than dangling.
    QPointer<QWidget> parent;
    std::mutex lock;
    std::condition_variable answered;
    bool cancelled = false;
};

QString host_key_question_text(const HostKeyInfo &key)
{
    return QApplication::translate("HostKeyQuestion",
                                   "The SSH host %1 (port %2) is not known yet.\n\n"
                                   "Key type: %3\nFingerprint: %4\n\n"
                                   "Compare the fingerprint with the one of your Orvo. Do you trust this host? "
                                   "Its key will be added to your known hosts.")
        .arg(key.host)
        .arg(key.port)
        .arg(key.key_type, key.fingerprint);
}

HostKeyQuestion::HostKeyQuestion(QWidget *parent) : state_(std::make_shared<State>())
{
    state_->parent = parent;
}

HostKeyQuestion::~HostKeyQuestion()
{
    cancel();
}

void HostKeyQuestion::cancel()
{
    std::lock_guard guard(state_->lock);
    state_->cancelled = true;
    state_->answered.notify_all();
}

HostKeyVerifier HostKeyQuestion::verifier() const
{
    std::shared_ptr<State> state = state_;
    return [state](const HostKeyInfo &key) {
        auto ask = [state, key] {
            {
                std::lock_guard guard(state->lock);
                // Checked before the box is shown, so a question queued before cancel() shows
                // nothing and answers no.
                if (state->cancelled)
                    return false;
            }
            return MessageBoxes::question(state->parent, QApplication::translate("HostKeyQuestion", "Unknown SSH host"),
                                          host_key_question_text(key));
        };
        if (QThread::currentThread() == qApp->thread())
            return ask();

        // The question is queued to the GUI thread; the answer comes back under the lock. A
        // blocking queued call would wait for ever once the event loop has ended.
        struct Answer {
            bool given = false;
            bool trusted = false;
        };
        // Held by a shared pointer because the queued lambda may still run after this call has
        // returned on cancel.
        auto answer = std::make_shared<Answer>();
        QMetaObject::invokeMethod(
            qApp,
            [state, answer, ask] {
                const bool trusted = ask();
                std::lock_guard guard(state->lock);
                answer->given = true;
                answer->trusted = trusted;
                state->answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock guard(state->lock);
        // The predicate covers spurious wake-ups and notifications meant for another verifier's
        // question.
        state->answered.wait(guard, [&] { return answer->given || state->cancelled; });
        return answer->given && answer->trusted;
    };
}
