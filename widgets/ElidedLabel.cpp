/*
 * A label that holds its full text apart from what it shows, and on each resize cuts that text in
 * the middle to the current width. Its size hints ask for the full width but accept three
 * ellipses, so a layout can shrink it.
 */
#include "widgets/ElidedLabel.h"

#include "widgets/PlainText.h"

#include <QResizeEvent>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // An ignored horizontal policy keeps a long text from widening the layout around the label.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString &text)
{
    // An unchanged text skips the tool tip rebuild and the relayout.
    if (text == full_)
        return;
    full_ = text;
    setToolTip(PlainText::wrapping_tool_tip(text));
    elide();
    // sizeHint depends on the full text, so the layout must ask for it again.
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(full_) + 2 * margin() + 4, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    // The base class runs first, so contentsRect already has the new size.
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // A line break would make a two-line status bar: the lines are joined for the label alone.
    QString line = full_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(fontMetrics().elidedText(line, Qt::ElideMiddle, contentsRect().width()));
}
