/*
 * Runs the whole confirmation before a batch upload. ask() runs BatchPreviewJob behind a progress
 * dialog; the job builds the BatchSafetyNet and runs its preview job on every controller. ask()
 * then shows BatchUploadConfirm with one row per controller and returns the safety net only when
 * the user accepts. The job's run() bridges the dialog's interruption request to the atomic flag
 * that unpacking and the fleet jobs poll, through a watcher thread. The dialog's summary, table
 * and reason list are all derived from safety_net(), preview.downloaded and no_safety_net_reason()
 * of the controllers it is given.
 */
#include "overview/BatchUploadConfirm.h"

#include "connection/ServerProxy.h"
#include "fleet/SshAccess.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <thread>

namespace {

// Warnings from the preview thread go under the "overview" category.
Q_LOGGING_CATEGORY(lc, "overview")

// The safety net last: its reasons may be long, and the columns before stay whole.
enum Column { NAME, FILES, START_PROGRAM, SAFETY_NET, COLUMNS };
// Controllers without a safety net named below the table with their reason: a readable few.
constexpr int SHOWN_REASONS = 8;

// A function-local static, made on first use; while it holds no function, ask() shows the dialog
// to the user.
BatchUploadConfirm::Answerer &answerer()
{
    static BatchUploadConfirm::Answerer instance;
    return instance;
}

QTableWidgetItem *cell(const QString &text)
{
    // The cell shows the text on one line, since simplified() folds newlines and runs of spaces,
    // while the tool tip keeps the text whole and wrapped.
    auto *item = new QTableWidgetItem(text.simplified());
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setToolTip(PlainText::wrapping_tool_tip(text));
    return item;
}

QString start_text(const UploadPreview::Preview &preview)
{
    // An empty start program reads "none set" whether or not the download worked.
    if (preview.start_program.isEmpty())
        return BatchUploadConfirm::tr("none set");
    // Without a download, start_after is not shown, only the program's name.
    if (!preview.downloaded)
        return preview.start_program;
    // Reads as the name, a colon, then the text for start_after.
    return BatchUploadConfirm::tr("%1: %2").arg(preview.start_program, UploadPreview::start_program_text(preview.start_after));
}

}  // namespace

BatchPreviewJob::BatchPreviewJob(const QString &archive, bool remove_all, const QList<OrvoSettings> &records, QObject *parent)
    : BackgroundWorker(parent), archive_(archive), remove_all_(remove_all), records_(records)
{
}

