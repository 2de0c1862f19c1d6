/*
 * Keeps one QTableView per watch list in the tab widget, each showing its own WatchTableModel,
 * with tabs_ mapping every view to its Tab record of model, file path, last saved copy and changed
 * flag. The feed methods hand configuration, value passes, staleness and write results to every
 * model, and the last image is kept so that a new tab or row shows values at once. Rows come in
 * through the add field with its completer, through drops caught by the viewport event filter, or
 * through add_io directly. Model signals lead to note_edit, which compares the list with the saved
 * copy to set the " *" in the tab title. Saving, closing and the session all go through
 * WatchList's load, save and JSON forms.
 */
#include "watch/WatchTableWindow.h"

#include "watch/IoFilter.h"
#include "watch/TrendDrag.h"
#include "watch/WatchTableModel.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PlainText.h"

#include "ui_win_watchtable.h"

#include <QActionGroup>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {

// Passed as the purpose of both the open and the save dialog requests.
constexpr char PURPOSE[] = "watch_lists";

// The marks of the IO windows: yellow while a write is on its way, red when it was refused;
// rows whose IO is gone in grey italics, and values no read renewed in grey.
class WatchTableDelegate final : public QStyledItemDelegate {
public:
    // The model is not owned; the delegate reads its window-wide stale() flag as well as each
    // index's roles.
    WatchTableDelegate(const WatchTableModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the value column is coloured by the write state; other columns of the same row keep
        // their normal background.
        const auto write = static_cast<WatchTableModel::WriteState>(index.data(WatchTableModel::WriteStateRole).toInt());
        if (write == WatchTableModel::WriteState::Pending && index.column() == WatchTableModel::ValueColumn)
            option->backgroundBrush = QColor(Qt::yellow);
        else if (write == WatchTableModel::WriteState::Refused && index.column() == WatchTableModel::ValueColumn)
            option->backgroundBrush = QColor(0xff, 0xb0, 0xb0);
        const bool missing = index.data(WatchTableModel::MissingRole).toBool();
        // Grey for old values applies to the value and age columns only, whether the whole table
        // or just this row's broker is stale.
        const bool old = (model_->stale() || index.data(WatchTableModel::BrokerStaleRole).toBool())
                         && (index.column() == WatchTableModel::ValueColumn || index.column() == WatchTableModel::AgeColumn);
        if (missing || old)
            option->palette.setColor(QPalette::Text, Qt::gray);
        if (missing)
            option->font.setItalic(true);
        // A bit shows as its box alone, as in the IO windows.
        if (option->features & QStyleOptionViewItem::HasCheckIndicator)
            option->text.clear();
    }

private:
    const WatchTableModel *model_;
};

// Rows are compared pairwise in order, so the same rows in a new order count as a change.
bool same_rows(const WatchList &a, const WatchList &b)
{
    // The device a row was found on is no edit of the user's.
    if (a.name != b.name || a.rows.size() != b.rows.size())
        return false;
    for (int i = 0; i < a.rows.size(); ++i) {
        const WatchRow &x = a.rows[i], &y = b.rows[i];
        if (x.io != y.io || x.format != y.format || x.comment != y.comment || x.base_topic != y.base_topic)
            return false;
    }
    return true;
}

}  // namespace

WatchTableWindow::WatchTableWindow(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::win_watchtable>())
{
    ui_->setupUi(this);
    // Both the model and the completer are children of the window and live as long as it does.
    completion_model_ = new QStringListModel(this);
    completer_ = new QCompleter(completion_model_, this);
    // The list is already what the find filter accepts; the completer must not narrow it again.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // The completions list may be up to MAX_COMPLETIONS long; the popup scrolls beyond 15.
    completer_->setMaxVisibleItems(15);
    ui_->le_add->setCompleter(completer_);
    // A name chosen from the popup is added at once. Queued: the completer puts the name
    // into the field only after telling. Chosen by Enter, the field has added it already.
    connect(completer_, QOverload<const QString &>::of(&QCompleter::activated), this,
            [this](const QString &name) {
                // Enter already added this name in on_le_add_returnPressed, so only the text the
                // popup put back is cleared.
                if (entered_ == name)
                    ui_->le_add->clear();
                else if (ui_->le_add->text() == name)
                    add_by_text(name);
                // Cleared in every case, so a later click on the same name in the popup still adds
                // it.
                entered_.clear();
            },
            Qt::QueuedConnection);
    // With this context, Delete removes rows only while the focus is in the tab widget or one of
    // its tables.
    auto *remove = new QShortcut(QKeySequence::Delete, ui_->tab_lists);
    remove->setContext(Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &WatchTableWindow::remove_selected_rows);
}

