/*
 * Shows the overview window of every saved connection and runs batch actions on the selected ones.
 * A FleetPollWorker on its own thread polls the controllers while the window is shown and sends
 * each round through round_done to take_round(), which fills the table model behind the filter
 * proxy. Showing the window starts polling with the current records, and hiding it stops polling.
 * The interval, the SSH choice, the geometry, the last archive and the last folder persist in
 * settings(). Start, stop and restart go to the batch dialog directly; upload first runs the
 * safety-net confirmation, while download and logs first ask for a target folder.
 */
#include "overview/FleetOverview.h"

#include "ui_win_overview.h"

#include "connection/SettingsStore.h"
#include "fleet/FleetPollWorker.h"
#include "overview/BatchDialog.h"
#include "overview/BatchJobs.h"
#include "overview/BatchUploadConfirm.h"
#include "overview/FleetFilter.h"
#include "overview/FleetTableModel.h"
#include "widgets/FileDialogs.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMap>
#include <QShowEvent>

namespace {

const char GEOMETRY_KEY[] = "overview/geo";
const char INTERVAL_KEY[] = "overview/interval";
const char SSH_KEY[] = "overview/ssh";
const char UPLOAD_KEY[] = "overview/upload";  // the last archive uploaded to many
const char TARGET_KEY[] = "overview/target";  // the last folder downloads and logs went into

}  // namespace

FleetOverview::FleetOverview(QWidget *parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::win_overview>()), model_(new FleetTableModel(this)),
      filter_(new FleetFilter(this)), worker_(new FleetPollWorker), diag_batch_(new BatchDialog(this))
{
    ui_->setupUi(this);
    // The state filter's entries and the keys they stand for.
    ui_->cbb_state->addItem(tr("All"), QString());
    ui_->cbb_state->addItem(tr("Running"), QStringLiteral("running"));
    ui_->cbb_state->addItem(tr("Stopped"), QStringLiteral("stopped"));
    ui_->cbb_state->addItem(tr("Failed"), QStringLiteral("failed"));
    ui_->cbb_state->addItem(tr("Not reachable"), QStringLiteral("unreachable"));
    ui_->cbb_state->addItem(tr("SSH, not polled"), QStringLiteral("not_polled"));

    filter_->setSourceModel(model_);
    ui_->tb_overview->setModel(filter_);
    // Sorting by column -1 leaves the proxy unsorted, so rows keep the model's order until the
    // user clicks a header.
    ui_->tb_overview->sortByColumn(-1, Qt::AscendingOrder);
    ui_->tb_overview->verticalHeader()->hide();
    ui_->tb_overview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui_->tb_overview->horizontalHeader()->setStretchLastSection(true);

    // Every batch button needs at least one selected row.
    connect(ui_->tb_overview->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const bool any = ui_->tb_overview->selectionModel()->hasSelection();
        ui_->btn_start->setEnabled(any);
        ui_->btn_stop->setEnabled(any);
        ui_->btn_restart->setEnabled(any);
        ui_->btn_upload->setEnabled(any);
        ui_->btn_download->setEnabled(any);
        ui_->btn_logs->setEnabled(any);
    });

    {
        // Signals are blocked so that restoring the saved values (2 seconds and SSH off by
        // default) does not pass through the change slots, which would save them again and reach
        // the worker.
        const QSignalBlocker block_interval(ui_->sbx_interval);
        const QSignalBlocker block_ssh(ui_->cbx_ssh);
        ui_->sbx_interval->setValue(settings().value(QLatin1String(INTERVAL_KEY), 2).toInt());
        ui_->cbx_ssh->setChecked(settings().value(QLatin1String(SSH_KEY), false).toBool());
    }
    restoreGeometry(settings().value(QLatin1String(GEOMETRY_KEY)).toByteArray());

    // The worker has no parent, as moveToThread() requires; it is deleted on its own thread when
    // the thread finishes.
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // The connection crosses threads and is queued, so take_round() runs on the GUI thread.
    connect(worker_, &FleetPollWorker::round_done, this, &FleetOverview::take_round);
    thread_.setObjectName(QStringLiteral("overview poller"));
    thread_.start();
}

