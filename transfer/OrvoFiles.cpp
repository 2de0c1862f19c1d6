/*
 * Main window with the local folder in the left tree and the controller's file list in the right
 * one, plus upload, download, delete and start-program actions. The left tree is built from a scan
 * of the saved watch path, its selection is restored from the saved file list, and every selection
 * change is saved back. The right tree is built from the names returned by `get_filelist`, split
 * at '/' into folders. A shared rule keeps a folder selected exactly when all its children are,
 * and `update_buttons` enables each action according to the selection and the functions the
 * controller offers. Uploads settle overwrite questions before the program is stopped, while
 * downloads check each name and local path before fetching and writing.
 */
#include "transfer/OrvoFiles.h"

#include "connection/ConnectionManager.h"
#include "connection/ServiceConfig.h"
#include "connection/SettingsStore.h"
#include "widgets/WidgetData.h"
#include "widgets/FileDialogs.h"
#include "transfer/DownloadFile.h"
#include "transfer/LocalScan.h"
#include "transfer/OverwriteQuestion.h"
#include "transfer/TransferCalls.h"
#include "transfer/TransferNames.h"
#include "transfer/UploadConfirm.h"
#include "transfer/UploadFiles.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_win_files.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QItemSelection>
#include <QLoggingCategory>
#include <QSet>
#include <QStatusBar>

#include <atomic>

namespace {

// Category for the info, debug and warning lines about transfers that are kept, refused or done.
Q_LOGGING_CATEGORY(lc, "orvofiles")

const QString KEY_GEO = QStringLiteral("files/geo");
// Settings keys for the window geometry and splitter sizes, read in the constructor and written in
// `closeEvent`.
const QString KEY_SPLITTER = QStringLiteral("files/splitter");

const QIcon &folder_icon()
{
    // A function-local static loads the icon once, on first use.
    static const QIcon icon(QStringLiteral(":/main/ico/folder.ico"));
    return icon;
}

const QIcon &file_icon(const QString &name, bool start_program = false)
{
    static const QIcon autostart(QStringLiteral(":/file/ico/autostart.ico"));
    static const QIcon python(QStringLiteral(":/file/ico/file-python.ico"));
    static const QIcon other(QStringLiteral(":/file/ico/file-else.ico"));
    if (start_program)
        return autostart;
    // ".py" is matched anywhere in the name, so "a.pyc" and "x.py.bak" get the Python icon too.
    return name.contains(QLatin1String(".py")) ? python : other;
}

QTreeWidgetItem *new_item(QTreeWidget *tree, QTreeWidgetItem *parent, int type)
{
    // The new item is attached under `parent`, or else as a top-level item, and the tree owns it.
    return parent ? new QTreeWidgetItem(parent, type) : new QTreeWidgetItem(tree, type);
}

QModelIndex index_of(const QTreeWidget *tree, const QTreeWidgetItem *item)
{
    QVector<int> rows;
    // Row numbers are collected from the item up to the top, then used to descend the model. For
    // example, child 2 of top-level item 0 gives rows [0, 2].
    for (const QTreeWidgetItem *it = item; it; it = it->parent())
        rows.prepend(it->parent() ? it->parent()->indexOfChild(const_cast<QTreeWidgetItem *>(it))
                                  : tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(it)));
    QModelIndex index;
    for (int row : rows)
        index = tree->model()->index(row, 0, index);
    return index;
}

void collect_below(const QTreeWidget *tree, const QTreeWidgetItem *item, const QModelIndex &index, QItemSelection &selection)
{
    const int count = item->childCount();
    if (count == 0)
        return;
    const QAbstractItemModel *model = tree->model();
    // One range covers all children at this level; recursion adds ranges only for children that
    // have children of their own.
    selection.select(model->index(0, 0, index), model->index(count - 1, 0, index));
    for (int i = 0; i < count; ++i) {
        if (item->child(i)->childCount() > 0)
            collect_below(tree, item->child(i), model->index(i, 0, index), selection);
    }
}