WatchTableWindow::~WatchTableWindow() = default;

// ------------------------------------------------------------------ feed

void WatchTableWindow::set_configuration(const DeviceList &devices, const IoDescriptionMap &inputs, const IoDescriptionMap &outputs)
{
    // Kept so that add_tab can give a later tab the same configuration.
    devices_ = devices;
    inputs_ = inputs;
    outputs_ = outputs;
    // Rebuilt from both maps; a name present in inputs and outputs appears twice. The
    // case-insensitive order is the order completions offers.
    names_.clear();
    for (const IoDescriptionMap *map : {&inputs_, &outputs_})
        for (int position : map->positions())
            for (const IoEntry &entry : map->entries(position))
                names_.append(entry.name);
    names_.sort(Qt::CaseInsensitive);
    for (const Tab &t : qAsConst(tabs_))
        t.model->set_configuration(devices_, inputs_, outputs_);
}

int WatchTableWindow::take_pass(const ProcessImage &image, qint64 now_ms)
{
    // A pass that arrives ends staleness before the models are updated.
    stale_ = false;
    // Kept for add_tab and add_io, so a new tab or row gets a value before the next pass.
    last_image_ = image;
    last_pass_ms_ = now_ms;
    int read = 0;
    // The returned count is the sum over all tabs, so an IO watched in two lists counts twice.
    for (const Tab &t : qAsConst(tabs_))
        read += t.model->update(image, now_ms);
    return read;
}

void WatchTableWindow::set_stale(bool stale)
{
    stale_ = stale;
    for (const Tab &t : qAsConst(tabs_))
        t.model->set_stale(stale);
}

void WatchTableWindow::set_write_result(const QString &io, bool written)
{
    for (const Tab &t : qAsConst(tabs_))
        t.model->set_write_result(io, written);
    // Every model gets the result; only a refusal also reaches the status bar.
    if (!written)
        show_message(tr("The value of '%1' was not written.").arg(io));
}

// ------------------------------------------------------------------ tabs

int WatchTableWindow::list_count() const
{
    return ui_->tab_lists->count();
}

int WatchTableWindow::current_list() const
{
    return ui_->tab_lists->currentIndex();
}

void WatchTableWindow::set_current_list(int index)
{
    ui_->tab_lists->setCurrentIndex(index);
}

QTableView *WatchTableWindow::view(int index) const
{
    // QTabWidget::widget returns null for an index out of range, so view(-1) is null.
    return qobject_cast<QTableView *>(ui_->tab_lists->widget(index));
}

WatchTableWindow::Tab *WatchTableWindow::tab(int index)
{
    // Lookup is by the view's pointer, so an index without a tab, such as -1 with no lists open,
    // gives nullptr.
    auto it = tabs_.find(view(index));
    return it == tabs_.end() ? nullptr : &*it;
}

const WatchTableWindow::Tab *WatchTableWindow::tab(int index) const
{
    auto it = tabs_.constFind(view(index));
    return it == tabs_.constEnd() ? nullptr : &*it;
}

WatchTableModel *WatchTableWindow::model(int index) const
{
    const Tab *t = tab(index);
    return t ? t->model : nullptr;
}

QString WatchTableWindow::path(int index) const
{
    const Tab *t = tab(index);
    return t ? t->path : QString();
}

bool WatchTableWindow::changed(int index) const
{
    const Tab *t = tab(index);
    return t && t->changed;
}

int WatchTableWindow::index_of(const WatchTableModel *model) const
{
    // Linear search over the tabs; -1 when the model belongs to no tab.
    for (int i = 0; i < list_count(); ++i)
        if (this->model(i) == model)
            return i;
    return -1;
}

