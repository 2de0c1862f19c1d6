// Keeps a text in a read-only line edit readable when it does not fit: it is cut in the middle,
// so that a name's start and a path's file name stay in view, and the whole text is in the tool
// tip. The line edit keeps its own type and look; this object only watches its width.
#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

class ElidedField final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ElidedField)

public:
    // Owned by `field`.
    explicit ElidedField(QLineEdit *field);

    void set_text(const QString &text);
    const QString &text() const { return full_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void elide();

    QLineEdit *field_;
    QString full_;
};
