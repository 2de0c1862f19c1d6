/*
 * Keeps a read-only line edit's text cut in the middle to the field's width, with the whole text
 * in the tool tip. The full text lives here; the line edit only shows the cut copy. An event
 * filter redoes the cut whenever the field's size or font changes.
 */
#include "widgets/ElidedField.h"

#include "widgets/PlainText.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

// Parented to the field, so it is deleted with it.
ElidedField::ElidedField(QLineEdit *field) : QObject(field), field_(field)
{
    field_->installEventFilter(this);
}

void ElidedField::set_text(const QString &text)
{
    full_ = text;
    field_->setToolTip(PlainText::tool_tip(text));
    elide();
}

bool ElidedField::eventFilter(QObject *watched, QEvent *event)
{
    // Only a resize or a font change alters the room, so only these redo the cut.
    if (watched == field_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        elide();
    return QObject::eventFilter(watched, event);
}

void ElidedField::elide()
{
    // The room for text: the frame's contents less the line edit's own margins (2 px a side).
    QStyleOptionFrame option;
    option.initFrom(field_);
    option.lineWidth = field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field_);
    const QRect text_rect = field_->style()->subElementRect(QStyle::SE_LineEditContents, &option, field_);
    const QMargins margins = field_->textMargins();
    // For example, a contents rect 120 px wide with no text margins leaves 116 px.
    const int room = text_rect.width() - margins.left() - margins.right() - 4;
    // A field narrower than its margins gives a negative room, clamped to 0.
    field_->setText(field_->fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(room, 0)));
    // Puts the cursor at the start, so the start of the cut text is in view.
    field_->setCursorPosition(0);
}