FleetOverview::~FleetOverview()
{
    // cancel_round() is called directly rather than queued, while stop() is queued on the worker's
    // thread; wait() then keeps the worker from outliving the window.
    worker_->cancel_round();
    QMetaObject::invokeMethod(worker_, &FleetPollWorker::stop, Qt::QueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString FleetOverview::summary(const QVector<ControllerStatus> &statuses)
{
    QMap<QString, int> counts;
    for (const ControllerStatus &s : statuses)
        ++counts[s.state_key()];
    // bad_answer counts as failed, as in the state filter.
    const int failed = counts.value(QStringLiteral("failed")) + counts.value(QStringLiteral("bad_answer"));
    const std::pair<int, QString> kinds[] = {
        {counts.value(QStringLiteral("running")), tr("%n running", nullptr, counts.value(QStringLiteral("running")))},
        {counts.value(QStringLiteral("stopped")), tr("%n stopped", nullptr, counts.value(QStringLiteral("stopped")))},
        {failed, tr("%n failed", nullptr, failed)},
        {counts.value(QStringLiteral("unreachable")), tr("%n not reachable", nullptr, counts.value(QStringLiteral("unreachable")))},
        {counts.value(QStringLiteral("not_polled")), tr("%n SSH, not polled", nullptr, counts.value(QStringLiteral("not_polled")))},
    };
    QStringList parts;
    // Kinds with a count of zero are left out. For example, 3 running and 1 bad_answer out of 4
    // give "4 controllers: 3 running, 1 failed".
    for (const auto &[count, text] : kinds)
        if (count > 0)
            parts.append(text);
    // A single controller takes the singular head without a number argument.
    const QString head = statuses.size() == 1 ? tr("1 controller") : tr("%1 controllers").arg(statuses.size());
    return parts.isEmpty() ? head : tr("%1: %2").arg(head, parts.join(QStringLiteral(", ")));
}

void FleetOverview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as minimizing, so only the
    // application's own show and hide start and stop polling.
    if (!event->spontaneous())
        start_polling();
}

void FleetOverview::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        stop_polling();
        settings().setValue(QLatin1String(GEOMETRY_KEY), saveGeometry());
    }
    QWidget::hideEvent(event);
}

void FleetOverview::start_polling()
{
    // The saved connections may have changed since the window was last shown.
    model_->set_records(all_orvo_settings());
    // The columns are fitted again on the first round after each showing.
    columns_fitted_ = false;
    const QList<OrvoSettings> records = model_->records();
    // Before any answer the summary counts the records with default statuses.
    ui_->lbl_summary->setText(summary(QVector<ControllerStatus>(records.size())));
    polling_ = true;
    const int interval_ms = ui_->sbx_interval->value() * 1000;
    const bool ssh = ui_->cbx_ssh->isChecked();
    // The records and settings are copied into the lambda, which runs on the worker's thread.
    QMetaObject::invokeMethod(worker_, [worker = worker_, records, interval_ms, ssh] { worker->start(records, interval_ms, ssh); },
                              Qt::QueuedConnection);
}

void FleetOverview::stop_polling()
{
    // The guard keeps a second hide, or an SSH toggle while hidden, from queueing another stop.
    if (!polling_)
        return;
    polling_ = false;
    worker_->cancel_round();
    QMetaObject::invokeMethod(worker_, &FleetPollWorker::stop, Qt::QueuedConnection);
}

void FleetOverview::take_round(const QVector<ControllerStatus> &statuses)
{
    if (!polling_)
        return;  // a round that ended after the window was hidden
    model_->update(statuses);
    ui_->lbl_summary->setText(summary(statuses));
    // Once per showing, when the first answers have filled the cells; later rounds keep the
    // widths the user may have set.
    if (!columns_fitted_) {
        fit_columns();
        columns_fitted_ = true;
    }
}

void FleetOverview::fit_columns()
{
    // The view's own fitting measures every cell of every row; in a proportional font the
    // longest texts are all but always the widest, so a few of them per column suffice.
    constexpr int MEASURED_ROWS = 8;
    QHeaderView *header = ui_->tb_overview->horizontalHeader();
    for (int column = 0; column < FleetTableModel::COLUMN_COUNT; ++column) {
        // Starts from the header's own hint, so a column is never narrower than its title.
        int width = header->sectionSizeHint(column);
        for (int row : model_->longest_rows(column, MEASURED_ROWS)) {
            // Rows the filter hides map to an invalid index and are not measured.
            const QModelIndex index = filter_->mapFromSource(model_->index(row, column));
            if (index.isValid())
                width = std::max(width, ui_->tb_overview->sizeHintForIndex(index).width() + 1);
        }
        header->resizeSection(column, width);
    }
}

void FleetOverview::on_txt_filter_textChanged(const QString &text)
{
    filter_->set_text(text);
}

void FleetOverview::on_cbb_state_currentIndexChanged(int index)
{
    filter_->set_state(ui_->cbb_state->itemData(index).toString());
}

void FleetOverview::on_sbx_interval_valueChanged(int seconds)
{
    settings().setValue(QLatin1String(INTERVAL_KEY), seconds);
    // The setting is saved even while not polling; the worker takes the new interval on its own
    // thread.
    QMetaObject::invokeMethod(worker_, [worker = worker_, ms = seconds * 1000] { worker->set_interval(ms); }, Qt::QueuedConnection);
}

