// The file manager: the local development folder on the left, the service's program folder on
// the right; uploads selected local files in a background job, downloads, deletes and marks the
// start program on the controller. Made anew for every connection.
#pragma once

#include "connection/ServiceConfig.h"
#include "transfer/LocalTarget.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class OverwriteQuestion;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class win_files;
}

class OrvoFiles final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY(OrvoFiles)

public:
    // Tree item types.
    enum NodeType : int { FILE = 1000, DIR = 1001 };

    explicit OrvoFiles(QWidget *parent = nullptr);
    ~OrvoFiles() override;

    // Full paths (left) or remote names (right) of the selected file items, in selection order.
    QStringList file_list_local() const;
    QStringList file_list_orvo() const;

    void _load_files_local(bool silent);
    void _load_files_orvo(bool silent);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_btn_select_local_clicked();
    void on_btn_refresh_local_clicked();
    void on_btn_refresh_orvo_clicked();
    void on_btn_to_right_clicked();
    void on_btn_all_clicked();
    void on_btn_to_left_clicked();
    void on_btn_delete_orvo_clicked();
    void on_btn_mark_plcprogram_clicked();
    void on_tree_files_local_itemSelectionChanged();
    void on_tree_files_orvo_itemSelectionChanged();

private:
    enum class Outcome { Done, Kept, Failed, Cancelled };

    void apply_selection_rule(QTreeWidget *tree);
    void update_buttons();
    // Stop (with restart), upload the selected local files, start again.
    void upload(bool restart);
    // Shows what sending `files` (below `root`) changes on the controller; true to go on.
    bool confirm_upload(const QStringList &files, const QString &root);
    // The files to send after asking about those that exist on the controller; none when the
    // user cancels or the controller's list cannot be read.
    std::optional<QStringList> files_to_upload(const QStringList &files, const QString &root);
    Outcome download_one(const QString &name, const QString &root, OverwriteQuestion &question);
    void report_local_problem(const QString &name, const LocalTarget::Result &result);
    static QStringList selected_files(const QTreeWidget *tree);

    std::unique_ptr<Ui::win_files> ui_;
    ServiceConfig config_;
    int file_counter_ = 0;
    // Sizes are stored only from a window that was laid out on screen; a window never shown
    // would store the sizes of its unlaid form.
    bool shown_ = false;
};