// One selection change for a whole folder: item by item, big folders would take seconds.
void select_below(QTreeWidget *tree, QTreeWidgetItem *item, bool selected)
{
    QItemSelection selection;
    collect_below(tree, item, index_of(tree, item), selection);
    tree->selectionModel()->select(selection, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

// The kept selection while the left tree is built: the parent-state rule on counts, applied to
// the tree in one selection change at the end.
class SelectionRestore {
public:
    void select_file(QTreeWidgetItem *item)
    {
        set(item, true);
        // A folder is selected exactly when all its children added so far are.
        if (QTreeWidgetItem *parent = item->parent())
            set(parent, selected_children_.value(parent) == parent->childCount());
    }

    void apply(QTreeWidget *tree) const
    {
        QItemSelection selection;
        // Only items whose final state is true are selected, and this is done in one `select`
        // call.
        for (auto it = selected_.cbegin(); it != selected_.cend(); ++it) {
            if (it.value()) {
                const QModelIndex index = index_of(tree, it.key());
                selection.select(index, index);
            }
        }
        tree->selectionModel()->select(selection, QItemSelectionModel::Select);
    }

private:
    void set(QTreeWidgetItem *item, bool on)
    {
        // `operator[]` inserts false for an unseen item, so a first `set(item, false)` changes
        // nothing and counts nothing.
        bool &state = selected_[item];
        // Returning when nothing changes keeps each count exact: marking a file twice adds 1 to
        // its parent only once.
        if (state == on)
            return;
        state = on;
        if (QTreeWidgetItem *parent = item->parent())
            selected_children_[parent] += on ? 1 : -1;
    }

    QHash<QTreeWidgetItem *, bool> selected_;
    QHash<QTreeWidgetItem *, int> selected_children_;
};

// A folder is selected exactly when all its children are.
void parent_state_rule(QTreeWidgetItem *item)
{
    QTreeWidgetItem *parent = item->parent();
    // A top-level item has no folder to update.
    if (!parent)
        return;
    bool all = true;
    // The loop stops at the first unselected child.
    for (int i = 0; i < parent->childCount() && all; ++i)
        all = parent->child(i)->isSelected();
    parent->setSelected(all);
}

// Paths name the controller's folders: plain text, never markup.
void set_path_label(QLabel *label, const QString &text)
{
    PlainText::set_label(*label, text);
    label->setToolTip(PlainText::tool_tip(text));
}

}  // namespace

OrvoFiles::OrvoFiles(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::win_files>())
{
    ui_->setupUi(this);
    ui_->gl_select_local->setColumnStretch(0, 1);
    ui_->gl_select_orvo->setColumnStretch(0, 1);
    const QString watch_path = cm().settings().watch_path;
    set_path_label(ui_->lbl_path_local, watch_path.isEmpty() ? tr("Select") : watch_path);
    // These stay disabled until the loaders call `update_buttons`.
    for (QWidget *button : {ui_->btn_all, ui_->btn_to_left, ui_->btn_to_right, ui_->btn_delete_orvo})
        button->setEnabled(false);
    // The local tree is loaded silently here, so the over-limit warning is not shown when the
    // window is built. A folder that cannot be opened is still reported.
    if (!watch_path.isEmpty())
        _load_files_local(true);
    if (cm().connected())
        _load_files_orvo(true);
    restoreGeometry(settings().value(KEY_GEO).toByteArray());
    QList<int> widths;
    for (const QVariant &width : settings().value(KEY_SPLITTER).toList())
        widths << width.toInt();
    // Saved splitter sizes are used only when there are two of them and they are not both zero;
    // otherwise the designer's sizes stay.
    if (widths.size() == 2 && (widths[0] > 0 || widths[1] > 0))
        ui_->splitter->setSizes(widths);
}

OrvoFiles::~OrvoFiles() = default;

void OrvoFiles::showEvent(QShowEvent *event)
{
    // `closeEvent` saves the geometry only once this flag is set.
    shown_ = true;
    // The window is made at connecting and may open much later, after the program dialog or
    // another client changed the controller's files: it opens on what is there now.
    if (!event->spontaneous() && cm().connected())
        _load_files_orvo(true);
    QMainWindow::showEvent(event);
}

void OrvoFiles::closeEvent(QCloseEvent *event)
{
    // Closing at disconnect reaches a window that may never have been opened.
    if (!shown_) {
        event->accept();
        return;
    }
    settings().setValue(KEY_GEO, saveGeometry());
    QVariantList widths;
    for (int width : ui_->splitter->sizes())
        widths << width;
    settings().setValue(KEY_SPLITTER, widths);
    event->accept();
}

QStringList OrvoFiles::selected_files(const QTreeWidget *tree)
{
    QStringList files;
    for (const QTreeWidgetItem *item : tree->selectedItems()) {
        if (item->type() == FILE)
            files << item->data(0, WidgetData::file_name).toString();
    }
    return files;
}

QStringList OrvoFiles::file_list_local() const { return selected_files(ui_->tree_files_local); }
QStringList OrvoFiles::file_list_orvo() const { return selected_files(ui_->tree_files_orvo); }

void OrvoFiles::_load_files_local(bool silent)
{
    QTreeWidget *tree = ui_->tree_files_local;
    const OrvoSettings record = cm().settings();
    file_counter_ = 0;
    // Signals are blocked so that clearing and restoring do not run the selection handler, which
    // would overwrite the saved `watch_files` with a partial selection.
    tree->blockSignals(true);
    // Sorting while inserting costs a sort per item; once at the end is enough.
    tree->setSortingEnabled(false);
    tree->clear();
    const LocalScan scan = LocalScan::scan(record.watch_path);
    if (!scan.exists)
        MessageBoxes::critical(this, tr("Error"), tr("Cannot open last directory '%1'.").arg(record.watch_path));
    // Saved entries are full paths, so after the folder changes they no longer match anything.
    const QSet<QString> wanted(record.watch_files.cbegin(), record.watch_files.cend());
    QVector<QTreeWidgetItem *> items;
    items.reserve(scan.entries.size());
    SelectionRestore restore;
    for (const ScanEntry &entry : scan.entries) {
        // Folders come before their content in the scan, so `items[entry.parent]` has already been
        // created.
        QTreeWidgetItem *parent = entry.parent < 0 ? nullptr : items[entry.parent];
        QTreeWidgetItem *item = new_item(tree, parent, entry.is_dir ? DIR : FILE);
        item->setText(0, entry.name);
        items << item;
        if (entry.is_dir) {
            item->setIcon(0, folder_icon());
            continue;
        }
        item->setIcon(0, file_icon(entry.name));
        item->setData(0, WidgetData::file_name, entry.path);
        if (wanted.contains(entry.path))
            restore.select_file(item);
    }
    // The restored selection goes in as one change while signals are still blocked.
    restore.apply(tree);
    file_counter_ = scan.file_count;
    tree->setSortingEnabled(true);
    tree->sortItems(0, Qt::AscendingOrder);
    tree->blockSignals(false);
    if (!silent && scan.over_limit())
        MessageBoxes::critical(this, tr("Error"),
                               tr("Stopped scanning for files because more than %1 files were found.").arg(LocalScan::FILE_LIMIT));
    update_buttons();
}

void OrvoFiles::_load_files_orvo(bool silent)
{
    QTreeWidget *tree = ui_->tree_files_orvo;
    // Only the clearing is hidden from the selection handler; the items are added afterwards.
    tree->blockSignals(true);
    tree->clear();
    tree->blockSignals(false);
    QVariant list;
    if (cm().connected()) {
        list = cm().call_remote_function(QStringLiteral("get_filelist"), {}, QVariant());
        // A failed load gives an empty `ServiceConfig`. While disconnected, `config_` keeps its
        // last value, and the start program is taken from it.
        config_ = ServiceConfig::load(cm()).value_or(ServiceConfig());
        const QString workdir = QStringLiteral("plcworkdir");
        set_path_label(ui_->lbl_path_orvo, config_.contains(workdir) ? config_.values().value(workdir).toString()
                                                                     : tr("Cannot load the working directory path."));
    }
    const QString start_program = config_.text(QStringLiteral("plcprogram"));
    // A reply that is not a list, or no call at all, leaves the tree empty.
    if (list.userType() == QMetaType::QVariantList) {
        tree->setSortingEnabled(false);
        // Folder items by their path, so that each folder is made once.
        QHash<QString, QTreeWidgetItem *> folders;
        // The service's names are shown as they come; a name that would leave the folder is
        // refused when it is downloaded.
        for (const QString &name : TransferNames::sorted_unique(list.toStringList())) {
            // Empty parts are skipped, so "/a//b" builds the same items as "a/b", and a name made
            // only of slashes is ignored.
            const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.isEmpty())
                continue;
            QTreeWidgetItem *parent = nullptr;
            QString path;
            for (int i = 0; i + 1 < parts.size(); ++i) {
                // The key is the path so far with a trailing slash, such as "lib/" and then
                // "lib/sub/" for "lib/sub/b.py". Folders of the same name under different parents
                // therefore stay apart.
                path += parts[i] + QLatin1Char('/');
                // A reference into the hash: assigning `folder` stores the new item under that
                // path.
                QTreeWidgetItem *&folder = folders[path];
                if (!folder) {
                    folder = new_item(tree, parent, DIR);
                    folder->setText(0, parts[i]);
                    folder->setIcon(0, folder_icon());
                }
                parent = folder;
            }
            // The whole remote name is compared with the configured start program.
            const bool is_start = name == start_program;
            QTreeWidgetItem *item = new_item(tree, parent, FILE);
            item->setText(0, parts.last());
            item->setIcon(0, file_icon(parts.last(), is_start));
            // The item shows only the last part, but transfers use the full remote name.
            item->setData(0, WidgetData::file_name, name);
            item->setData(0, WidgetData::is_plc_program, is_start);
        }
        tree->setSortingEnabled(true);
        tree->sortItems(0, Qt::AscendingOrder);
    } else if (!silent) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot load file list from Orvo."));
    }
    update_buttons();
}

