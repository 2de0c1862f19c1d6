/*
 * Shows the program version, the connected service's version and a sorted list fetched afresh each
 * time the dialog runs. exec() calls refresh(), which sets the service version and calls
 * load_list(). load_list() replaces the list with list_items(), whose source depends on
 * _debug_load. A middle click on the version label flips that flag and reloads the list while the
 * dialog is open.
 */
#include "app/OrvoInfo.h"

#include "connection/ConnectionManager.h"

#include "ui_diag_info.h"

#include <QLoggingCategory>
#include <QMouseEvent>

namespace {
Q_LOGGING_CATEGORY(lc, "orvoinfo")
}  // namespace

OrvoInfo::OrvoInfo(const QString &version, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::diag_orvoinfo>())
{
    ui_->setupUi(this);
    ui_->lbl_version_control->setText(version);
    // The URL is escaped before it goes into the markup, where it appears both as the href and as
    // the visible text.
    const QString url = QString::fromLatin1(zentrio_documentation_url).toHtmlEscaped();
    ui_->lbl_link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url));
    ui_->lbl_version_control->installEventFilter(this);
}

OrvoInfo::~OrvoInfo() = default;

int OrvoInfo::exec()
{
    refresh();
    return QDialog::exec();
}

void OrvoInfo::refresh()
{
    ConnectionManager &manager = cm();
    ui_->lbl_version_kelmond->setText(manager.connected() ? manager.kelmond_version_str() : tr("-"));
    load_list();
}

QStringList OrvoInfo::list_items(ConnectionManager &manager, bool debug_load)
{
    QStringList items;
    if (debug_load) {
        items = manager.xml_funcs();
    } else if (manager.connected()) {
        const QStringList fallback{tr("Cannot load file list.")};
        const QVariant answer =
            manager.call_remote_function(QStringLiteral("get_filelist"), {}, QVariant(fallback));
        // The fallback is itself a string list, so a call that returns it still shows its one line
        // through this branch. Any other type of answer is logged and replaced by the fallback.
        if (answer.userType() == QMetaType::QVariantList || answer.userType() == QMetaType::QStringList) {
            for (const QVariant &name : answer.toList())
                items.append(name.toString());
        } else {
            qCWarning(lc, "The service's file list is not a list");
            items = fallback;
        }
    } else {
        items = QStringList{tr("Not connected")};
    }
    items.sort();
    return items;
}

void OrvoInfo::load_list()
{
    ui_->lst_files->clear();
    ui_->lst_files->addItems(list_items(cm(), _debug_load));
}

bool OrvoInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui_->lbl_version_control && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
        _debug_load = !_debug_load;
        load_list();
    }
    // The press is passed on to the base class, not consumed.
    return QDialog::eventFilter(watched, event);
}
