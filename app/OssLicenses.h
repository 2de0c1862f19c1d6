// The open-source licence dialog: the components shipped with the program and the licence of
// the selected one. Made once by the main window, whose Help menu carries action_start().
#pragma once

#include "app/LicenseList.h"

#include <QDialog>

#include <memory>

class QAction;

namespace Ui {
class diag_oss_licenses;
}

class OssLicenses final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(OssLicenses)

public:
    // `oss_license_file`: the JSON list of components. The action is offered only when that
    // file exists now.
    explicit OssLicenses(const QString &oss_license_file, QWidget *parent = nullptr);
    ~OssLicenses() override;

    // "More licenses": opens the dialog. The main window appends it to its Help menu.
    QAction *action_start() const;

    // Loads the list unless it is loaded already (a failed or empty load is tried again).
    void load_licenses();

    // Loads the list if needed, then runs the dialog modally.
    int exec() override;

private slots:
    void on_action_start_triggered();
    void on_tb_oss_licenses_currentCellChanged(int row, int column, int previous_row, int previous_column);

private:
    std::unique_ptr<Ui::diag_oss_licenses> ui_;
    QString _oss_license_file;
    QList<LicenseEntry> _lst_licenses;
};