void OrvoFiles::update_buttons()
{
    const bool local_selected = !ui_->tree_files_local->selectedItems().isEmpty();
    ui_->btn_all->setEnabled(local_selected);
    ui_->btn_to_right->setEnabled(local_selected);

    const QList<QTreeWidgetItem *> remote = ui_->tree_files_orvo->selectedItems();
    const QString upgrade_0_11 = tr("Upgrade your Orvo. This function needs at least 'kelmond' 0.11.0.");
    const QString upgrade_0_9_5 = tr("Upgrade your Orvo. This function needs at least 'kelmond' 0.9.5.");

    if (cm().has_xml_func(QStringLiteral("set_plcprogram"))) {
        // Only a file can be the start program.
        ui_->btn_mark_plcprogram->setEnabled(remote.size() == 1 && remote[0]->type() == FILE &&
                                             !remote[0]->data(0, WidgetData::is_plc_program).toBool());
        ui_->btn_mark_plcprogram->setToolTip(tr("Set as start program."));
    } else {
        ui_->btn_mark_plcprogram->setEnabled(false);
        ui_->btn_mark_plcprogram->setToolTip(upgrade_0_11);
    }

    if (cm().has_xml_func(QStringLiteral("plcdeletefile"))) {
        ui_->btn_delete_orvo->setEnabled(!remote.isEmpty());
        ui_->btn_delete_orvo->setToolTip(tr("Deletes selected files immediately on Orvo."));
    } else {
        ui_->btn_delete_orvo->setEnabled(false);
        ui_->btn_delete_orvo->setToolTip(upgrade_0_9_5);
    }

    if (!cm().has_xml_func(QStringLiteral("plcdownload_file"))) {
        ui_->btn_to_left->setEnabled(false);
        ui_->btn_to_left->setToolTip(upgrade_0_9_5);
    } else if (cm().settings().watch_path.isEmpty()) {
        ui_->btn_to_left->setEnabled(false);
        ui_->btn_to_left->setToolTip(tr("Choose a local directory first."));
    } else {
        ui_->btn_to_left->setEnabled(!remote.isEmpty());
        ui_->btn_to_left->setToolTip(tr("Download the selected files"));
    }
}

