// The program dialog's upload runs off the GUI thread in two jobs behind the progress dialog:
// unpacking the archive, then compressing and sending its files. Between the two the dialog
// can still ask the user, before anything has reached the controller.
#pragma once

#include "transfer/ArchiveExtract.h"
#include "widgets/BackgroundWorker.h"

#include <QStringList>

#include <atomic>

class ExtractJob final : public BackgroundWorker {
    Q_OBJECT
    Q_DISABLE_COPY(ExtractJob)

public:
    ExtractJob(const QString &archive, ArchiveExtract::Format format, const QString &target, QObject *parent = nullptr);

    // Read after the run; `cancelled` when the user stopped it.
    const ArchiveExtract::Result &result() const { return result_; }

protected:
    void run() override;

private:
    const QString archive_;
    const ArchiveExtract::Format format_;
    const QString target_;
    ArchiveExtract::Result result_;
};

class SendProgramJob final : public BackgroundWorker {
    Q_OBJECT
    Q_DISABLE_COPY(SendProgramJob)

public:
    enum class Outcome { Cancelled, Done, Refused, TransmissionFailed, ReadFailed };

    // `files` are relative to `folder`; each is sent under its name relative to `root` (a
    // folder of `folder`, empty for the folder itself). Files outside `root` stay behind.
    SendProgramJob(const QString &folder, const QStringList &files, const QString &root, const QString &start_program,
                   QObject *parent = nullptr);

    // Read after the run.
    Outcome outcome() const { return outcome_; }
    bool start_program_sent() const { return start_program_sent_; }
    // Why a file could not be read (ReadFailed), naming the file.
    const QString &read_error() const { return read_error_; }

protected:
    void run() override;

private:
    void send_all();

    const QString folder_;
    QStringList files_;
    QStringList names_;
    const QString start_program_;
    std::atomic<Outcome> outcome_{Outcome::Cancelled};
    std::atomic_bool start_program_sent_{false};
    QString read_error_;
};