int WatchTableWindow::add_tab(const WatchList &list, const QString &path, bool changed)
{
    auto *table = new QTableView;
    // The model is a child of the table, so deleting the table in close_list deletes its model
    // too.
    auto *model = new WatchTableModel(table);
    model->set_configuration(devices_, inputs_, outputs_);
    model->set_list(list);
    // A tab opened between passes shows the last image at once; the stale flag follows so old
    // values are greyed.
    if (last_image_)
        model->update(*last_image_, last_pass_ms_);
    model->set_stale(stale_);
    table->setModel(model);
    // The table owns the delegate.
    table->setItemDelegate(new WatchTableDelegate(model, table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Any key starts editing the current cell, besides double click and the edit key.
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(WatchTableModel::ValueColumn, QHeaderView::Interactive);
    // Room for typical names and values, and never less than the column's title.
    const int chars = table->fontMetrics().averageCharWidth();
    const std::pair<int, int> widths[] = {{WatchTableModel::DeviceColumn, 11}, {WatchTableModel::NameColumn, 18},
                                          {WatchTableModel::KindColumn, 7},    {WatchTableModel::ValueColumn, 14},
                                          {WatchTableModel::AgeColumn, 8}};
    const QFontMetrics header(table->horizontalHeader()->font());
    for (const auto &[column, width] : widths) {
        const int title = header.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + 4 * chars;
        table->setColumnWidth(column, std::max(width * chars, title));
    }
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint &at) { show_menu(table, at); });
    table->viewport()->setAcceptDrops(true);
    // Drag and drop events reach the viewport, not the table, so the filter sits there;
    // eventFilter handles them.
    table->viewport()->installEventFilter(this);
    connect(model, &WatchTableModel::write_requested, this, &WatchTableWindow::write_requested);
    // Edits of the user's: a comment, a format, rows added or removed. Value passes touch other columns.
    connect(model, &QAbstractItemModel::dataChanged, this, [this, model](const QModelIndex &first, const QModelIndex &last) {
        // note_edit only retitles when the changed flag flips, so calling it for a range that held
        // no user edit costs little.
        if (last.column() >= WatchTableModel::CommentColumn || first.column() == WatchTableModel::ValueColumn)
            note_edit(model);
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, model] { note_edit(model); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this, model] { note_edit(model); });
    Tab t;
    t.model = model;
    t.path = path;
    // By default the saved copy is the list as given, so a clean tab compares equal to it.
    t.saved = model->list();
    t.changed = changed;
    if (changed && !path.isEmpty()) {
        // The list as last saved, so that undoing every change clears the mark again.
        try {
            // A tab restored with changes compares against its file on disk; an unreadable file
            // leaves an empty list, against which any rows count as changed.
            t.saved = WatchList::load(path);
        } catch (const WatchListError &) {
            t.saved = WatchList();
        }
    }
    // The record must be in tabs_ before show_tab_title, which finds it through the view at that
    // index.
    tabs_.insert(table, t);
    const int index = ui_->tab_lists->addTab(table, QString());
    show_tab_title(index);
    ui_->tab_lists->setCurrentIndex(index);
    return index;
}

void WatchTableWindow::note_edit(WatchTableModel *model)
{
    const int index = index_of(model);
    Tab *t = tab(index);
    if (!t)
        return;
    // A list without a path becomes changed once it has rows and stays changed even when emptied;
    // a list with a path is changed exactly when it differs from the saved copy.
    const bool changed = t->path.isEmpty() ? !model->list().rows.isEmpty() || t->changed : !same_rows(model->list(), t->saved);
    if (changed == t->changed)
        return;
    t->changed = changed;
    show_tab_title(index);
}

void WatchTableWindow::show_tab_title(int index)
{
    const Tab *t = tab(index);
    if (!t)
        return;
    const QString name = t->model->list().name;
    // "&" in a list's name is text, not an accelerator.
    QString title = QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (t->changed)
        title += QStringLiteral(" *");
    ui_->tab_lists->setTabText(index, title);
    // The tool tip is the file's native path, or a note that the list has no file yet.
    const QString where = t->path.isEmpty() ? tr("Not saved yet") : QDir::toNativeSeparators(t->path);
    ui_->tab_lists->setTabToolTip(index, PlainText::tool_tip(where));
}

QString WatchTableWindow::unused_name() const
{
    QStringList names;
    for (const Tab &t : qAsConst(tabs_))
        names << t.model->list().name;
    // The smallest free number wins: with "List 1" and "List 3" open, this returns "List 2". The
    // loop ends because only finitely many names are in use.
    for (int n = 1;; ++n) {
        const QString name = tr("List %1").arg(n);
        if (!names.contains(name))
            return name;
    }
}

int WatchTableWindow::new_list()
{
    WatchList list;
    list.name = unused_name();
    return add_tab(list, QString(), false);
}

bool WatchTableWindow::open_list(const QString &path)
{
    // Made absolute so that one file reached through different relative paths is found among the
    // open tabs.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < list_count(); ++i)
        if (this->path(i) == absolute) {
            set_current_list(i);
            return true;
        }
    try {
        // add_tab makes the new tab the current one.
        add_tab(WatchList::load(absolute), absolute, false);
        return true;
    } catch (const WatchListError &e) {
        MessageBoxes::critical(this, tr("Open watch list"), e.text());
        return false;
    }
}

