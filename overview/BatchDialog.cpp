/*
 * Runs a batch of program actions or jobs through a worker object on its own thread and shows each
 * controller's progress in a modal table. The confirm_and_run overloads build the confirmation
 * text with question or naming. ask_and_run asks for it, and show_and_run fills one row per
 * record, queues the launch onto the worker and blocks in exec(). The worker's changed signal
 * updates one row through show_result. Its finished signal rewrites every row, ends running_ and
 * enables Close and Save CSV. While running_ is set, Escape and the close button only cancel.
 */
#include "overview/BatchDialog.h"

#include "ui_diag_batch.h"

#include "fleet/BatchCsv.h"
#include "fleet/BatchWorker.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include <QHeaderView>
#include <QSaveFile>

namespace {

// Column indexes of the table; COLUMN_COUNT must stay last, since it sizes the table and the
// per-row item loop.
enum Column { NAME, FOLDER, STATE, REASON, COLUMN_COUNT };

// How many names a question lists before it says "and N more".
constexpr int NAMES_SHOWN = 10;

// Every listed state returns inside the switch; the empty string is reached only for a value
// outside them.
QString state_text(BatchResult::State state)
{
    switch (state) {
    case BatchResult::State::waiting: return BatchDialog::tr("Waiting");
    case BatchResult::State::running: return BatchDialog::tr("Running");
    case BatchResult::State::done: return BatchDialog::tr("Done");
    case BatchResult::State::failed: return BatchDialog::tr("Failed");
    }
    return {};
}

}  // namespace

// worker_ is made without a parent so that it can be moved to thread_. The metatypes are
// registered so that these types can travel in queued signals and calls between the worker's
// thread and this one.
BatchDialog::BatchDialog(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::diag_batch>()), worker_(new BatchWorker)
{
    qRegisterMetaType<BatchResult>();
    qRegisterMetaType<QVector<BatchResult>>();
    qRegisterMetaType<ProgramAction>();
    ui_->setupUi(this);
    ui_->tb_batch->setColumnCount(COLUMN_COUNT);
    ui_->tb_batch->setHorizontalHeaderLabels({tr("Name"), tr("Folder"), tr("State"), tr("Reason")});
    ui_->tb_batch->verticalHeader()->hide();
    ui_->tb_batch->horizontalHeader()->setStretchLastSection(true);

    worker_->moveToThread(&thread_);
    // The worker is deleted on its own thread once the thread has finished, which the destructor
    // brings about.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &BatchWorker::changed, this, &BatchDialog::show_result);
    connect(worker_, &BatchWorker::finished, this, &BatchDialog::finish);
    thread_.setObjectName(QStringLiteral("batch"));
    thread_.start();
}

// Cancel comes first so that a running job stops. wait() then keeps thread_ from being destroyed
// while it still runs, and the worker is freed as the thread ends.
BatchDialog::~BatchDialog()
{
    worker_->cancel();
    thread_.quit();
    thread_.wait();
}

// One text per count: 1 gives "Start the program on 1 controller?" and 3 gives "Start the program
// on 3 controllers?". An empty list takes the plural with 0. The names follow through naming.
QString BatchDialog::question(ProgramAction action, const QList<OrvoSettings> &records)
{
    const int n = int(records.size());
    QString text;
    switch (action) {
    // Without an English catalogue "%n controller(s)" would stay as it is: one text per number.
    case ProgramAction::start:
        text = n == 1 ? tr("Start the program on 1 controller?") : tr("Start the program on %1 controllers?").arg(n);
        break;
    case ProgramAction::stop:
        text = n == 1 ? tr("Stop the program on 1 controller?") : tr("Stop the program on %1 controllers?").arg(n);
        break;
    case ProgramAction::restart:
        text = n == 1 ? tr("Restart the program on 1 controller?") : tr("Restart the program on %1 controllers?").arg(n);
        break;
    }
    return naming(text, records);
}

// Example with 12 records: the first 10 are listed as "folder/name", or as the bare name when the
// folder is empty, then "and 2 more" (tr's %n plural form). With no records, the blank line is
// still appended.
QString BatchDialog::naming(const QString &first_line, const QList<OrvoSettings> &records)
{
    const int n = int(records.size());
    QString text = first_line;
    QStringList names;
    for (int i = 0; i < std::min(n, NAMES_SHOWN); ++i)
        names.append(records[i].folder.isEmpty() ? records[i].name : QStringLiteral("%1/%2").arg(records[i].folder, records[i].name));
    text += QStringLiteral("\n\n") + names.join(QLatin1Char('\n'));
    if (n > NAMES_SHOWN)
        text += QLatin1Char('\n') + tr("and %n more", nullptr, n - NAMES_SHOWN);
    return text;
}

bool BatchDialog::confirm_and_run(ProgramAction action, const QList<OrvoSettings> &records)
{
    // action and records are copied into the lambda, which outlives this call's arguments once it
    // is queued to the worker.
    return ask_and_run(question(action, records), records,
                       [action, records](BatchWorker *worker) { worker->run(action, records); });
}

bool BatchDialog::confirm_and_run(const QString &first_line, const QList<OrvoSettings> &records, const FleetJobs::Job &job)
{
    return ask_and_run(naming(first_line, records), records,
                       [records, job](BatchWorker *worker) { worker->run_jobs(records, job); });
}