void OrvoFiles::apply_selection_rule(QTreeWidget *tree)
{
    // Changing selections here would run the selection handler again, so signals are blocked.
    tree->blockSignals(true);
    if (QTreeWidgetItem *item = tree->currentItem()) {
        // For a folder, its whole subtree follows the folder's state. For a file, only its direct
        // parent is recomputed.
        if (item->type() == DIR)
            select_below(tree, item, item->isSelected());
        else
            parent_state_rule(item);
    }
    tree->blockSignals(false);
    update_buttons();
}

void OrvoFiles::on_tree_files_local_itemSelectionChanged()
{
    apply_selection_rule(ui_->tree_files_local);
    const QStringList files = file_list_local();
    // The saved selection is replaced on every change.
    cm().update_settings([&](OrvoSettings &r) { r.watch_files = files; });
}

void OrvoFiles::on_tree_files_orvo_itemSelectionChanged() { apply_selection_rule(ui_->tree_files_orvo); }

void OrvoFiles::on_btn_select_local_clicked()
{
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Folder;
    request.title = tr("Select folder");
    request.purpose = QStringLiteral("file_manager");
    request.start_path = cm().settings().watch_path;
    const QString folder = FileDialogs::ask(this, request);
    // An empty result means the dialog was cancelled.
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    // The folder must be readable and executable for it to be listed and entered. If it is not,
    // the saved folder and selection are cleared.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot access the folder '%1' to read files.").arg(folder));
        cm().update_settings([](OrvoSettings &r) {
            r.watch_path.clear();
            r.watch_files.clear();
        });
        return;
    }
    set_path_label(ui_->lbl_path_local, folder);
    cm().update_settings([&](OrvoSettings &r) {
        r.watch_path = folder;
        // The new folder clears the saved selection, since those paths belong to the old one.
        r.watch_files.clear();
    });
    _load_files_local(false);
}