bool WatchTableWindow::save_list(int index)
{
    Tab *t = tab(index);
    if (!t)
        return false;
    // Without a path, save_list_as asks for one, sets it and calls back into this method.
    if (t->path.isEmpty())
        return save_list_as(index);
    const WatchList list = t->model->list();
    try {
        list.save(t->path);
    } catch (const WatchListError &e) {
        MessageBoxes::critical(this, tr("Save watch list"), e.text());
        return false;
    }
    // Later edits are compared with what is now on disk, and undoing them back to this state
    // clears the mark.
    t->saved = list;
    t->changed = false;
    show_tab_title(index);
    show_message(tr("Saved."));
    return true;
}

bool WatchTableWindow::save_list_as(int index)
{
    Tab *t = tab(index);
    if (!t)
        return false;
    FileDialogs::Request request;
    request.mode = FileDialogs::Request::Mode::Save;
    request.title = tr("Save watch list");
    request.purpose = QLatin1String(PURPOSE);
    // An unsaved list suggests its name with ".json" as the file name.
    request.start_path = t->path.isEmpty() ? t->model->list().name + QStringLiteral(".json") : t->path;
    request.filter = tr("Watch lists (*.json)");
    request.suffix = QStringLiteral("json");
    const QString chosen = FileDialogs::ask(this, request);
    if (chosen.isEmpty())
        return false;
    const QString previous = t->path;
    // The path is set before saving because save_list writes to t->path.
    t->path = QFileInfo(chosen).absoluteFilePath();
    if (save_list(index))
        return true;
    // When saving fails, the previous path is put back; the tab is looked up again rather than
    // through t, which points into tabs_.
    if (Tab *again = tab(index))
        again->path = previous;
    return false;
}

void WatchTableWindow::rename_list(int index, const QString &name)
{
    Tab *t = tab(index);
    const QString trimmed = name.trimmed();
    if (!t || trimmed.isEmpty())
        return;
    if (t->model->list().name == trimmed)
        return;
    // Renaming sets the mark directly, so renaming back to the old name leaves it set until the
    // list is saved.
    t->model->set_name(trimmed);
    t->changed = true;
    show_tab_title(index);
}