// An empty list returns false without asking. After a yes, the progress label is only the
// question's first line, so the names are not repeated above the table. true is returned only
// after the modal view has closed, because show_and_run blocks in exec().
bool BatchDialog::ask_and_run(const QString &question, const QList<OrvoSettings> &records,
                              const std::function<void(BatchWorker *worker)> &launch)
{
    if (records.isEmpty() || !MessageBoxes::question(parentWidget(), tr("Question"), question))
        return false;
    show_and_run(question.section(QLatin1Char('\n'), 0, 0), records, launch);
    return true;
}

// No question here; an empty list shows nothing.
void BatchDialog::run(const QString &first_line, const QList<OrvoSettings> &records, const FleetJobs::Job &job)
{
    if (!records.isEmpty())
        show_and_run(first_line, records, [records, job](BatchWorker *worker) { worker->run_jobs(records, job); });
}

// results_ restarts from a default BatchResult per record that carries only its name and folder.
void BatchDialog::show_and_run(const QString &first_line, const QList<OrvoSettings> &records,
                               const std::function<void(BatchWorker *worker)> &launch)
{
    ui_->lbl_action->setText(first_line);
    ui_->tb_batch->setRowCount(int(records.size()));
    results_.clear();
    for (int row = 0; row < records.size(); ++row) {
        BatchResult result;
        result.name = records[row].name;
        result.folder = records[row].folder;
        results_.append(result);
        // Every cell gets an item before show_result, because show_result sets text on item(row,
        // column) and does not create one.
        for (int column = 0; column < COLUMN_COUNT; ++column)
            ui_->tb_batch->setItem(row, column, new QTableWidgetItem);
        show_result(row, result);
    }
    ui_->pgb_batch->setRange(0, int(records.size()));
    ui_->pgb_batch->setValue(0);
    ui_->btn_cancel->setEnabled(true);
    ui_->btn_close->setEnabled(false);
    ui_->btn_save_csv->setEnabled(false);
    running_ = true;
    // The launch runs in the worker's thread through its event loop, never on this thread. exec()
    // then keeps the view modal until accept() or a reject() after the end.
    QMetaObject::invokeMethod(worker_, [worker = worker_, launch] { launch(worker); }, Qt::QueuedConnection);
    exec();
}

// Indexes outside the table are ignored. The bar counts results that are done or failed: with 5
// rows, 2 done and 1 failed, it shows 3.
void BatchDialog::show_result(int index, const BatchResult &result)
{
    if (index < 0 || index >= ui_->tb_batch->rowCount())
        return;
    results_[index] = result;
    ui_->tb_batch->item(index, NAME)->setText(result.name);
    ui_->tb_batch->item(index, FOLDER)->setText(result.folder);
    ui_->tb_batch->item(index, STATE)->setText(state_text(result.state));
    ui_->tb_batch->item(index, REASON)->setText(result.reason.simplified());
    ui_->tb_batch->item(index, REASON)->setToolTip(PlainText::wrapping_tool_tip(result.reason));
    int finished = 0;
    for (const BatchResult &r : std::as_const(results_))
        finished += r.state == BatchResult::State::done || r.state == BatchResult::State::failed ? 1 : 0;
    ui_->pgb_batch->setValue(finished);
}

// Each row is replaced by its final result, then failures are counted over results_: 1 failure out
// of 5 rows gives "1 of 5 failed.".
void BatchDialog::finish(const QVector<BatchResult> &results)
{
    running_ = false;
    for (int i = 0; i < results.size(); ++i)
        show_result(i, results[i]);
    int failed = 0;
    for (const BatchResult &r : std::as_const(results_))
        failed += r.state == BatchResult::State::failed ? 1 : 0;
    ui_->lbl_action->setText(failed == 0 ? tr("Done on every controller.")
                                         : tr("%1 of %2 failed.").arg(failed).arg(results_.size()));
    ui_->btn_cancel->setEnabled(false);
    ui_->btn_close->setEnabled(true);
    ui_->btn_save_csv->setEnabled(true);
    ui_->btn_close->setFocus();
}

void BatchDialog::on_btn_cancel_clicked()
{
    // The button stays disabled; the batch still ends through finish, which enables Close.
    worker_->cancel();
    ui_->btn_cancel->setEnabled(false);
}

void BatchDialog::on_btn_close_clicked()
{
    accept();
}

void BatchDialog::reject()
{
    // Escape and the close button cancel a running batch; the view closes once it has ended.
    if (running_) {
        on_btn_cancel_clicked();
        return;
    }
    QDialog::reject();
}

// A cancelled file dialog gives an empty path and nothing is written. QSaveFile replaces the
// target only on commit, so a short write or a failed commit leaves any existing file as it was.
void BatchDialog::on_btn_save_csv_clicked()
{
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = tr("Save result");
    request.purpose = QStringLiteral("batch_results");
    request.filter = tr("CSV file (*.csv);;All files (*.*)");
    request.suffix = QStringLiteral("csv");
    const QString path = FileDialogs::ask(this, request);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray csv = BatchCsv::write(results_);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        MessageBoxes::critical(this, tr("Error"), tr("Cannot save %1:\n%2").arg(path, file.errorString()));
}
