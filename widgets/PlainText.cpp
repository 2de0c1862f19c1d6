#include "widgets/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace PlainText {

QString tool_tip(const QString &text)
{
    // Plain tool tips stay as they are, so that they read back unchanged.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void set_label(QLabel &label, const QString &text)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

}  // namespace PlainText