void OrvoFiles::on_btn_refresh_local_clicked() { _load_files_local(false); }
void OrvoFiles::on_btn_refresh_orvo_clicked() { _load_files_orvo(false); }
void OrvoFiles::on_btn_to_right_clicked() { upload(false); }
void OrvoFiles::on_btn_all_clicked() { upload(true); }

std::optional<QStringList> OrvoFiles::files_to_upload(const QStringList &files, const QString &root)
{
    // A fresh list is fetched, so files added on the controller since the last refresh still count
    // as existing.
    const QVariant list = cm().call_remote_function(QStringLiteral("get_filelist"), {}, QVariant());
    if (list.userType() != QMetaType::QVariantList) {
        // Without the list nothing can be known to be safe from overwriting.
        MessageBoxes::critical(this, tr("Error"), tr("Cannot load file list from Orvo."));
        return std::nullopt;
    }
    const QStringList names = list.toStringList();
    const QSet<QString> on_orvo(names.cbegin(), names.cend());
    int existing = 0;
    for (const QString &file : files)
        existing += on_orvo.contains(UploadFiles::remote_name(file, root)) ? 1 : 0;
    OverwriteQuestion question(this, existing);
    QStringList chosen;
    for (const QString &file : files) {
        const QString name = UploadFiles::remote_name(file, root);
        if (on_orvo.contains(name)) {
            switch (question.ask(tr("The file '%1' already exists on Orvo. Do you want to overwrite it?").arg(name))) {
            // Cancel drops the whole upload before anything is sent or stopped.
            case OverwriteQuestion::Answer::Cancel: return std::nullopt;
            case OverwriteQuestion::Answer::Keep:
                qCInfo(lc).noquote() << "Kept" << name << "on Orvo";
                continue;
            case OverwriteQuestion::Answer::Overwrite: break;
            }
        }
        chosen << file;
    }
    return chosen;
}

bool OrvoFiles::confirm_upload(const QStringList &files, const QString &root)
{
    UploadPreview::Plan plan;
    plan.upload.root = root;
    for (const QString &file : files)
        plan.upload.files << UploadFiles::remote_name(file, root);
    plan.start_program = ServiceConfig(cm().call_remote_function(QStringLiteral("get_config"), {}, QVariantMap()).toMap())
                             .text(QStringLiteral("plcprogram"));
    // Downloading is allowed in the preview only from mode 2 upwards.
    plan.may_download = cm().xml_mode() >= 2;
    return UploadConfirm::ask(this, plan);
}

