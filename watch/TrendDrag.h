// What a dragged IO row carries to the trend window: its device position and name, as UTF-8
// text "position\nname" under a mime type of our own. A drop may come from any program, so
// reading it accepts only that exact form.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

class TrendDrag final {
public:
    static constexpr const char *MIME_TYPE = "application/x-pellicon-io";
    static constexpr int MAX_SIZE = 4096;

    static QByteArray encode(int position, const QString &name);
    // The position and name, or nothing for anything but what encode() makes.
    static std::optional<std::pair<int, QString>> decode(const QByteArray &data);
};
