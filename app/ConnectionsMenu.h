// The connections menu: saved connections in store order, grouped in one submenu per folder.
#pragma once

#include "connection/OrvoSettings.h"

#include <QMap>
#include <QString>

class QAction;
class QMenu;

namespace ConnectionsMenu {

// What a menu entry carries: which saved connection it stands for, not a copy of it, so that
// picking it always connects with what the store holds now.
struct Entry {
    int index = -1;
    QString internal_id;
    QString address;
};

// "plc1 [10.0.0.5] (SSH)": the name, the address when it differs, and the tunnel mark.
QString entry_text(const OrvoSettings &record);
// "10.0.0.5:55123"
QString entry_tooltip(const OrvoSettings &record);

// Clears `menu` and `subfolders` and fills them with one action per record; each action
// carries an Entry as data.
void build(QMenu &menu, QMap<QString, QMenu *> &subfolders, const QList<OrvoSettings> &records);

// The saved connection an action of the menu stands for, read from the store now; nullopt when
// the action is no entry or its connection is gone.
std::optional<OrvoSettings> record_of(const QAction &action);

}  // namespace ConnectionsMenu

Q_DECLARE_METATYPE(ConnectionsMenu::Entry)