void OrvoFiles::upload(bool restart)
{
    if (!cm().connected())
        return;
    const QString root = cm().settings().watch_path;
    const QStringList selected = file_list_local();
    // Asked before the program is stopped: a cancelled question leaves everything as it was.
    const std::optional<QStringList> files = files_to_upload(selected, root);
    if (!files)
        return;
    // This counts the files that were declined: for example, 5 selected and 3 chosen gives
    // "Existing files kept: 2."
    const QString kept = selected.size() > files->size() ? tr("Existing files kept: %1.").arg(selected.size() - files->size())
                                                           : QString();
    // When every file was kept, only the status line changes.
    if (files->isEmpty()) {
        statusBar()->showMessage(kept);
        return;
    }
    if (!confirm_upload(*files, root))
        return;
    // The program is stopped only for an upload with restart; an invalid reply counts as a
    // failure.
    if (restart && !cm().call_remote_function(QStringLiteral("plcstop")).isValid()) {
        MessageBoxes::critical(this, tr("Error"), tr("Cannot stop PLC program on Orvo."));
        return;
    }
    UploadFiles job(*files, root, this);
    // The job counts the files it has sent, in order.
    std::atomic_int sent{0};
    // A direct connection runs the lambda in the thread that emits the signal, which is why `sent`
    // is atomic. The reference to `sent` stays valid because `wait` returns before this function
    // ends.
    connect(&job, &BackgroundWorker::steps_done, &job, [&sent](int done) { sent = done; }, Qt::DirectConnection);
    const int result = job.exec_dialog(tr("File transfer"));
    // The worker has finished before `sent` and the job's results are read.
    job.wait();
    // Files are sent in order, so the first `sent` files are the uploaded ones.
    for (int i = 0; i < sent; ++i)
        qCInfo(lc).noquote() << "Uploaded" << UploadFiles::remote_name(files->at(i), root);
    QString summary = tr("Files uploaded to Orvo: %1 of %2.").arg(sent.load()).arg(files->size());
    if (!kept.isEmpty())
        summary += QLatin1Char(' ') + kept;
    statusBar()->showMessage(summary);
    // Cancelled: what was sent stays, and a stopped program stays stopped.
    if (result != QDialog::Accepted)
        return;
    switch (job.ec()) {
    case UploadFiles::DONE:
        if (!job.plc_program_included())
            MessageBoxes::information(this, tr("Information"),
                                      tr("A PLC program has been uploaded. Check the PLC program settings to see if the "
                                         "correct program is specified as the start program."));
        break;
    case UploadFiles::REFUSED:
        MessageBoxes::critical(this, tr("Error"), tr("Orvo cannot process some parts of the transmission."));
        break;
    case UploadFiles::READ_FAILED:
        MessageBoxes::critical(this, tr("Error"),
                               QStringList{tr("Errors occurred during transmission."), job.read_error()}.join(QLatin1Char('\n')).trimmed());
        break;
    default:
        break;
    }
    // After an accepted dialog, the restart is tried whatever the job's result. A reply counts as
    // success only if it is an int equal to 0.
    if (restart) {
        const QVariant started = cm().call_remote_function(QStringLiteral("plcstart"), {}, 1);
        if (!TransferCalls::is_int(started) || started.toInt() != 0)
            MessageBoxes::warning(this, tr("Warning"), tr("Cannot start the PLC program on Orvo."));
    }
    _load_files_orvo(true);
}

void OrvoFiles::on_btn_to_left_clicked()
{
    const QString root = cm().settings().watch_path;
    const QStringList names = file_list_orvo();
    int existing = 0;
    for (const QString &name : names)
        existing += TransferNames::is_safe_relative_name(name) && LocalTarget::inspect(root, name).exists ? 1 : 0;
    OverwriteQuestion question(this, existing);
    int done = 0;
    int kept = 0;
    auto show_summary = [&] {
        QString summary = tr("Files downloaded: %1 of %2.").arg(done).arg(names.size());
        if (kept > 0)
            summary += QLatin1Char(' ') + tr("Existing files kept: %1.").arg(kept);
        statusBar()->showMessage(summary);
    };
    // Names are handled in selection order; a failed name is reported and the loop goes on with
    // the next.
    for (const QString &name : names) {
        switch (download_one(name, root, question)) {
        case Outcome::Done: ++done; break;
        case Outcome::Kept: ++kept; break;
        case Outcome::Failed: break;
        case Outcome::Cancelled:
            // Files written so far stay; the left tree stays as it was.
            show_summary();
            return;
        }
    }
    // The left tree is reloaded, not silently, only when the loop runs to its end.
    _load_files_local(false);
    show_summary();
}

