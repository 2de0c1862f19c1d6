// Asks the user whether to trust an SSH host whose key is not yet known.
#pragma once

#include "connection/SSHLocalTunnel.h"

#include <memory>

class QWidget;

// Hands out verifiers for SSH tunnels that show the question on the GUI thread, whichever thread
// the tunnel asks from, and wait for the answer. Once cancelled (when the main window closes),
// every question still waiting or still to come is answered "not trusted" at once, so that no
// connect attempt waits for a window that is gone.
class HostKeyQuestion final {
public:
    explicit HostKeyQuestion(QWidget *parent);
    ~HostKeyQuestion();
    HostKeyQuestion(const HostKeyQuestion &) = delete;
    HostKeyQuestion &operator=(const HostKeyQuestion &) = delete;

    HostKeyVerifier verifier() const;
    void cancel();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The question's text for one key.
QString host_key_question_text(const HostKeyInfo &key);
