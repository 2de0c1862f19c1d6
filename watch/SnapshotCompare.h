// The window that compares a saved snapshot with the live values or with another snapshot, in a
// table of the IOs that differ, and writes the snapshot's outputs back on request.
#pragma once

#include "watch/IoSnapshot.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class DebugControl;

namespace Ui {
class diag_snapshotcompare;
}

class SnapshotCompare final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(SnapshotCompare)

public:
    SnapshotCompare(DebugControl *panel, const IoSnapshot &snapshot, const QString &path, QWidget *parent = nullptr);
    ~SnapshotCompare() override;

    // Shows the differences to the controller's values now; false when they cannot be read.
    bool compare_with_live();
    // Shows the differences to the snapshot in that file; false (and a message) when it cannot be read.
    bool compare_with_file(const QString &path);
    int difference_count() const;  // rows shown

private slots:
    void on_btn_compare_live_clicked();
    void on_btn_compare_file_clicked();
    void on_btn_write_back_clicked();
    void on_btn_write_selected_clicked();
    void on_cbx_differences_only_toggled(bool on);
    void on_sbx_tolerance_valueChanged(double tolerance);

private:
    void show_differences(const IoSnapshot &other, const QString &other_text);
    void fill_table();
    QSet<QString> selected_names() const;

    std::unique_ptr<Ui::diag_snapshotcompare> ui_;
    QPointer<DebugControl> panel_;
    IoSnapshot snapshot_;
    QString path_;
    std::optional<IoSnapshot> other_;
};