OrvoFiles::Outcome OrvoFiles::download_one(const QString &name, const QString &root, OverwriteQuestion &question)
{
    const QString failed = tr("Error while downloading file '%1'.").arg(name);
    // Checked before asking: a name that leaves the local folder is never fetched nor written.
    if (!TransferNames::is_safe_relative_name(name)) {
        qCWarning(lc).noquote() << "Refused to write the remote name" << name << "outside the local folder";
        MessageBoxes::critical(this, tr("Error"), failed);
        return Outcome::Failed;
    }
    // Nor is one that would be written through a link in the local folder.
    const LocalTarget::Result before = LocalTarget::inspect(root, name);
    if (!before.ok()) {
        report_local_problem(name, before);
        return Outcome::Failed;
    }
    if (before.exists) {
        switch (question.ask(tr("The file '%1' already exists on your computer. Do you want to overwrite it?").arg(name))) {
        case OverwriteQuestion::Answer::Cancel: return Outcome::Cancelled;
        case OverwriteQuestion::Answer::Keep:
            qCDebug(lc).noquote() << "Kept the existing file" << name;
            return Outcome::Kept;
        case OverwriteQuestion::Answer::Overwrite: break;
        }
    }
    // The fetch comes after the overwrite answer, so a kept file is never downloaded.
    const DownloadFile::Result fetched = DownloadFile::fetch(name);
    if (fetched.status != DownloadFile::Result::Status::Ok) {
        MessageBoxes::critical(this, tr("Error"), fetched.status == DownloadFile::Result::Status::TooLarge ? fetched.message : failed);
        return Outcome::Failed;
    }
    // `write` walks the path again, so a link placed there after `inspect` still stops the write.
    const LocalTarget::Result written = LocalTarget::write(root, name, fetched.content);
    if (!written.ok()) {
        report_local_problem(name, written);
        return Outcome::Failed;
    }
    qCInfo(lc).noquote() << "Downloaded" << name;
    return Outcome::Done;
}

void OrvoFiles::report_local_problem(const QString &name, const LocalTarget::Result &result)
{
    QString text;
    switch (result.problem) {
    case LocalTarget::Problem::Link:
        text = tr("The file '%1' was not downloaded: '%2' on your computer is a symbolic link, and downloads are "
                  "never written through links.").arg(name, result.path);
        break;
    case LocalTarget::Problem::NotFolder:
        text = tr("The file '%1' was not downloaded: '%2' on your computer is not a folder.").arg(name, result.path);
        break;
    case LocalTarget::Problem::NotFile:
        text = tr("The file '%1' was not downloaded: '%2' on your computer is not a plain file.").arg(name, result.path);
        break;
    case LocalTarget::Problem::Failed:
    // The system's reason goes only to the log; the user sees the general message.
    case LocalTarget::Problem::None:
        qCWarning(lc).noquote() << "Cannot write" << name << "below" << cm().settings().watch_path << result.error;
        text = tr("Error while downloading file '%1'.").arg(name);
        break;
    }
    MessageBoxes::critical(this, tr("Error"), text);
}

void OrvoFiles::on_btn_delete_orvo_clicked()
{
    const QStringList names = file_list_orvo();
    if (!MessageBoxes::question(this, tr("Delete files from Orvo"),
                                tr("Do you want to delete %1 files from Orvo?").arg(names.size())))
        return;
    // Each file is deleted on its own; a failure is reported and the next file is tried.
    for (const QString &name : names) {
        if (!TransferCalls::is_true(cm().call_remote_function(QStringLiteral("plcdeletefile"), {name}, false)))
            MessageBoxes::critical(this, tr("Error"), tr("Error while deleting file '%1'.").arg(name));
    }
    _load_files_orvo(false);
}

void OrvoFiles::on_btn_mark_plcprogram_clicked()
{
    const QStringList names = file_list_orvo();
    if (names.size() != 1)
        return;
    if (!cm().call_remote_function(QStringLiteral("set_plcprogram"), {names.first()}).isValid())
        MessageBoxes::critical(this, tr("Error"),
                               tr("Cannot save settings on Orvo.") + QLatin1Char('\n') +
                                   tr("Try saving the values one more time and check the Kelmond log files if the "
                                      "error occurs again."));
    // The tree is reloaded whether or not the call succeeded, so the start-program icon shows the
    // controller's current choice.
    _load_files_orvo(true);
}
