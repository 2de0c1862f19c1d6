// The files two program trees differ in, one row per file with its sizes on both sides, and a
// line diff of a changed text file on request. The confirmation before an upload and the
// comparison of kept versions show their differences in it.
#pragma once

#include "transfer/TreeCompare.h"

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QTreeWidget;

class ChangesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(ChangesView)

public:
    // How the two sides are called: in the column headers and in the line diff.
    struct Sides {
        QString before_column;
        QString after_column;
        QString before_tag;
        QString after_tag;
    };

    ChangesView(const Sides &sides, QWidget *parent = nullptr);

    // The comparison of the tree below `before_root` with the one below `after_root`.
    void show_changes(const TreeCompare::Result &files, const QString &before_root, const QString &after_root);
    // Only one side is known: every file of `after` with its size, the change unknown.
    void show_unknown(const TreeCompare::Tree &after);

    // The row below the list, with the diff button left: room for the caller's controls.
    QHBoxLayout *button_row() const { return row_; }
    QTreeWidget *tree() const { return tree_; }

    static QString change_text(const TreeCompare::FileChange &file);

private:
    // The selected row is a file changed in both trees.
    bool diff_possible() const;
    void show_text_diff();

    const Sides sides_;
    TreeCompare::Result files_;
    QString before_root_;
    QString after_root_;
    QTreeWidget *tree_ = nullptr;
    QPushButton *btn_diff_ = nullptr;
    QHBoxLayout *row_ = nullptr;
};