bool WatchTableWindow::close_list(int index)
{
    Tab *t = tab(index);
    if (!t)
        return false;
    if (t->changed) {
        const auto answer = MessageBoxes::ask(this, tr("Close list"),
                                              tr("The list '%1' has changes that are not saved. Save them before closing it?")
                                                  .arg(t->model->list().name),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        // Cancel, or a Save that fails or is cancelled, keeps the tab open; Discard goes on to
        // close it.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save_list(index)))
            return false;
    }
    QTableView *table = view(index);
    // The record goes first, then the tab; deleteLater defers destroying the table and its model
    // until control returns to the event loop.
    tabs_.remove(table);
    ui_->tab_lists->removeTab(index);
    table->deleteLater();
    return true;
}

// ------------------------------------------------------------------ rows

bool WatchTableWindow::has_io(const QString &name) const
{
    // Exact name lookup in either map, without the filter's syntax.
    return inputs_.find(name) || outputs_.find(name);
}

QStringList WatchTableWindow::completions(const QString &text) const
{
    IoFilter filter;
    filter.set_text(text.trimmed());
    QStringList found;
    // Text the filter rejects yields no completions rather than an error.
    if (!filter.is_valid())
        return found;
    for (const QString &name : names_) {
        if (!filter.name_matches(name))
            continue;
        found << name;
        // Stops at MAX_COMPLETIONS, in the sorted order of names_.
        if (found.size() >= MAX_COMPLETIONS)
            break;
    }
    return found;
}

int WatchTableWindow::add_by_text(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return 0;
    QStringList names;
    // An exact IO name is added as it stands, even if the filter would match other names too.
    if (has_io(typed)) {
        names << typed;
    } else {
        IoFilter filter;
        filter.set_text(typed);
        if (!filter.is_valid()) {
            show_message(filter.error());
            return 0;
        }
        for (const QString &name : qAsConst(names_))
            if (filter.name_matches(name))
                names << name;
        // Part of a name that fits several IOs chooses none: the popup offers them.
        if (names.size() > 1 && !typed.startsWith(QLatin1Char('/'))) {
            show_message(tr("%n I/O(s) contain '%1': choose one from the list.", nullptr, names.size()).arg(typed));
            completion_model_->setStringList(completions(typed));
            completer_->complete();
            return 0;
        }
    }
    if (names.isEmpty()) {
        show_message(tr("No I/O matches '%1'.").arg(typed));
        return 0;
    }
    int added = 0;
    for (const QString &name : qAsConst(names)) {
        // The device position comes from inputs first, then outputs; it stays -1 only if the name
        // is in neither map.
        int position = -1;
        if (!inputs_.find(name, &position))
            outputs_.find(name, &position);
        added += add_io(position, name) ? 1 : 0;
    }
    // The field is cleared only when something was added, so a failed entry stays to be corrected.
    if (added > 0)
        ui_->le_add->clear();
    return added;
}

bool WatchTableWindow::add_io(int position, const QString &name)
{
    // With no list open, a new one is made; add_tab has made it current before the model is
    // fetched.
    if (list_count() == 0)
        new_list();
    WatchTableModel *model = this->model(current_list());
    const WatchList list = model->list();
    // Only rows not fed from the broker count as duplicates, so the same IO name may appear once
    // from the watch mode alongside broker rows.
    if (std::any_of(list.rows.begin(), list.rows.end(), [&](const WatchRow &row) { return !row.from_broker() && row.io == name; })) {
        show_message(tr("'%1' is in the list already.").arg(name));
        return false;
    }
    if (list.rows.size() >= WatchList::MAX_ROWS) {
        show_message(tr("A list holds at most %1 rows.").arg(WatchList::MAX_ROWS));
        return false;
    }
    WatchRow row;
    row.io = name;
    row.device = devices_.name(position);
    model->add_row(row);
    // Unlike add_tab, the new row is filled from the last image only while it is not stale.
    if (last_image_ && !stale_)
        model->update(*last_image_, last_pass_ms_);
    // Scrolled so the row just appended is visible.
    view(current_list())->scrollToBottom();
    return true;
}

void WatchTableWindow::remove_selected_rows()
{
    QTableView *table = view(current_list());
    if (!table)
        return;
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    // Removed from the highest row down so earlier removals do not shift rows still to go: with
    // rows 2 and 5 selected, 5 goes first, then 2; ascending order would remove 2 and then the row
    // that had been 6.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    auto *model = qobject_cast<WatchTableModel *>(table->model());
    for (int row : qAsConst(rows))
        model->remove_rows(row, 1);
}

void WatchTableWindow::show_menu(QTableView *table, const QPoint &at)
{
    const QModelIndex index = table->indexAt(at);
    auto *model = qobject_cast<WatchTableModel *>(table->model());
    QMenu menu(this);
    QAction *remove = menu.addAction(tr("&Remove rows"));
    remove->setEnabled(table->selectionModel()->hasSelection());
    QMap<QAction *, DisplayFormat> formats;
    // Format choices appear only when the menu was opened over a row; the remove entry is always
    // shown, enabled only with a selection.
    if (index.isValid()) {
        menu.addSeparator();
        // The group belongs to the menu and makes the four format actions exclusive.
        auto *group = new QActionGroup(&menu);
        const std::pair<DisplayFormat, QString> choices[] = {{DisplayFormat::Decimal, tr("&Decimal")},
                                                             {DisplayFormat::Hexadecimal, tr("&Hexadecimal")},
                                                             {DisplayFormat::Binary, tr("&Binary")},
                                                             {DisplayFormat::Float, tr("&Float")}};
        // QList::value returns a default row for an index out of range, so this never reads past
        // the list.
        const DisplayFormat current = model->list().rows.value(index.row()).format;
        for (const auto &[format, text] : choices) {
            QAction *action = group->addAction(menu.addAction(text));
            action->setCheckable(true);
            action->setChecked(format == current);
            // Formats the model rejects for this row stay visible but disabled.
            action->setEnabled(model->format_allowed(index.row(), format));
            formats.insert(action, format);
        }
    }
    // exec returns null when the menu is dismissed, which matches neither branch below.
    QAction *picked = menu.exec(table->viewport()->mapToGlobal(at));
    if (picked == remove)
        remove_selected_rows();
    else if (formats.contains(picked)) {
        model->set_format(index.row(), formats.value(picked));
        // Changing a format marks the list through note_edit, which compares it against the saved
        // copy.
        note_edit(model);
    }
}

bool WatchTableWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Rows dragged from an IO window; anything else dropped here is not ours to read.
    const auto type = event->type();
    // Only drag enter, drag move and drop are handled here; everything else goes on to the base
    // class.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QMainWindow::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *mime = drop->mimeData();
    // Decoded only when the data carries TrendDrag's MIME type; first is the device position and
    // second the IO name, as add_io expects.
    const auto io = mime && mime->hasFormat(QLatin1String(TrendDrag::MIME_TYPE))
                        ? TrendDrag::decode(mime->data(QLatin1String(TrendDrag::MIME_TYPE)))
                        : std::nullopt;
    // Refused drags are still consumed, so the table's own drop handling never sees them; a
    // broker-only table accepts none.
    if (!io || broker_only_) {
        drop->ignore();
        return true;
    }
    // Enter and move are accepted too, so the cursor shows a copy before the drop.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        // The list the row was dropped on becomes the current one.
        for (int i = 0; i < list_count(); ++i)
            if (view(i) && view(i)->viewport() == watched)
                set_current_list(i);
        add_io(io->first, io->second);
    }
    return true;
}

