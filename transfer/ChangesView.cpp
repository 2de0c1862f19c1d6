/*
 * Shows a TreeCompare result as a flat list and, for one changed text file, a unified line diff.
 * show_changes or show_unknown fill the tree and remember the roots. Each row keeps in ROLE_FILE
 * either an index into files_ or -1. diff_possible reads that index to enable the button and the
 * double click. show_text_diff then reads both files below the roots, turns away binary or
 * oversized ones, and opens a modal dialog with the diff.
 */
#include "transfer/ChangesView.h"

#include "transfer/SendFile.h"
#include "transfer/TextDiff.h"
#include "widgets/MessageBoxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using TreeCompare::Change;

// A text diff of files larger than this would be no help to read and slow to make.
constexpr qint64 MAX_DIFF_BYTES = 4 << 20;
// The values double as column indices and follow the order of the header labels set in the
// constructor.
enum Column { NAME, CHANGE, OLD_SIZE, NEW_SIZE };
// Holds the row's index into files_.files, which stays valid until the next show_* call, or -1
// when the row has no comparison behind it.
constexpr int ROLE_FILE = Qt::UserRole + 1;

// A negative size stands for no file on that side and shows as a dash.
QString size_or_dash(qint64 size) { return size < 0 ? QStringLiteral("-") : SendFile::size_text(size); }

// The size is checked before reading, so a file over MAX_DIFF_BYTES (4 MiB) is never loaded. ok is
// false then, or when the file cannot be opened, and the result is empty.
QByteArray read_bounded(const QString &path, bool &ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly) && file.size() <= MAX_DIFF_BYTES;
    return ok ? file.readAll() : QByteArray();
}

}  // namespace

ChangesView::ChangesView(const Sides &sides, QWidget *parent) : QWidget(parent), sides_(sides)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("tree_changes"));
    tree_->setHeaderLabels({tr("File"), tr("Change"), sides_.before_column, sides_.after_column});
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    // Only the name column takes spare width; with the last section not stretching, the other
    // columns keep the widths that resizeColumnToContents gives them.
    tree_->header()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    tree_->header()->setStretchLastSection(false);
    layout->addWidget(tree_);

    row_ = new QHBoxLayout;
    btn_diff_ = new QPushButton(tr("Show text &differences"), this);
    btn_diff_->setObjectName(QStringLiteral("btn_show_diff"));
    btn_diff_->setAutoDefault(false);
    btn_diff_->setEnabled(false);
    row_->addWidget(btn_diff_);
    row_->addStretch();
    layout->addLayout(row_);

    connect(btn_diff_, &QPushButton::clicked, this, &ChangesView::show_text_diff);
    // The button follows the selection, so it is only active while exactly one changed file is
    // selected.
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { btn_diff_->setEnabled(diff_possible()); });
    // A double click on any other row does nothing.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (diff_possible())
            show_text_diff();
    });
}

