// The programs kept on this computer for one connection, newest first: restore one, look at its
// files, compare two of them or one with a local folder, give one a note; and the bounds of
// the history and whether the changes are shown before an upload.
#pragma once

#include "connection/OrvoSettings.h"
#include "transfer/ArchiveExtract.h"
#include "transfer/ChangesView.h"
#include "transfer/VersionCompare.h"
#include "transfer/VersionHistory.h"
#include "widgets/BackgroundWorker.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QTemporaryDir;

// Unpacking and comparing kept versions off the GUI thread, behind the progress dialog.
class VersionJob final : public BackgroundWorker {
    Q_OBJECT
    Q_DISABLE_COPY(VersionJob)

public:
    using Work = std::function<void(const ArchiveExtract::Progress &)>;
    explicit VersionJob(Work work, QObject *parent = nullptr);

protected:
    void run() override;

private:
    const Work work_;
};

class ProgramVersions final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(ProgramVersions)

public:
    // Uploads a version with the confirmation of any upload; empty when the user may not upload.
    using Restore = std::function<void(const VersionHistory::Version &)>;

    ProgramVersions(const OrvoSettings &record, Restore restore, QWidget *parent = nullptr);
    ~ProgramVersions() override;

    // Tests look at the windows this one opens (the files of a version, a comparison) instead
    // of a user: the viewer gets each, filled, in place of its modal run.
    using Viewer = std::function<void(QDialog &)>;
    static void set_viewer(Viewer viewer);

    // Reads the history folder again.
    void refresh();
    // Selects the versions of these rows (0: newest).
    void select_rows(const QList<int> &rows);

private:
    QList<int> selected_rows() const;
    void update_buttons();
    void restore_selected();
    void open_selected();
    void compare_selected();
    void compare_with_folder();
    // Runs the comparison in a scratch folder behind the progress dialog and shows its result.
    using Comparison = std::function<VersionCompare::Result(const QString &work, const ArchiveExtract::Progress &)>;
    void show_comparison(const QString &title, const QString &sides_text, const ChangesView::Sides &sides,
                         const Comparison &comparison);
    void note_edited(QTableWidgetItem *item);
    // Runs `work` behind the progress dialog; false when it was cancelled.
    bool run_job(const QString &title, const VersionJob::Work &work);
    static void show_window(QDialog &dialog);
    static QString describe(const VersionHistory::Version &version);

    const OrvoSettings record_;
    const Restore restore_;
    VersionHistory history_;
    QVector<VersionHistory::Version> versions_;
    bool filling_ = false;
    QLabel *lbl_empty_ = nullptr;
    QTableWidget *tbl_versions_ = nullptr;
    QPushButton *btn_restore_ = nullptr;
    QPushButton *btn_open_ = nullptr;
    QPushButton *btn_compare_ = nullptr;
    QPushButton *btn_compare_folder_ = nullptr;
    QSpinBox *sbx_max_versions_ = nullptr;
    QSpinBox *sbx_max_mb_ = nullptr;
    QCheckBox *cbx_show_changes_ = nullptr;
    // The files of opened versions stay while this window is open: an editor may still show them.
    std::vector<std::unique_ptr<QTemporaryDir>> opened_;
};
