/*
 * Runs the check before a program upload. ask reads the per-connection setting, then runs
 * UploadPreviewJob on a worker thread behind a progress dialog; the job downloads the controller's
 * program into a temporary folder and compares it with the upload. ask then shows the
 * UploadConfirm dialog built from that Preview: counts, the per-file changes, where the start
 * program stands and, when a Lumexa configuration goes along, its wiring changes. Only after the
 * user accepts does keep_version store the controller's old program from the same temporary
 * folder. Tests can replace the modal run with an answerer shared by the whole process.
 */
#include "transfer/UploadConfirm.h"

#include "connection/ConnectionManager.h"
#include "transfer/ChangesView.h"
#include "transfer/DownloadedProgram.h"
#include "transfer/HistorySettings.h"
#include "transfer/KeptProgram.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lc, "uploadconfirm")

using TreeCompare::Change;

// Holds the test answerer for the whole process. It starts empty, so ask runs the dialog modally
// until set_answerer stores a function.
UploadConfirm::Answerer &answerer()
{
    static UploadConfirm::Answerer instance;
    return instance;
}

}  // namespace

UploadPreviewJob::UploadPreviewJob(const UploadPreview::Plan &plan, const QString &folder, QObject *parent)
    : BackgroundWorker(parent), plan_(plan), folder_(folder)
{
}

void UploadPreviewJob::run()
{
    // The bar is sized with ArchiveExtract's step count, and the progress reports from prepare
    // count against it.
    emit steps_todo(ArchiveExtract::PROGRESS_STEPS);
    emit status_message(tr("Downloading the program on Orvo to compare it..."));
    ArchiveExtract::Progress progress;
    progress.report = [this](int done) { emit steps_done(done); };
    progress.cancelled = [this] { return isInterruptionRequested(); };
    try {
        preview_ = UploadPreview::prepare(
            [](const QString &method, const QVariantList &args) { return cm().call_remote_function(method, args); }, plan_,
            folder_, {}, progress);
    } catch (const std::exception &e) {
        // Nothing may leave the thread: the user may still go on without the comparison.
        preview_ = {};
        // A fresh Preview has downloaded false, so the dialog then offers the upload without a
        // safety net and gives this text as the reason.
        preview_.problem = QString::fromLocal8Bit(e.what());
    }
    // A cancel seen inside prepare is also passed to the worker base through check_cancel.
    if (preview_.cancelled)
        check_cancel();
}

QString UploadConfirm::skip_key(const OrvoSettings &record) { return HistorySettings::skip_key(record); }

bool UploadConfirm::ask(QWidget *parent, const UploadPreview::Plan &plan)
{
    const OrvoSettings record = cm().settings();
    // The user chose earlier not to be asked for this connection, so the upload goes on with no
    // download and no kept copy.
    if (!HistorySettings::confirmation_shown(record))
        return true;
    // The temporary folder and the unpacked download in it are removed when ask returns. The
    // dialog's line diffs and keep_version must both run before that.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        qCWarning(lc).noquote() << "Cannot make a folder for the download:" << folder.errorString();
        // Without a folder no comparison can run, so the user's answer alone decides.
        return MessageBoxes::question(parent, tr("Question"),
                                      tr("Cannot make a folder for the program on Orvo: %1\nUpload without a safety net?")
                                          .arg(folder.errorString()));
    }
    UploadPreviewJob job(plan, folder.path(), parent);
    const int result = job.exec_dialog(tr("Compare with Orvo"));
    // Waits for the thread to end, so preview_ is no longer being written when it is read below.
    job.wait();
    // Cancelling the progress dialog, or a cancel noticed inside prepare, stops the upload.
    if (result != QDialog::Accepted || job.preview().cancelled)
        return false;
    const UploadPreview::Preview &preview = job.preview();
    // A failed download is only logged here. The dialog still comes up and offers to upload
    // without the safety net.
    if (!preview.downloaded)
        qCWarning(lc).noquote() << "No comparison before the upload:" << preview.problem;
    // nothing_changes is false without a download. This message therefore only appears after a
    // comparison found the same files and no wiring change.
    if (preview.nothing_changes()) {
        MessageBoxes::information(parent, tr("Information"), tr("Nothing to upload: the controller has the same files"));
        return false;
    }
    UploadConfirm dialog(plan, preview, folder.path(), parent);
    // A set answerer answers in place of the user and gets the fully built dialog. Otherwise the
    // dialog runs modally.
    const int answer = answerer() ? answerer()(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return false;
    // The choice is stored only when the user accepts; cancelling ignores the checkbox.
    if (dialog.do_not_show_again())
        HistorySettings::set_confirmation_shown(record, false);
    // Without a download there is nothing to keep. Otherwise the old program is stored before the
    // upload, and if storing fails the user still decides.
    return !preview.downloaded || keep_version(parent, preview, folder.path());
}

