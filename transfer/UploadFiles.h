// The file manager's upload job: sends local files one by one, gzip-compressed, on a thread of
// its own behind the progress dialog, and stops between files when the user cancels.
#pragma once

#include "widgets/BackgroundWorker.h"

#include <QStringList>

#include <atomic>

class UploadFiles final : public BackgroundWorker {
    Q_OBJECT
    Q_DISABLE_COPY(UploadFiles)

public:
    enum : int { CANCELLED = 1, DONE = 0, REFUSED = -1, READ_FAILED = -2 };

    // `files` are full local paths below `watch_path`; their remote names are the rest of the path.
    UploadFiles(const QStringList &files, const QString &watch_path, QObject *parent = nullptr);

    // 1 before the run and when cancelled, 0 all sent, -1 the service refused a file or the call
    // failed, -2 a local file could not be read.
    int ec() const { return ec_; }
    bool plc_program_included() const { return plc_program_included_; }
    // Why a local file could not be sent (-2), naming the file; read after the run.
    const QString &read_error() const { return read_error_; }

    // The remote name of a local file: its path without `watch_path` and the separator after it.
    static QString remote_name(const QString &file, const QString &watch_path);

protected:
    void run() override;

private:
    void send_all();


    const QStringList files_;
    const QString watch_path_;
    std::atomic_int ec_{CANCELLED};
    std::atomic_bool plc_program_included_{false};
    QString read_error_;
};
