// The connections menu: saved connections in store order, grouped in one submenu per folder.
#pragma once

#include "connection/OrvoSettings.h"

#include <QMap>
#include <QString>

class QMenu;

namespace ConnectionsMenu {

// "plc1 [10.0.0.5] (SSH)": the name, the address when it differs, and the tunnel mark.
QString entry_text(const OrvoSettings &record);
// "10.0.0.5:55123"
QString entry_tooltip(const OrvoSettings &record);

// Clears `menu` and `subfolders` and fills them with one action per record; each action
// carries its record as data.
void build(QMenu &menu, QMap<QString, QMenu *> &subfolders, const QList<OrvoSettings> &records);

}  // namespace ConnectionsMenu
