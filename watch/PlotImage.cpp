/*
 * Writes the widget's current look to `path` through a QSaveFile: vector SVG when the suffix is
 * "svg", in any letter case, otherwise a PNG of the grabbed pixels. It returns an empty string on
 * success, else a readable reason.
 */
#include "watch/PlotImage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>

namespace PlotImage {

QString save(QWidget &widget, const QString &path)
{
    // Written whole or not at all: an existing file stays as it was when writing fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // "Plot.SVG" gives SVG; "plot.png", "plot.jpg" or a name with no suffix all give PNG.
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(widget.size());
        svg.setViewBox(widget.rect());
        svg.setTitle(widget.windowTitle());
        QPainter painter;
        // Returning before commit() leaves any existing file at `path` unchanged.
        if (!painter.begin(&svg))
            return QCoreApplication::translate("PlotImage", "The SVG image could not be made.");
        widget.render(&painter);
        painter.end();
    } else if (!widget.grab().save(&file, "PNG")) {
        // The PNG encoder can fail while the file reports no error, so a fixed message covers that
        // case.
        return file.errorString().isEmpty() ? QCoreApplication::translate("PlotImage", "The PNG image could not be made.")
                                            : file.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

}  // namespace PlotImage