void BatchPreviewJob::run()
{
    // One step per controller; steps_done reports how many have finished.
    emit steps_todo(int(records_.size()));
    emit status_message(tr("Downloading the programs on the controllers to compare them..."));
    // The jobs watch a flag of their own; the dialog's cancel reaches it from here.
    std::atomic<bool> finished{false};
    // Polls every 50 ms until run() sets `finished`, copying the interruption request into
    // cancel_, which the unpacking and the jobs read from other threads.
    std::thread watcher([this, &finished] {
        while (!finished.load()) {
            if (isInterruptionRequested())
                cancel_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    try {
        ArchiveExtract::Progress progress;
        progress.cancelled = [this] { return cancel_.load(); };
        // Unpacking happens here on the worker thread, and its progress polls the same cancel flag
        // as the jobs.
        net_ = std::make_shared<BatchSafetyNet>(archive_, remove_all_, progress);
        // An archive that cannot be sent reaches no controller; the question says why.
        if (net_->ok()) {
            // Every controller's proxy comes from this one SshAccess, captured by reference, so it
            // must outlive jobs.run().
            SshAccess ssh(SshAccess::Options::of_program());
            FleetJobs jobs([&ssh](const OrvoSettings &record) { return ssh.proxy(record); });
            int done = 0;
            // results_ stays empty when the archive was refused, since no job runs.
            results_ = jobs.run(
                records_, net_->preview(),
                [this, &done](int, const BatchResult &result) {
                    // Only the two final states advance the bar, so other reports for a controller
                    // do not count it twice.
                    if (result.state == BatchResult::State::done || result.state == BatchResult::State::failed)
                        emit steps_done(++done);
                },
                &cancel_);
        }
    } catch (const std::exception &e) {
        // Nothing may leave the thread: the controllers not compared go without a safety net.
        qCWarning(lc, "Comparison before the batch upload failed: %s", e.what());
    }
    // `finished` must be set before join(), or the watcher would loop forever and join() would
    // never return.
    finished = true;
    watcher.join();
    check_cancel();
}

BatchUploadConfirm::BatchUploadConfirm(const QString &first_line, const QVector<BatchSafetyNet::Controller> &controllers,
                                       QWidget *parent)
    : QDialog(parent), controllers_(controllers)
{
    setObjectName(QStringLiteral("diag_batch_upload_confirm"));
    setWindowTitle(tr("Confirm batch upload"));
    auto *layout = new QVBoxLayout(this);
    // `without` counts controllers lacking a safety net for any reason, and `not_downloaded`
    // counts the subset whose download failed. For example, with 2 failed downloads and 1 history
    // that cannot be written, `without` is 3 and the second sentence names 3 - 2 = 1 controller.
    int without = 0, not_downloaded = 0;
    for (const BatchSafetyNet::Controller &controller : controllers_) {
        without += controller.safety_net() ? 0 : 1;
        not_downloaded += controller.preview.downloaded ? 0 : 1;
    }
    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("lbl_summary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    QString text = first_line + QLatin1Char('\n') +
                   tr("The program each controller has now is kept on this computer before the upload replaces it.");
    if (not_downloaded > 0)
        text += QLatin1Char('\n') + tr("No safety net on %n controller(s): their program could not be downloaded, so "
                                       "what the upload replaces cannot be shown or kept.",
                                       nullptr, not_downloaded);
    if (without > not_downloaded)
        text += QLatin1Char('\n') + tr("No safety net on %n controller(s): their program cannot be kept on this computer, "
                                       "so the upload replaces it without a copy.",
                                       nullptr, without - not_downloaded);
    summary->setText(text);
    layout->addWidget(summary);

    auto *table = new QTableWidget(int(controllers_.size()), COLUMNS, this);
    table->setObjectName(QStringLiteral("tbl_controllers"));
    table->setHorizontalHeaderLabels({tr("Controller"), tr("Files"), tr("Start program"), tr("Safety net")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < controllers_.size(); ++row) {
        const BatchSafetyNet::Controller &controller = controllers_[row];
        const UploadPreview::Preview &preview = controller.preview;
        table->setItem(row, NAME, cell(controller.name));
        // Red text marks a missing safety net, and its tool tip replaces the cell's own with the
        // reason.
        QTableWidgetItem *net = cell(controller.safety_net() ? tr("kept") : tr("no safety net"));
        if (!controller.safety_net()) {
            net->setForeground(QColor(0xa0, 0x00, 0x00));
            net->setToolTip(PlainText::wrapping_tool_tip(controller.no_safety_net_reason()));
        }
        table->setItem(row, SAFETY_NET, net);
        // Files reads "unknown" without a download, since there is nothing to compare against.
        table->setItem(row, FILES, cell(!preview.downloaded          ? tr("unknown")
                                        : preview.nothing_changes() ? tr("nothing changes")
                                                                    : files_text(preview.files)));
        table->setItem(row, START_PROGRAM, cell(start_text(preview)));
    }
    // The safety net column is not fitted, because it stretches as the last section.
    for (int column : {NAME, FILES, START_PROGRAM})
        table->resizeColumnToContents(column);
    layout->addWidget(table, 1);
    if (without > 0) {
        // Why each has none, in full: the table's column cuts long reasons.
        QStringList reasons;
        for (const BatchSafetyNet::Controller &controller : controllers_) {
            // At most SHOWN_REASONS lines are kept. For example, 11 controllers without a safety
            // net show 8 reasons, then "... and 3 more".
            if (!controller.safety_net() && reasons.size() < SHOWN_REASONS)
                reasons << tr("%1: %2").arg(controller.name, controller.no_safety_net_reason().simplified());
        }
        if (without > SHOWN_REASONS)
            reasons << tr("... and %1 more").arg(without - SHOWN_REASONS);
        auto *why = new QLabel(this);
        why->setObjectName(QStringLiteral("lbl_no_safety_net"));
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        why->setText(reasons.join(QLatin1Char('\n')));
        why->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
        layout->addWidget(why);
    }
    auto *lumexa = new QLabel(tr("The Lumexa configuration is not part of a batch upload: no device or IO changes its place."), this);
    lumexa->setWordWrap(true);
    layout->addWidget(lumexa);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btn_box"));
    // When any controller lacks a safety net, the button says so and Cancel becomes the default,
    // so Enter does not start the upload.
    QPushButton *upload = buttons->addButton(without == 0 ? tr("&Upload") : tr("&Upload, some without safety net"),
                                             QDialogButtonBox::AcceptRole);
    upload->setObjectName(QStringLiteral("btn_upload"));
    upload->setDefault(without == 0);
    buttons->button(QDialogButtonBox::Cancel)->setDefault(without > 0);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(820, 420);
}

// Holds for every later ask(); an empty function brings back exec().
void BatchUploadConfirm::set_answerer(Answerer answerer_function) { answerer() = std::move(answerer_function); }

QString BatchUploadConfirm::files_text(const TreeCompare::Result &files)
{
    using TreeCompare::Change;
    // Renamed files count as removed. For example, 2 added, 1 changed, 1 removed and 1 renamed
    // read "2 added, 1 changed, 2 removed".
    QString text = tr("%1 added, %2 changed, %3 removed")
                       .arg(files.count(Change::Added))
                       .arg(files.count(Change::Changed))
                       .arg(files.count(Change::Removed) + files.count(Change::Renamed));
    // The staying count is added only when some file stays.
    if (files.count(Change::Kept) > 0)
        text += tr(", %1 staying").arg(files.count(Change::Kept));
    return text;
}

std::shared_ptr<BatchSafetyNet> BatchUploadConfirm::ask(QWidget *parent, const QString &first_line, const QString &archive,
                                                        bool remove_all, const QList<OrvoSettings> &records)
{
    BatchPreviewJob job(archive, remove_all, records, parent);
    const int result = job.exec_dialog(tr("Compare with the controllers"));
    // Waits after the progress dialog closes, so net() and results() are read only once run() has
    // finished.
    job.wait();
    const std::shared_ptr<BatchSafetyNet> net = job.net();
    // A cancelled run, or one that threw before the safety net was made, asks nothing.
    if (result != QDialog::Accepted || !net)
        return {};
    // A refused archive is reported once here, before any controller's row is shown.
    if (!net->ok()) {
        MessageBoxes::critical(parent, tr("Error"), net->refusal());
        return {};
    }
    BatchUploadConfirm dialog(first_line, net->controllers(records, job.results()), parent);
    // An answerer set by tests gets the filled dialog in place of exec().
    const int answer = answerer() ? answerer()(dialog) : dialog.exec();
    return answer == QDialog::Accepted ? net : nullptr;
}
