// Texts from outside (announcements, the controller's names, log lines, file names, the service's
// error texts) must reach widgets as plain text. Qt shows a tool tip, a label or a message box
// whose text looks like HTML as rich text, and rich text loads what it names: an <img src=...>
// makes the GUI thread open and read a local path.
#pragma once

#include "connection/PlainTextTip.h"

#include <QString>

class QLabel;

namespace PlainText {

// A tool tip that shows `text` as it is: `text` itself when Qt would show it as plain text
// anyway, else the text escaped in a paragraph that keeps its spaces and line breaks.
QString tool_tip(const QString &text);

// Shows `text` on `label` as plain text.
void set_label(QLabel &label, const QString &text);

}  // namespace PlainText
