/*
 * Fills a two-column table of component names and licence names from the JSON list, and shows the
 * chosen component's detail HTML below it. Both exec() and the Help menu's action lead to
 * load_licenses(), which reads the file through license_list::load only while nothing is loaded
 * yet. Each row's two items store the entry's index in the list, so the detail lookup still works
 * after the user sorts the table.
 */
#include "app/OssLicenses.h"

#include "ui_diag_oss_licenses.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextDocument>

namespace {
Q_LOGGING_CATEGORY(lc, "osslicenses")
}  // namespace

OssLicenses::OssLicenses(const QString &oss_license_file, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_oss_licenses>()), _oss_license_file(oss_license_file)
{
    ui_->setupUi(this);
    // Checked only here, so a file that appears later does not make the action visible.
    ui_->action_start->setVisible(QFileInfo::exists(_oss_license_file));
}

OssLicenses::~OssLicenses() = default;

QAction *OssLicenses::action_start() const
{
    return ui_->action_start;
}

void OssLicenses::load_licenses()
{
    if (!_lst_licenses.isEmpty())
        return;

    QTableWidget *table = ui_->tb_oss_licenses;
    table->setRowCount(0);
    ui_->txt_license->clear();
    if (QFileInfo::exists(_oss_license_file)) {
        try {
            _lst_licenses = license_list::load(_oss_license_file);
        } catch (const license_list::LoadError &e) {
            qCCritical(lc, "Could not load oss license file: '%s'", e.what());
            // A failed load is logged and leaves the table empty; the next exec() tries again.
            _lst_licenses.clear();
        }
    }

    // Sorting would move a row between setting its first and its second cell.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    table->setRowCount(_lst_licenses.size());
    for (int i = 0; i < _lst_licenses.size(); ++i) {
        const LicenseEntry &entry = _lst_licenses.at(i);
        auto *name = new QTableWidgetItem(entry.name);
        // This is the index into _lst_licenses, not the row number, which changes when the table
        // is sorted.
        name->setData(Qt::UserRole, i);
        auto *license = new QTableWidgetItem(entry.license);
        // Tool tips render anything that looks like markup; a name from the file stays text.
        license->setToolTip(Qt::mightBeRichText(entry.license)
                                ? QStringLiteral("<qt>%1</qt>").arg(entry.license.toHtmlEscaped())
                                : entry.license);
        license->setData(Qt::UserRole, i);
        table->setItem(i, 0, name);
        table->setItem(i, 1, license);
    }
    table->setSortingEnabled(sorting);
    table->resizeColumnsToContents();
}

int OssLicenses::exec()
{
    load_licenses();
    return QDialog::exec();
}

void OssLicenses::on_action_start_triggered()
{
    exec();
}

void OssLicenses::on_tb_oss_licenses_currentCellChanged(int row, int column, int, int)
{
    const QTableWidgetItem *item = ui_->tb_oss_licenses->item(row, column);
    if (!item)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    // An empty table gives row -1 and no item; this bound check then guards the stored index.
    if (index < 0 || index >= _lst_licenses.size())
        return;
    ui_->txt_license->setHtml(license_list::detail_html(_lst_licenses.at(index)));
}
