// One remote command on the tunnel's SSH connection, driven by the worker step by step without
// blocking: open a session channel, run the command, feed its standard input, collect its
// standard output and error, and hand the result to the caller that waits for it.
#pragma once

#include <QByteArray>
#include <QString>

#include <libssh/libssh.h>

#include <memory>

struct CommandJob;
class TunnelShared;

class RemoteCommand final {
public:
    // `channel` may be null (it could not be created): the command then fails at once.
    RemoteCommand(std::shared_ptr<CommandJob> job, ssh_session session, TunnelShared &shared);
    ~RemoteCommand();
    RemoteCommand(const RemoteCommand &) = delete;
    RemoteCommand &operator=(const RemoteCommand &) = delete;

    // Moves the command on as far as it goes now; true when anything moved. `buf` is scratch space.
    bool step(char *buf, size_t size);
    // Ends the command; an empty `failure` hands its output and exit status to the caller.
    void finish(const QString &failure);
    bool finished() const { return finished_; }
    const CommandJob &job() const { return *job_; }

    // UTF-8 text with every byte that is not part of a valid sequence left out.
    static QString decode_output(const QByteArray &bytes);

private:
    bool send_input();
    bool read_output(char *buf, size_t size);
    QString error_text() const;

    std::shared_ptr<CommandJob> job_;
    ssh_session session_;
    TunnelShared &shared_;
    ssh_channel channel_ = nullptr;
    enum { OPENING, REQUESTING, RUNNING } state_ = OPENING;
    bool opened_ = false;
    qsizetype input_sent_ = 0;
    bool eof_sent_ = false;
    bool out_eof_ = false;
    bool err_eof_ = false;
    QByteArray out_;
    QByteArray err_;
    bool finished_ = false;
};
