// A one-line label for texts that may not fit, such as the reasons of refused writes in a status
// bar: a text too wide is cut in the middle, so that its start and its end stay readable, and the
// whole text is in the tool tip. The text is plain, never markup.
#pragma once

#include <QLabel>

class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY(ElidedLabel)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void set_full_text(const QString &text);
    const QString &full_text() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString full_;
};
