// The question before a program upload: what the upload changes on the controller, with the
// controller's program downloaded first as the safety net, and the user's go or cancel.
#pragma once

#include "connection/OrvoSettings.h"
#include "transfer/UploadPreview.h"
#include "widgets/BackgroundWorker.h"

#include <QDialog>

#include <functional>

class ChangesView;
class QCheckBox;
class QDialogButtonBox;
class QPushButton;
class QTreeWidget;

// Runs the step before an upload on a thread of its own, behind the progress dialog.
class UploadPreviewJob final : public BackgroundWorker {
    Q_OBJECT
    Q_DISABLE_COPY(UploadPreviewJob)

public:
    UploadPreviewJob(const UploadPreview::Plan &plan, const QString &folder, QObject *parent = nullptr);
    const UploadPreview::Preview &preview() const { return preview_; }

protected:
    void run() override;

private:
    const UploadPreview::Plan plan_;
    const QString folder_;
    UploadPreview::Preview preview_;
};

class UploadConfirm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(UploadConfirm)

public:
    // `folder` holds the controller's unpacked program (for the text differences).
    UploadConfirm(const UploadPreview::Plan &plan, const UploadPreview::Preview &preview, const QString &folder,
                  QWidget *parent = nullptr);

    bool do_not_show_again() const;

    // The whole step for one upload: downloads and compares, then asks, unless the user chose
    // not to be asked for this connection. True when the upload may go on. With nothing to
    // change it says so and returns false.
    static bool ask(QWidget *parent, const UploadPreview::Plan &plan);

    // Settings key of the per-connection choice not to be asked.
    static QString skip_key(const OrvoSettings &record);
    // Where the programs replaced on this connection are kept.
    static QString history_folder(const OrvoSettings &record);

    // Tests answer the dialog instead of a user: the answerer gets the dialog, filled, and
    // returns its result. Without one the dialog runs modally.
    using Answerer = std::function<int(UploadConfirm &)>;
    static void set_answerer(Answerer answerer);

    const UploadPreview::Preview &preview() const { return preview_; }
    void set_do_not_show_again(bool on);

private:
    // Keeps the controller's program as it was before the upload; asks whether to go on when
    // it cannot be kept.
    static bool keep_version(QWidget *parent, const UploadPreview::Preview &preview, const QString &folder);
    void fill_lumexa(QTreeWidget *tree);

    const UploadPreview::Plan plan_;
    const UploadPreview::Preview preview_;
    const QString folder_;
    ChangesView *changes_ = nullptr;
    QCheckBox *cbx_do_not_show_ = nullptr;
};
