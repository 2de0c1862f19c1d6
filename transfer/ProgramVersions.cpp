/*
 * Shows the program versions kept for one controller, and holds the background job that does its
 * slow work. ProgramVersions reads the history folder of the controller's record and fills a
 * table, newest first. From there the user can edit notes, restore one version through the given
 * callback, open a version's files as read-only copies, or compare two versions or a version with
 * a folder. Unpacking and comparing run in a VersionJob behind a progress dialog. The window also
 * edits the record's "show changes" flag and the bounds on kept versions. Nested windows go
 * through a viewer that can be replaced.
 */
#include "transfer/ProgramVersions.h"

#include "transfer/ChangesView.h"
#include "transfer/HistorySettings.h"
#include "transfer/SendFile.h"
#include "transfer/VersionCompare.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lc, "programversions")

enum Column { TIME, CONTROLLER, USER, START_PROGRAM, NOTE, SIZE, COLUMNS };

// A function-local static, so one viewer is shared by every ProgramVersions, and set_viewer
// replaces it for all of them. An empty viewer makes show_window fall back to exec.
ProgramVersions::Viewer &viewer()
{
    static ProgramVersions::Viewer instance;
    return instance;
}

// The time is converted to local time first. Its fields run from largest to smallest, so sorting
// the text also sorts by time.
QString time_text(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QTableWidgetItem *cell(const QString &text, bool editable = false)
{
    auto *item = new QTableWidgetItem(text);
    // Starts from the item's default flags and adds or removes ItemIsEditable; in this window only
    // note cells are made editable.
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString summary_of(const TreeCompare::Result &files)
{
    using TreeCompare::Change;
    return ProgramVersions::tr("Added: %1, changed: %2, removed: %3, renamed: %4, unchanged: %5.")
        .arg(files.count(Change::Added))
        .arg(files.count(Change::Changed))
        .arg(files.count(Change::Removed))
        .arg(files.count(Change::Renamed))
        .arg(files.count(Change::Unchanged));
}

QLabel *plain_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text, so notes, names and paths that contain markup are shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

}  // namespace

VersionJob::VersionJob(Work work, QObject *parent) : BackgroundWorker(parent), work_(std::move(work)) {}

void VersionJob::run()
{
    // The work reports progress in ArchiveExtract's fixed step count. Its progress callback
    // forwards each count as steps_done and polls the interruption request so the work can cancel.
    emit steps_todo(ArchiveExtract::PROGRESS_STEPS);
    ArchiveExtract::Progress progress;
    progress.report = [this](int done) { emit steps_done(done); };
    progress.cancelled = [this] { return isInterruptionRequested(); };
    try {
        // The work writes its result into the caller's variables through its captures, so run
        // itself returns nothing.
        work_(progress);
    } catch (const std::exception &e) {
        // Nothing may leave the thread; the work's own result stays "not done".
        qCWarning(lc).noquote() << "Working on a kept version failed:" << e.what();
    }
}

ProgramVersions::ProgramVersions(const OrvoSettings &record, Restore restore, QWidget *parent)
    : QDialog(parent), record_(record), restore_(std::move(restore)), history_(HistorySettings::history_folder(record))
{
    setObjectName(QStringLiteral("diag_program_versions"));
    setWindowTitle(tr("Program versions of %1").arg(record_.name));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(plain_label(tr("The programs that uploads replaced on this controller, kept on this computer, newest "
                                     "first. Double-click a note to change it."),
                                  this));
    lbl_empty_ = plain_label(tr("No version is kept yet: the first upload keeps the program it replaces."), this);
    lbl_empty_->setObjectName(QStringLiteral("lbl_empty"));
    layout->addWidget(lbl_empty_);

    tbl_versions_ = new QTableWidget(0, COLUMNS, this);
    tbl_versions_->setObjectName(QStringLiteral("tbl_versions"));
    tbl_versions_->setHorizontalHeaderLabels({tr("Time"), tr("Controller"), tr("User"), tr("Start program"), tr("Note"), tr("Size")});
    tbl_versions_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_versions_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tbl_versions_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    tbl_versions_->verticalHeader()->hide();
    tbl_versions_->horizontalHeader()->setSectionResizeMode(NOTE, QHeaderView::Stretch);
    layout->addWidget(tbl_versions_, 1);

    auto *row = new QHBoxLayout;
    btn_restore_ = new QPushButton(tr("&Restore..."), this);
    btn_restore_->setObjectName(QStringLiteral("btn_restore"));
    btn_restore_->setToolTip(tr("Upload this version in place of the program on Orvo; its files are compared with "
                                "Orvo's first and the program it replaces is kept."));
    btn_open_ = new QPushButton(tr("&Open"), this);
    btn_open_->setObjectName(QStringLiteral("btn_open"));
    btn_open_->setToolTip(tr("Show the files of this version."));
    btn_compare_ = new QPushButton(tr("Com&pare"), this);
    btn_compare_->setObjectName(QStringLiteral("btn_compare"));
    btn_compare_->setToolTip(tr("Show what differs between the two selected versions."));
    btn_compare_folder_ = new QPushButton(tr("Compare with &folder..."), this);
    btn_compare_folder_->setObjectName(QStringLiteral("btn_compare_folder"));
    btn_compare_folder_->setToolTip(tr("Show what an upload of a folder on this computer would change in this version."));
    // Auto-default is turned off so that Enter in the dialog does not press Restore or another of
    // these buttons.
    for (QPushButton *button : {btn_restore_, btn_open_, btn_compare_, btn_compare_folder_}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);

    auto *group = new QGroupBox(tr("Safety net"), this);
    group->setObjectName(QStringLiteral("gb_safety_net"));
    auto *form = new QFormLayout(group);
    cbx_show_changes_ = new QCheckBox(tr("&Show changes before upload"), group);
    cbx_show_changes_->setObjectName(QStringLiteral("cbx_show_changes"));
    cbx_show_changes_->setToolTip(tr("Download the program on Orvo before each upload to this controller, show what "
                                     "the upload changes and keep the program it replaces."));
    // Reads the flag stored for this record; each toggle writes it back at once.
    cbx_show_changes_->setChecked(HistorySettings::confirmation_shown(record_));
    form->addRow(cbx_show_changes_);
    sbx_max_versions_ = new QSpinBox(group);
    sbx_max_versions_->setObjectName(QStringLiteral("sbx_max_versions"));
    // Both bounds start at 1, so at least one version and one MB are always allowed.
    sbx_max_versions_->setRange(1, 10000);
    sbx_max_versions_->setValue(HistorySettings::max_versions());
    sbx_max_mb_ = new QSpinBox(group);
    sbx_max_mb_->setObjectName(QStringLiteral("sbx_max_mb"));
    sbx_max_mb_->setRange(1, 1000 * 1000);
    sbx_max_mb_->setSuffix(tr(" MB"));
    sbx_max_mb_->setValue(HistorySettings::max_mb());
    form->addRow(tr("Versions kept per controller, at &most:"), sbx_max_versions_);
    form->addRow(tr("Disk space per controller, at mos&t:"), sbx_max_mb_);
    form->addRow(plain_label(tr("The oldest versions go when the next one is kept beyond these bounds."), group));
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("btn_box"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btn_restore_, &QPushButton::clicked, this, &ProgramVersions::restore_selected);
    connect(btn_open_, &QPushButton::clicked, this, &ProgramVersions::open_selected);
    connect(btn_compare_, &QPushButton::clicked, this, &ProgramVersions::compare_selected);
    connect(btn_compare_folder_, &QPushButton::clicked, this, &ProgramVersions::compare_with_folder);
    connect(tbl_versions_, &QTableWidget::itemSelectionChanged, this, &ProgramVersions::update_buttons);
    connect(tbl_versions_, &QTableWidget::itemChanged, this, &ProgramVersions::note_edited);
    connect(cbx_show_changes_, &QCheckBox::toggled, this,
            [this](bool on) { HistorySettings::set_confirmation_shown(record_, on); });
    // Either spin box saves both bounds on every change; there is no separate Apply step.
    const auto save_bounds = [this] { HistorySettings::set_bounds(sbx_max_versions_->value(), sbx_max_mb_->value()); };
    connect(sbx_max_versions_, qOverload<int>(&QSpinBox::valueChanged), this, save_bounds);
    connect(sbx_max_mb_, qOverload<int>(&QSpinBox::valueChanged), this, save_bounds);

    // Runs after the connections so that update_buttons sets the button states for the first fill.
    refresh();
    resize(820, 480);
}

ProgramVersions::~ProgramVersions() = default;

void ProgramVersions::set_viewer(Viewer viewer_function) { viewer() = std::move(viewer_function); }

void ProgramVersions::show_window(QDialog &dialog)
{
    // When a viewer is set, the window is handed to it instead of running modally here.
    if (viewer())
        viewer()(dialog);
    else
        dialog.exec();
}

QString ProgramVersions::describe(const VersionHistory::Version &version)
{
    // An empty note gives just the time; the note "before test" gives the time followed by
    // "(before test)".
    return version.meta.note.isEmpty() ? time_text(version.meta.time)
                                       : tr("%1 (%2)").arg(time_text(version.meta.time), version.meta.note);
}

void ProgramVersions::refresh()
{
    // The table is rebuilt from disk each time, so row i always matches versions_[i]. filling_
    // stays true while cells are set, which keeps note_edited from treating the fill as edits.
    versions_ = history_.list();
    filling_ = true;
    tbl_versions_->clearContents();
    tbl_versions_->setRowCount(versions_.size());
    for (int i = 0; i < versions_.size(); ++i) {
        const VersionHistory::Version &version = versions_[i];
        tbl_versions_->setItem(i, TIME, cell(time_text(version.meta.time)));
        tbl_versions_->setItem(i, CONTROLLER, cell(version.meta.controller));
        tbl_versions_->setItem(i, USER, cell(version.meta.user));
        tbl_versions_->setItem(i, START_PROGRAM, cell(version.meta.start_program));
        tbl_versions_->setItem(i, NOTE, cell(version.meta.note, true));
        QTableWidgetItem *size = cell(SendFile::size_text(version.bytes));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tbl_versions_->setItem(i, SIZE, size);
    }
    filling_ = false;
    // NOTE stretches with the window, so only the other columns are fitted to their contents.
    for (int column : {TIME, CONTROLLER, USER, START_PROGRAM, SIZE})
        tbl_versions_->resizeColumnToContents(column);
    lbl_empty_->setVisible(versions_.isEmpty());
    update_buttons();
}

// Clears the selection first, then selects each given row whole through its first cell, so the
// given rows replace the old selection.
void ProgramVersions::select_rows(const QList<int> &rows)
{
    tbl_versions_->clearSelection();
    for (int row : rows)
        tbl_versions_->selectionModel()->select(tbl_versions_->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<int> ProgramVersions::selected_rows() const
{
    QList<int> rows;
    for (const QModelIndex &index : tbl_versions_->selectionModel()->selectedRows())
        rows << index.row();
    // Sorted ascending; compare_selected relies on this order to tell the newer row (the smaller
    // index) from the older one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ProgramVersions::update_buttons()
{
    const int selected = selected_rows().size();
    // Restore needs exactly one selected row and a restore callback. Without a callback, the
    // tooltip names the access level instead.
    btn_restore_->setEnabled(selected == 1 && restore_);
    if (!restore_)
        btn_restore_->setToolTip(tr("Your access level does not allow uploading programs."));
    btn_open_->setEnabled(selected == 1);
    btn_compare_->setEnabled(selected == 2);
    btn_compare_folder_->setEnabled(selected == 1);
}

void ProgramVersions::note_edited(QTableWidgetItem *item)
{
    // Ignores changes made while filling, changes to other columns, and rows beyond versions_.
    if (filling_ || item->column() != NOTE || item->row() >= versions_.size())
        return;
    VersionHistory::Version &version = versions_[item->row()];
    const QString note = item->text();
    // An edit that leaves the text as it was writes nothing to disk.
    if (note == version.meta.note)
        return;
    // set_note returns an error text, empty on success. On failure the cell goes back to the
    // stored note, with filling_ set so that this change does not re-enter note_edited.
    const QString error = history_.set_note(version.folder, note);
    if (error.isEmpty()) {
        version.meta.note = note;
        return;
    }
    qCWarning(lc).noquote() << error;
    MessageBoxes::critical(this, tr("Error"), error);
    filling_ = true;
    item->setText(version.meta.note);
    filling_ = false;
}

bool ProgramVersions::run_job(const QString &title, const VersionJob::Work &work)
{
    // The job lives on the stack. Waiting after the dialog ends the thread before the job and the
    // variables its work captured go out of scope.
    VersionJob job(work, this);
    const int result = job.exec_dialog(title);
    job.wait();
    // Only Accepted counts; for any other dialog result the callers stop without showing a
    // message.
    return result == QDialog::Accepted;
}

void ProgramVersions::restore_selected()
{
    const QList<int> rows = selected_rows();
    if (rows.size() != 1 || !restore_)
        return;
    restore_(versions_[rows.first()]);
    // The restore kept the program it replaced: a new version.
    refresh();
}

void ProgramVersions::open_selected()
{
    const QList<int> rows = selected_rows();
    if (rows.size() != 1)
        return;
    const VersionHistory::Version version = versions_[rows.first()];
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot make a folder for the files: %1").arg(folder->errorString()));
        return;
    }
    DownloadedProgram::Result unpacked;
    // Captures unpacked and folder by reference; run_job has waited for the thread before it
    // returns.
    if (!run_job(tr("Open version"), [&](const ArchiveExtract::Progress &progress) {
            unpacked = VersionCompare::unpack(version, folder->path(), progress);
        }))
        return;
    if (!unpacked.ok) {
        // A cancelled unpack ends silently; only other failures show an error.
        if (!unpacked.cancelled)
            MessageBoxes::critical(this, tr("Error"), unpacked.error);
        return;
    }
    // Kept files are read, never changed: the window shows copies, removed when this one closes.
    for (const QString &file : unpacked.tree.files) {
        QFile copy(QDir(folder->path()).filePath(file));
        copy.setPermissions(copy.permissions() & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                   QFileDevice::WriteGroup | QFileDevice::WriteOther));
    }
    const QString root = folder->path();
    // opened_ keeps the temporary folder until ProgramVersions is destroyed, so files handed to
    // other programs stay readable after the file window closes.
    opened_.push_back(std::move(folder));

    QDialog window(this);
    window.setObjectName(QStringLiteral("diag_version_files"));
    window.setWindowTitle(tr("Files of the version of %1").arg(time_text(version.meta.time)));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(plain_label(tr("Copies of the kept files, read-only. Double-click a file to open it with the "
                                     "program of this computer for its kind."),
                                  &window));
    auto *model = new QFileSystemModel(&window);
    model->setReadOnly(true);
    // Hidden entries are included so that dot files of the version also show; NoDotAndDotDot
    // leaves out the "." and ".." entries.
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    model->setRootPath(root);
    auto *view = new QTreeView(&window);
    view->setObjectName(QStringLiteral("tree_files"));
    view->setModel(model);
    view->setRootIndex(model->index(root));
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(view);
    // Only files are passed to the desktop to open; folders are left to the tree to expand.
    connect(view, &QTreeView::activated, &window, [model](const QModelIndex &index) {
        if (!model->isDir(index))
            QDesktopServices::openUrl(QUrl::fromLocalFile(model->filePath(index)));
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    layout->addWidget(buttons);
    window.resize(620, 460);
    show_window(window);
}

void ProgramVersions::compare_selected()
{
    const QList<int> rows = selected_rows();
    if (rows.size() != 2)
        return;
    // Rows are newest first: the lower row is the older version, the one before.
    const VersionHistory::Version before = versions_[rows[1]];
    const VersionHistory::Version after = versions_[rows[0]];
    show_comparison(tr("Compare versions"),
                    tr("Before: the version of %1\nAfter: the version of %2").arg(describe(before), describe(after)),
                    {tr("Before"), tr("After"), time_text(before.meta.time), time_text(after.meta.time)},
                    [&](const QString &work, const ArchiveExtract::Progress &progress) {
                        return VersionCompare::versions(before, after, work, progress);
                    });
}

void ProgramVersions::compare_with_folder()
{
    const QList<int> rows = selected_rows();
    if (rows.size() != 1)
        return;
    const VersionHistory::Version version = versions_[rows.first()];
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Folder;
    request.title = tr("Compare with folder");
    request.purpose = QStringLiteral("program_upload");
    // Starts at the record's last upload path. An empty result returns here without a comparison.
    request.start_path = record_.last_file_upload;
    const QString folder = FileDialogs::ask(this, request);
    if (folder.isEmpty())
        return;
    show_comparison(tr("Compare with folder"),
                    tr("Before: the version of %1\nAfter: the folder %2, as an upload would send it")
                        .arg(describe(version), QDir::toNativeSeparators(folder)),
                    {tr("In the version"), tr("In the folder"), time_text(version.meta.time), tr("folder")},
                    [&](const QString &work, const ArchiveExtract::Progress &progress) {
                        return VersionCompare::version_and_folder(version, folder, work, progress);
                    });
}

void ProgramVersions::show_comparison(const QString &title, const QString &sides_text, const ChangesView::Sides &sides,
                                      const Comparison &comparison)
{
    // QTemporaryDir removes this folder and everything the comparison wrote into it when
    // show_comparison returns.
    QTemporaryDir work;
    if (!work.isValid()) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot make a folder for the files: %1").arg(work.errorString()));
        return;
    }
    VersionCompare::Result result;
    // The comparison fills result inside the job's thread; result is read only after run_job has
    // waited for that thread.
    if (!run_job(title, [&](const ArchiveExtract::Progress &progress) { result = comparison(work.path(), progress); }))
        return;
    if (!result.ok) {
        // A cancelled comparison closes silently, just as a cancelled open does.
        if (!result.cancelled)
            MessageBoxes::critical(this, tr("Error"), result.error);
        return;
    }
    QDialog window(this);
    window.setObjectName(QStringLiteral("diag_version_compare"));
    window.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(plain_label(sides_text, &window));
    auto *summary = plain_label(summary_of(result.files), &window);
    summary->setObjectName(QStringLiteral("lbl_summary"));
    layout->addWidget(summary);
    auto *changes = new ChangesView(sides, &window);
    changes->show_changes(result.files, result.before.root, result.after.root);
    layout->addWidget(changes, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    layout->addWidget(buttons);
    window.resize(760, 520);
    show_window(window);
}
