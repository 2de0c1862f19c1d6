#include "app/ConnectionsMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace ConnectionsMenu {

QString entry_text(const OrvoSettings &record)
{
    QString text = record.name;
    if (record.name != record.address)
        text += QStringLiteral(" [%1]").arg(record.address);
    if (record.ssh_use_tunnel)
        text += QStringLiteral(" (SSH)");
    return text;
}

QString entry_tooltip(const OrvoSettings &record)
{
    return QStringLiteral("%1:%2").arg(record.address).arg(record.port);
}

void build(QMenu &menu, QMap<QString, QMenu *> &subfolders, const QList<OrvoSettings> &records)
{
    menu.clear();
    qDeleteAll(subfolders);
    subfolders.clear();
    for (const OrvoSettings &record : records) {
        QMenu *target = &menu;
        if (!record.folder.isEmpty()) {
            target = subfolders.value(record.folder);
            if (!target) {
                target = new QMenu(record.folder, &menu);
                menu.addMenu(target);
                subfolders.insert(record.folder, target);
            }
        }
        QAction *action = target->addAction(entry_text(record));
        action->setToolTip(entry_tooltip(record));
        action->setData(QVariant::fromValue(record));
    }
}

}  // namespace ConnectionsMenu
