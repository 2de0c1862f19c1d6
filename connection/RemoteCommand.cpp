/*
 * Drives one exec channel through three states in step(): opening the session, requesting the
 * command, then running. While running, each step feeds standard input and drains both output
 * streams. A libssh call that returns SSH_AGAIN ends the step early and is retried on the next
 * one. Each ending goes through finish(), which frees the channel, stores the result in the shared
 * CommandJob under TunnelShared's lock and wakes waiters. The destructor calls finish() if nothing
 * else did, so a waiter still gets an answer.
 */
#include "connection/RemoteCommand.h"

#include "connection/TunnelShared.h"

#include <algorithm>

RemoteCommand::RemoteCommand(std::shared_ptr<CommandJob> job, ssh_session session, TunnelShared &shared)
    : job_(std::move(job)), session_(session), shared_(shared), channel_(ssh_channel_new(session))
{
    // finish() skips the channel cleanup when the channel is null, so the command fails at once.
    if (!channel_)
        finish(QStringLiteral("cannot create an SSH channel: %1").arg(error_text()));
}

RemoteCommand::~RemoteCommand()
{
    if (!finished_)
        finish(QStringLiteral("the SSH connection has ended"));
}

QString RemoteCommand::error_text() const
{
    return QString::fromUtf8(ssh_get_error(session_));
}

bool RemoteCommand::step(char *buf, size_t size)
{
    if (finished_)
        return false;
    // The deadline is checked before any I/O on every step, so a command stuck in any state still
    // times out.
    if (job_->deadline && std::chrono::steady_clock::now() >= *job_->deadline) {
        finish(QStringLiteral("timed out"));
        return true;
    }
    bool progress = false;
    // The states fall through, so one step can open the channel, start the command and begin I/O
    // when libssh does not ask for a retry.
    if (state_ == OPENING) {
        const int rc = ssh_channel_open_session(channel_);
        if (rc == SSH_AGAIN)
            return false;
        if (rc != SSH_OK) {
            finish(error_text());
            return true;
        }
        opened_ = true;
        state_ = REQUESTING;
        progress = true;
    }
    if (state_ == REQUESTING) {
        const int rc = ssh_channel_request_exec(channel_, job_->command.constData());
        if (rc == SSH_AGAIN)
            return progress;
        if (rc != SSH_OK) {
            finish(error_text());
            return true;
        }
        state_ = RUNNING;
        progress = true;
    }
    progress |= send_input();
    if (finished_)
        return true;
    progress |= read_output(buf, size);
    if (finished_)
        return true;
    // The command is done only when both streams have reached end of file and the remote side has
    // closed the channel. finish({}) then reads the exit status.
    if (out_eof_ && err_eof_ && ssh_channel_is_closed(channel_)) {
        finish({});
        return true;
    }
    return progress;
}

bool RemoteCommand::send_input()
{
    bool progress = false;
    const QByteArray &input = job_->input;
    // A command that ended without reading all of its input is still a result.
    if (ssh_channel_is_closed(channel_))
        input_sent_ = input.size();
    while (input_sent_ < input.size()) {
        // Writes are limited to the remote window; a window of 0 leaves the rest of the input for
        // a later step.
        const uint32_t window = ssh_channel_window_size(channel_);
        if (window == 0)
            break;
        const uint32_t len = std::min<uint32_t>(window, static_cast<uint32_t>(input.size() - input_sent_));
        const int n = ssh_channel_write(channel_, input.constData() + input_sent_, len);
        if (n < 0 && ssh_channel_is_closed(channel_)) {
            input_sent_ = input.size();
            break;
        }
        if (n < 0) {
            finish(error_text());
            return true;
        }
        if (n == 0)
            break;
        input_sent_ += n;
        progress = true;
    }
    // Standard input always ends, so that a command that reads it does not wait forever.
    if (input_sent_ == input.size() && !eof_sent_ && ssh_channel_is_open(channel_)) {
        ssh_channel_send_eof(channel_);
        eof_sent_ = true;
        progress = true;
    }
    return progress;
}

bool RemoteCommand::read_output(char *buf, size_t size)
{
    bool progress = false;
    for (int is_stderr = 0; is_stderr < 2; ++is_stderr) {
        bool &eof = is_stderr ? err_eof_ : out_eof_;
        QByteArray &out = is_stderr ? err_ : out_;
        while (!eof) {
            // Each stream is read until it gives nothing more: 0 or SSH_AGAIN ends the loop for
            // this step. buf is reused for both streams.
            const int n = ssh_channel_read_nonblocking(channel_, buf, static_cast<uint32_t>(size), is_stderr);
            if (n > 0) {
                out.append(buf, n);
                progress = true;
            } else if (n == SSH_EOF) {
                eof = true;
                progress = true;
            } else if (n == SSH_ERROR) {
                finish(error_text());
                return true;
            } else {
                break;
            }
        }
    }
    return progress;
}

void RemoteCommand::finish(const QString &failure)
{
    int status = -1;
    if (channel_) {
        if (failure.isEmpty())
            status = ssh_channel_get_exit_status(channel_);
        // Only an opened channel is closed. Freeing happens either way, and channel_ is cleared so
        // a later call skips libssh.
        if (opened_ && ssh_channel_is_open(channel_))
            ssh_channel_close(channel_);
        ssh_channel_free(channel_);
        channel_ = nullptr;
    }
    finished_ = true;
    std::lock_guard guard(shared_.lock);
    job_->error = failure;
    // Output and exit status are handed over only on success; on failure the caller gets just the
    // error text.
    if (failure.isEmpty()) {
        job_->standard_output = std::move(out_);
        job_->standard_error = std::move(err_);
        job_->exit_status = status;
    }
    job_->done = true;
    shared_.changed.notify_all();
}

// C0 80 is an overlong encoding of 0, so C0 is dropped, and the lone 80 is not a lead byte and is
// dropped too, giving empty text. A truncated sequence, an out-of-range code point or a surrogate
// loses only its first byte, and decoding resumes at the next byte.
QString RemoteCommand::decode_output(const QByteArray &bytes)
{
    QByteArray clean;
    clean.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            clean.append(char(c));
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        char32_t min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            ++i;
            continue;
        }
        bool ok = i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;
            continue;
        }
        clean.append(bytes.constData() + i, len);
        i += len;
    }
    return QString::fromUtf8(clean);
}