QString ChangesView::change_text(const TreeCompare::FileChange &file)
{
    switch (file.change) {
    case Change::Added: return tr("added");
    case Change::Changed: return tr("changed");
    case Change::Removed: return tr("removed");
    case Change::Kept: return tr("stays on Orvo");
    case Change::Renamed: return tr("renamed from '%1'").arg(file.old_name);
    case Change::Unchanged: return tr("unchanged");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

void ChangesView::show_changes(const TreeCompare::Result &files, const QString &before_root, const QString &after_root)
{
    // The result is copied, so the indices stored in the rows refer to this copy.
    files_ = files;
    before_root_ = before_root;
    after_root_ = after_root;
    tree_->clear();
    // Changes first, then what stays as it is; names in order within each.
    const auto rank = [](Change change) { return change == Change::Unchanged ? 2 : change == Change::Kept ? 1 : 0; };
    // Three passes place rank 0 (every real change) first, then Kept, then Unchanged, each pass
    // keeping the order of files_.files; for [A unchanged, B added, C kept] the rows are B, C, A.
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < files_.files.size(); ++i) {
            const TreeCompare::FileChange &file = files_.files[i];
            if (rank(file.change) != pass)
                continue;
            auto *item = new QTreeWidgetItem(tree_, {file.name, change_text(file), size_or_dash(file.old_size), size_or_dash(file.new_size)});
            // The stored index is the position in files_.files, not the row, because the passes
            // reorder the rows.
            item->setData(NAME, ROLE_FILE, i);
            if (file.change == Change::Unchanged || file.change == Change::Kept)
                item->setForeground(CHANGE, palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
    for (int column : {CHANGE, OLD_SIZE, NEW_SIZE})
        tree_->resizeColumnToContents(column);
}

void ChangesView::show_unknown(const TreeCompare::Tree &after)
{
    // Emptying files_ makes every index out of range, so no row of this view can open a diff.
    files_ = {};
    after_root_ = after.root;
    tree_->clear();
    QStringList names = after.files;
    names.sort();
    for (const QString &name : names) {
        // The old size is unknown; the new one is read from the disk now.
        auto *item = new QTreeWidgetItem(tree_, {name, tr("unknown"), QStringLiteral("?"),
                                                 size_or_dash(QFileInfo(QDir(after.root).filePath(name)).size())});
        item->setData(NAME, ROLE_FILE, -1);
    }
    for (int column : {CHANGE, OLD_SIZE, NEW_SIZE})
        tree_->resizeColumnToContents(column);
}

bool ChangesView::diff_possible() const
{
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    if (selected.size() != 1)
        return false;
    const int index = selected.first()->data(NAME, ROLE_FILE).toInt();
    // The bounds check keeps a row from reading past files_, and only Changed files have both
    // sides to compare.
    return index >= 0 && index < files_.files.size() && files_.files[index].change == Change::Changed;
}

void ChangesView::show_text_diff()
{
    // Checked again because the button's click reaches this slot without the selection test.
    if (!diff_possible())
        return;
    const TreeCompare::FileChange file = files_.files[tree_->selectedItems().first()->data(NAME, ROLE_FILE).toInt()];
    const QString old_path = QDir(before_root_).filePath(file.name);
    const QString new_path = QDir(after_root_).filePath(file.name);
    // Binary content is refused before the size check, with its own message.
    if (TreeCompare::looks_binary(old_path) || TreeCompare::looks_binary(new_path)) {
        MessageBoxes::information(this, tr("Information"), tr("'%1' is no text file; only its sizes are compared.").arg(file.name));
        return;
    }
    bool old_ok = false;
    bool new_ok = false;
    const QByteArray before = read_bounded(old_path, old_ok);
    const QByteArray after = read_bounded(new_path, new_ok);
    if (!old_ok || !new_ok) {
        MessageBoxes::information(this, tr("Information"),
                                  tr("'%1' is too large or cannot be read to show its differences.").arg(file.name));
        return;
    }
    // Modal and on the stack: exec blocks until the dialog closes, and its child widgets go with
    // it.
    QDialog view(this);
    view.setObjectName(QStringLiteral("diag_text_diff"));
    view.setWindowTitle(tr("Differences of %1").arg(file.name));
    auto *layout = new QVBoxLayout(&view);
    auto *text = new QPlainTextEdit(&view);
    text->setObjectName(QStringLiteral("txt_diff"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Two header lines name the file with each side's tag, followed by the diff text.
    text->setPlainText(QStringLiteral("--- %1 (%2)\n+++ %1 (%3)\n").arg(file.name, sides_.before_tag, sides_.after_tag) +
                       TextDiff::unified(before, after));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &view);
    // Close emits rejected, which ends exec.
    connect(buttons, &QDialogButtonBox::rejected, &view, &QDialog::reject);
    layout->addWidget(buttons);
    view.resize(720, 520);
    view.exec();
}