void WatchTableWindow::show_message(const QString &text)
{
    // Messages stay for 8 seconds unless replaced.
    statusBar()->showMessage(text, 8000);
}

// ------------------------------------------------------------------ session

WatchSession WatchTableWindow::session() const
{
    WatchSession session;
    for (int i = 0; i < list_count(); ++i) {
        const Tab *t = tab(i);
        WatchSessionList stored;
        stored.path = t->path;
        // Lists that are changed or have no file are stored as JSON; the others only by path and
        // are read from their file again on restore.
        if (t->changed || t->path.isEmpty())
            stored.unsaved = t->model->list().to_json();
        session.lists.append(stored);
    }
    // current_list() is -1 with no tabs, stored as 0.
    session.current = std::max(0, current_list());
    session.open = isVisible();
    return session;
}

void WatchTableWindow::restore(const WatchSession &session)
{
    QStringList problems;
    for (const WatchSessionList &stored : session.lists) {
        try {
            // A list stored with changes reopens marked changed, and add_tab loads its file as the
            // saved copy.
            if (!stored.unsaved.isEmpty())
                add_tab(WatchList::from_json(stored.unsaved), stored.path, true);
            else
                add_tab(WatchList::load(stored.path), stored.path, false);
        } catch (const WatchListError &e) {
            // A list that fails to load is skipped; the others still open and the errors are
            // joined into one status message.
            problems << e.text();
        }
    }
    // Only an index within the tabs that opened is applied.
    if (session.current < list_count())
        set_current_list(session.current);
    if (!problems.isEmpty())
        show_message(problems.join(QLatin1Char(' ')));
}

// ------------------------------------------------------------------ form slots

void WatchTableWindow::on_act_new_triggered()
{
    new_list();
}

void WatchTableWindow::on_act_open_triggered()
{
    FileDialogs::Request request;
    request.title = tr("Open watch list");
    request.purpose = QLatin1String(PURPOSE);
    request.filter = tr("Watch lists (*.json);;All files (*)");
    const QString chosen = FileDialogs::ask(this, request);
    if (!chosen.isEmpty())
        open_list(chosen);
}

void WatchTableWindow::on_act_save_triggered()
{
    save_list(current_list());
}

void WatchTableWindow::on_act_save_as_triggered()
{
    save_list_as(current_list());
}

void WatchTableWindow::on_act_rename_triggered()
{
    const WatchTableModel *model = this->model(current_list());
    if (!model)
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Rename list"), tr("&Name of the list:"), QLineEdit::Normal, model->list().name, &ok);
    // ok is false when the dialog was cancelled; rename_list ignores an empty or unchanged name.
    if (ok)
        rename_list(current_list(), name);
}

void WatchTableWindow::on_act_close_triggered()
{
    close_list(current_list());
}

void WatchTableWindow::on_btn_add_clicked()
{
    add_by_text(ui_->le_add->text());
}

void WatchTableWindow::on_btn_remove_clicked()
{
    remove_selected_rows();
}

void WatchTableWindow::on_le_add_returnPressed()
{
    // Enter in the popup first puts the chosen name into the field, then arrives here.
    entered_ = ui_->le_add->text();
    add_by_text(entered_);
}

void WatchTableWindow::on_le_add_textEdited(const QString &text)
{
    // Typing means the field no longer holds what Enter added; the candidates are refreshed for
    // the new text.
    entered_.clear();
    completion_model_->setStringList(completions(text));
}

void WatchTableWindow::on_tab_lists_tabCloseRequested(int index)
{
    close_list(index);
}
