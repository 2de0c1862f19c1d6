// Asks the user whether to trust an SSH host whose key is not yet known.
#pragma once

#include "connection/SSHLocalTunnel.h"

class QWidget;

// A verifier for SSH tunnels that shows the question on the GUI thread, whichever thread the
// tunnel asks from, and waits for the answer.
HostKeyVerifier make_host_key_question(QWidget *parent);

// The question's text for one key.
QString host_key_question_text(const HostKeyInfo &key);
