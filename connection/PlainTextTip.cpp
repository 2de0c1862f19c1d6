/*
 * HTML-escapes the text, turns newlines into <br> and marks it rich text, so Qt wraps it.
 */
#include "connection/PlainTextTip.h"

namespace PlainText {

QString wrapping_tool_tip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
}

}  // namespace PlainText
