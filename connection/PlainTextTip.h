// The part of the plain-text rule that needs no widget, for models below the windows: a tool
// tip that shows a text from outside as it is (see widgets/PlainText.h).
#pragma once

#include <QString>

namespace PlainText {

// A tool tip that shows `text` as it is, always as a paragraph that Qt wraps to the screen: for
// long texts such as the service's refusals. Empty for an empty text.
QString wrapping_tool_tip(const QString &text);

}  // namespace PlainText
