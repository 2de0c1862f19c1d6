// The one question before a batch upload: per controller what the upload changes (files added,
// changed, removed, the start program), and which controllers have no safety net because their
// program could not be downloaded. The downloads and comparisons run before, behind progress.
#pragma once

#include "overview/BatchSafetyNet.h"
#include "widgets/BackgroundWorker.h"

#include <QDialog>

#include <atomic>
#include <functional>

// Unpacks the archive, then downloads and compares every controller's program on worker
// threads, behind the progress dialog.
class BatchPreviewJob final : public BackgroundWorker {
    Q_OBJECT
    Q_DISABLE_COPY(BatchPreviewJob)

public:
    BatchPreviewJob(const QString &archive, bool remove_all, const QList<OrvoSettings> &records, QObject *parent = nullptr);
    // Read after the run: the safety net (none when it could not be made) and the comparisons.
    const std::shared_ptr<BatchSafetyNet> &net() const { return net_; }
    const QVector<BatchResult> &results() const { return results_; }

protected:
    void run() override;

private:
    const QString archive_;
    const bool remove_all_;
    const QList<OrvoSettings> records_;
    std::atomic<bool> cancel_{false};
    std::shared_ptr<BatchSafetyNet> net_;
    QVector<BatchResult> results_;
};

class BatchUploadConfirm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(BatchUploadConfirm)

public:
    // `first_line` names the upload ("Upload p.tar to 2 controllers?").
    BatchUploadConfirm(const QString &first_line, const QVector<BatchSafetyNet::Controller> &controllers,
                       QWidget *parent = nullptr);

    // The whole step: the archive unpacked, every program downloaded and compared, then the
    // question. The safety net, ready for the upload, when the user goes on; else none.
    static std::shared_ptr<BatchSafetyNet> ask(QWidget *parent, const QString &first_line, const QString &archive,
                                               bool remove_all, const QList<OrvoSettings> &records);

    const QVector<BatchSafetyNet::Controller> &controllers() const { return controllers_; }

    // Tests answer the dialog instead of a user: the answerer gets it, filled, and returns its result.
    using Answerer = std::function<int(BatchUploadConfirm &)>;
    static void set_answerer(Answerer answerer);

    // One controller's change in words: "2 added, 1 changed, 0 removed".
    static QString files_text(const TreeCompare::Result &files);

private:
    const QVector<BatchSafetyNet::Controller> controllers_;
};
