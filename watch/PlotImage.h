// A picture of the trend plot for a report: PNG (pixels as on screen) or SVG (lines that stay
// sharp at any size), chosen by the file's suffix.
#pragma once

#include <QString>

class QWidget;

namespace PlotImage {

// Writes `widget` as it looks now; the reason when that failed, else empty.
QString save(QWidget &widget, const QString &path);

}  // namespace PlotImage