QString UploadConfirm::history_folder(const OrvoSettings &record) { return HistorySettings::history_folder(record); }

bool UploadConfirm::keep_version(QWidget *parent, const UploadPreview::Preview &preview, const QString &folder)
{
    // The old Lumexa configuration is passed as the controller sent it. It is empty when none was
    // asked for or sent.
    const QString error =
        KeptProgram::keep(cm().settings(), folder, preview.start_program, tr("Before an upload"), preview.old_lumexa);
    // An empty error text means the version was kept.
    if (error.isEmpty())
        return true;
    qCWarning(lc).noquote() << error;
    return MessageBoxes::question(parent, tr("Question"),
                                  tr("%1\nThe program on Orvo is not kept on this computer. Upload anyway?").arg(error));
}

UploadConfirm::UploadConfirm(const UploadPreview::Plan &plan, const UploadPreview::Preview &preview, const QString &folder,
                             QWidget *parent)
    : QDialog(parent), plan_(plan), preview_(preview), folder_(folder)
{
    setObjectName(QStringLiteral("diag_upload_confirm"));
    setWindowTitle(tr("Confirm upload"));
    auto *layout = new QVBoxLayout(this);

    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("lbl_summary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    layout->addWidget(summary);

    // Without the download no counts exist, so the summary gives only the number of planned files,
    // e.g. "Files to upload: 12.".
    if (!preview_.downloaded) {
        auto *problem = new QLabel(this);
        problem->setObjectName(QStringLiteral("lbl_no_safety_net"));
        problem->setTextFormat(Qt::PlainText);
        problem->setWordWrap(true);
        problem->setText(tr("No safety net: the program on Orvo could not be downloaded, so what the upload replaces "
                            "cannot be shown or kept.\n%1")
                             .arg(preview_.problem));
        problem->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
        layout->addWidget(problem);
        summary->setText(tr("Files to upload: %1.").arg(plan_.upload.files.size()));
    } else {
        const TreeCompare::Result &files = preview_.files;
        QStringList parts{tr("Added: %1").arg(files.count(Change::Added)), tr("changed: %1").arg(files.count(Change::Changed))};
        // By the Change meanings, removed and renamed files belong to a folder that is emptied
        // first, and files staying on Orvo belong to one that is not. Only the matching counts are
        // listed.
        if (plan_.remove_others)
            parts << tr("removed: %1").arg(files.count(Change::Removed)) << tr("renamed: %1").arg(files.count(Change::Renamed));
        else
            parts << tr("staying on Orvo: %1").arg(files.count(Change::Kept));
        parts << tr("unchanged: %1").arg(files.count(Change::Unchanged));
        summary->setText(parts.join(QStringLiteral(", ")) + QLatin1Char('.'));
        // Skipped entries of the archive go only to the log, not to the dialog.
        if (!preview_.skipped.isEmpty())
            qCWarning(lc).noquote() << "Entries of the download left out:" << preview_.skipped.join(QStringLiteral("; "));
    }

    changes_ = new ChangesView({tr("On Orvo"), tr("In the upload"), QStringLiteral("Orvo"), QStringLiteral("upload")}, this);
    if (preview_.downloaded)
        changes_->show_changes(preview_.files, QDir(folder_).filePath(DownloadedProgram::FILES_FOLDER), plan_.upload.root);
    else
        changes_->show_unknown(plan_.upload);
    layout->addWidget(changes_, 3);

    auto *start = new QLabel(this);
    start->setObjectName(QStringLiteral("lbl_start_program"));
    start->setTextFormat(Qt::PlainText);
    start->setWordWrap(true);
    if (preview_.start_program.isEmpty()) {
        start->setText(tr("Start program: none set."));
    } else if (preview_.downloaded) {
        start->setText(tr("Start program '%1': before the upload %2; after it %3.")
                           .arg(preview_.start_program, UploadPreview::start_program_text(preview_.start_before),
                                UploadPreview::start_program_text(preview_.start_after)));
    } else {
        start->setText(tr("Start program '%1'.").arg(preview_.start_program));
    }
    layout->addWidget(start);

    if (plan_.lumexa) {
        auto *group = new QGroupBox(tr("Lumexa configuration"), this);
        group->setObjectName(QStringLiteral("gb_lumexa_change"));
        auto *group_layout = new QVBoxLayout(group);
        // A reading problem is shown as text. When there is no problem and the list is empty, the
        // wiring does not move.
        if (!preview_.lumexa_problem.isEmpty() || preview_.lumexa.isEmpty()) {
            auto *label = new QLabel(group);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setText(preview_.lumexa_problem.isEmpty() ? tr("No device or IO changes its place.")
                                                             : preview_.lumexa_problem);
            group_layout->addWidget(label);
        } else {
            auto *tree = new QTreeWidget(group);
            tree->setObjectName(QStringLiteral("tree_lumexa_change"));
            tree->setHeaderLabels({tr("Change"), tr("Name"), tr("Before"), tr("After")});
            tree->setRootIsDecorated(false);
            fill_lumexa(tree);
            group_layout->addWidget(tree);
        }
        layout->addWidget(group, 2);
    }

    cbx_do_not_show_ = new QCheckBox(tr("Do &not show again for this connection"), this);
    cbx_do_not_show_->setObjectName(QStringLiteral("cbx_do_not_show"));
    // The checkbox goes into the changes view's own button row, not the dialog's button box.
    changes_->button_row()->addWidget(cbx_do_not_show_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btn_box"));
    QPushButton *upload = buttons->addButton(preview_.downloaded ? tr("&Upload") : tr("&Upload without safety net"),
                                             QDialogButtonBox::AcceptRole);
    upload->setObjectName(QStringLiteral("btn_upload"));
    // Without a safety net Enter cancels instead of uploading; with one, Enter uploads.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(!preview_.downloaded);
    upload->setDefault(preview_.downloaded);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(760, 560);
}

bool UploadConfirm::do_not_show_again() const { return cbx_do_not_show_->isChecked(); }

void UploadConfirm::set_do_not_show_again(bool on) { cbx_do_not_show_->setChecked(on); }

void UploadConfirm::set_answerer(Answerer answerer_function) { answerer() = std::move(answerer_function); }

void UploadConfirm::fill_lumexa(QTreeWidget *tree)
{
    for (const LumexaChange::Item &item : preview_.lumexa) {
        // The device name follows in brackets when set, e.g. name "Motor" with device "X1" gives
        // "Motor (X1)".
        const QString name = item.device.isEmpty() ? item.name : tr("%1 (%2)").arg(item.name, item.device);
        // Items created with the tree as parent become its top-level rows, and the tree owns them.
        new QTreeWidgetItem(tree, {LumexaChange::kind_text(item.kind), name, item.before, item.after});
    }
    // Covers all four header columns: Change, Name, Before, After.
    for (int column = 0; column < 4; ++column)
        tree->resizeColumnToContents(column);
}
