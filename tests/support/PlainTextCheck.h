// Checks that text from outside shows as plain text wherever it reached a window. Tests feed
// MARKUP through a window (as an announcement, a name, a log line, an error text) and then look
// at every label, tool tip and item of the window: each that holds the probe must show it as it
// is. Rich text would show "bold" in bold and would try to load the image named in it.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace PlainTextCheck {

// Markup that a plain-text place shows as it is. No "/" in it, so that it can also be a file name,
// and no ".", so that it can also be the first label of a host name.
inline const QString MARKUP = QStringLiteral("<img src=pellicon-probe><b>bold<i> & more");

// What a tool tip or an auto-format label shows of `text`: Qt reads it as rich text when it
// looks like markup.
inline QString shown(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

struct Report {
    int places = 0;        // places that hold the probe
    QStringList as_markup; // those that would show it as markup
};

namespace detail {

inline QString where(const QObject &object, const QString &what)
{
    return QStringLiteral("%1 (%2): %3").arg(object.objectName(), QString::fromLatin1(object.metaObject()->className()), what);
}

inline void check(Report &report, const QString &text, const QString &probe, Qt::TextFormat format, const QString &place)
{
    if (!text.contains(probe) && !text.contains(probe.toHtmlEscaped()))
        return;
    ++report.places;
    if (!shown(text, format).contains(probe))
        report.as_markup << place;
}

inline void check_model(Report &report, const QAbstractItemModel &model, const QModelIndex &parent, const QString &probe,
                        const QString &view)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            check(report, index.data(Qt::ToolTipRole).toString(), probe, Qt::AutoText,
                  QStringLiteral("%1, tool tip of item %2,%3").arg(view).arg(row).arg(column));
            if (column == 0 && model.hasChildren(index))
                check_model(report, model, index, probe, view);
        }
    }
}

}  // namespace detail

// Every label, widget tool tip, action tool tip and item tool tip under `root` (itself included)
// that holds `probe`, and those of them that would show it as markup.
inline Report inspect(QWidget &root, const QString &probe = MARKUP)
{
    Report report;
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    for (QWidget *widget : std::as_const(widgets)) {
        detail::check(report, widget->toolTip(), probe, Qt::AutoText, detail::where(*widget, QStringLiteral("tool tip")));
        if (auto *label = qobject_cast<QLabel *>(widget))
            detail::check(report, label->text(), probe, label->textFormat(), detail::where(*label, QStringLiteral("text")));
        for (QAction *action : widget->actions())
            detail::check(report, action->toolTip(), probe, Qt::AutoText, detail::where(*action, QStringLiteral("tool tip")));
        // A header shows its view's model: its items are the view's.
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model() && !qobject_cast<QHeaderView *>(view))
            detail::check_model(report, *view->model(), QModelIndex(), probe, detail::where(*view, QString()));
    }
    return report;
}

}  // namespace PlainTextCheck
