/*
 * Turns saved connection records into menu actions, one per record, placed in the top menu or in
 * one submenu per folder. A picked action is mapped back to its record by looking it up in the
 * store again.
 */
#include "app/ConnectionsMenu.h"

#include "widgets/PlainText.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace ConnectionsMenu {

namespace {

// A menu shows "&" as the mark of its keyboard accelerator; names show it as it is.
QString escaped(QString text)
{
    // Doubling the ampersand keeps a name such as "A&B" showing its "&" instead of making B the
    // accelerator.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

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
    // The submenus made by the last build are deleted through the map before it is refilled.
    qDeleteAll(subfolders);
    subfolders.clear();
    for (const OrvoSettings &record : records) {
        QMenu *target = &menu;
        if (!record.folder.isEmpty()) {
            // The first record of a folder creates its submenu and later records of that folder
            // reuse it, so folders appear in the order of their first record.
            target = subfolders.value(record.folder);
            if (!target) {
                target = new QMenu(escaped(record.folder), &menu);
                menu.addMenu(target);
                subfolders.insert(record.folder, target);
            }
        }
        QAction *action = target->addAction(escaped(entry_text(record)));
        action->setToolTip(PlainText::tool_tip(entry_tooltip(record)));
        action->setData(QVariant::fromValue(Entry{record.loaded_index(), record.internal_id, record.address}));
    }
}

std::optional<OrvoSettings> record_of(const QAction &action)
{
    if (!action.data().canConvert<Entry>())
        return std::nullopt;
    const Entry entry = action.data().value<Entry>();
    return find_orvo_settings(entry.index, entry.internal_id, entry.address);
}

}  // namespace ConnectionsMenu