void FleetOverview::on_cbx_ssh_toggled(bool on)
{
    settings().setValue(QLatin1String(SSH_KEY), on);
    // The SSH choice reaches the worker only through start(), so a running poll is restarted to
    // apply it.
    if (polling_) {
        stop_polling();
        start_polling();
    }
}

void FleetOverview::on_tb_overview_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The view's row is a proxy row, and it is mapped back to the model's row before the record is
    // looked up.
    const int row = filter_->mapToSource(index).row();
    emit connect_requested(model_->record(row));
}

QList<OrvoSettings> FleetOverview::selected_records() const
{
    QModelIndexList rows = ui_->tb_overview->selectionModel()->selectedRows();
    // selectedRows() follows the order of selection, so sorting by view row gives the records in
    // the order shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<OrvoSettings> records;
    for (const QModelIndex &row : rows)
        records.append(model_->record(filter_->mapToSource(row).row()));
    return records;
}

void FleetOverview::run_batch(ProgramAction action)
{
    diag_batch_->confirm_and_run(action, selected_records());
}

void FleetOverview::on_btn_start_clicked()
{
    run_batch(ProgramAction::start);
}

void FleetOverview::on_btn_stop_clicked()
{
    run_batch(ProgramAction::stop);
}

void FleetOverview::on_btn_restart_clicked()
{
    run_batch(ProgramAction::restart);
}

void FleetOverview::on_btn_upload_clicked()
{
    const QList<OrvoSettings> records = selected_records();
    if (records.isEmpty())
        return;
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Open;
    request.title = tr("Upload PLC program");
    // The dialog opens at the last archive uploaded to many controllers.
    request.start_path = settings().value(QLatin1String(UPLOAD_KEY)).toString();
    request.filter = tr("Program archive (*.zip *.tar *.tgz *.tar.gz *.tar.bz2 *.tar.xz);;All files (*.*)");
    const QString archive = FileDialogs::ask(this, request);
    if (archive.isEmpty())
        return;
    settings().setValue(QLatin1String(UPLOAD_KEY), archive);
    const bool remove_all = ui_->cbx_clear->isChecked();
    const int n = int(records.size());
    const QString name = QFileInfo(archive).fileName();
    QString question = n == 1 ? tr("Upload %1 to 1 controller?").arg(name) : tr("Upload %1 to %2 controllers?").arg(name).arg(n);
    // The removal warning is part of the question, so it appears in the confirmation and in the
    // batch dialog alike.
    if (remove_all)
        question += QLatin1Char(' ') + tr("All files on Orvo are removed first.");
    // Each controller's program is downloaded and compared first; one question for all, then
    // each program is kept before the upload replaces it.
    const std::shared_ptr<BatchSafetyNet> net = BatchUploadConfirm::ask(this, question, archive, remove_all, records);
    // The pointer is null when the user cancelled at any stage or the archive was refused. The
    // batch then goes to run() rather than confirm_and_run(), since the question was already
    // asked.
    if (net)
        diag_batch_->run(question, records, net->upload(tr("Before a batch upload")));
}

QString FleetOverview::ask_target_folder(const QString &title)
{
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Folder;
    request.title = title;
    request.start_path = settings().value(QLatin1String(TARGET_KEY)).toString();
    const QString folder = FileDialogs::ask(this, request);
    // A cancelled folder dialog leaves the last saved folder as it was.
    if (!folder.isEmpty())
        settings().setValue(QLatin1String(TARGET_KEY), folder);
    return folder;
}

void FleetOverview::on_btn_download_clicked()
{
    const QList<OrvoSettings> records = selected_records();
    if (records.isEmpty())
        return;
    const QString folder = ask_target_folder(tr("Download programs into"));
    if (folder.isEmpty())
        return;
    const int n = int(records.size());
    const QString question = n == 1 ? tr("Download the program of 1 controller into %1?").arg(folder)
                                    : tr("Download the programs of %1 controllers into %2?").arg(n).arg(folder);
    // Each controller's folder below `folder` is made by the job.
    diag_batch_->confirm_and_run(question, records, BatchJobs::download(folder));
}

void FleetOverview::on_btn_logs_clicked()
{
    const QList<OrvoSettings> records = selected_records();
    if (records.isEmpty())
        return;
    const QString folder = ask_target_folder(tr("Save logs into"));
    if (folder.isEmpty())
        return;
    const int n = int(records.size());
    const QString question = n == 1 ? tr("Fetch the logs of 1 controller into %1?").arg(folder)
                                    : tr("Fetch the logs of %1 controllers into %2?").arg(n).arg(folder);
    diag_batch_->confirm_and_run(question, records, BatchJobs::fetch_logs(folder));
}
