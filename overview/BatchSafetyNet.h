// A batch upload with the safety net, without widgets: before anything is sent, each
// controller's program is downloaded and compared with the archive's files; after the user's
// one confirmation, each controller's program is kept in its connection's history just before
// the upload replaces it. A controller whose program could not be downloaded has no safety net:
// it is uploaded only because the user went on knowing that.
#pragma once

#include "fleet/FleetJobs.h"
#include "transfer/ProgramUpload.h"
#include "transfer/UploadPreview.h"

#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

class BatchSafetyNet final {
public:
    // What the upload changes on one controller.
    struct Controller {
        QString name;
        QString folder;
        UploadPreview::Preview preview;  // `downloaded` false: no safety net, `problem` says why
        bool unreachable = false;
        // Why the downloaded program cannot be kept in the history (not writable); empty when it can.
        QString history_problem;

        bool safety_net() const { return preview.downloaded && history_problem.isEmpty(); }
        // Why there is none; empty when there is.
        QString no_safety_net_reason() const { return preview.downloaded ? history_problem : preview.problem; }
    };

    // `archive` is unpacked at once (nothing is sent yet); ok() tells whether it can be used.
    BatchSafetyNet(const QString &archive, bool remove_all, const ArchiveExtract::Progress &progress = {});
    Q_DISABLE_COPY(BatchSafetyNet)

    bool ok() const { return refusal_.isEmpty(); }
    // Why the archive cannot be sent; empty when it can.
    const QString &refusal() const { return refusal_; }
    const ProgramUpload::Unpacked &unpacked() const { return d_->unpacked; }

    // Downloads and compares each controller's program. Its outcome is ok when there is a safety net.
    FleetJobs::Job preview();
    // The controllers of `records`, in their order, as preview() found them; one never previewed
    // (its connection failed) has no safety net, with the reason from `results` (preview's run).
    QVector<Controller> controllers(const QList<OrvoSettings> &records, const QVector<BatchResult> &results) const;

    // Keeps the program preview() downloaded in the controller's history, then sends the files.
    // A controller whose program unexpectedly could not be kept is not sent to; one without a
    // safety net (no download, or a history that preview() found not writable) is, since the
    // user went on knowing that; one where nothing changes is done without sending. `note` goes with
    // every kept version.
    FleetJobs::Job upload(const QString &note);

private:
    // What the jobs share; they keep it while they run, whoever holds this object.
    struct Shared {
        bool remove_all = false;
        QTemporaryDir work;  // the unpacked archive, and each controller's download beside it
        ProgramUpload::Unpacked unpacked;
        TreeCompare::Tree upload_tree;
        mutable QMutex lock;
        QHash<QString, std::shared_ptr<const Controller>> controllers;  // by connection key

        std::shared_ptr<const Controller> find(const OrvoSettings &record) const;
        QString folder_of(const OrvoSettings &record) const;
    };

    std::shared_ptr<Shared> d_;
    QString refusal_;
};
