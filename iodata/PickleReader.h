// Reads the plain-value subset of the pickle serialisation format, protocol versions 0 to 5.
//
// Builds only plain values (see PickleValue). Anything else - references to classes or
// functions, object construction, persistent ids, extension codes, sets, out-of-band buffers -
// and every malformed input is refused with a PickleError; nothing in the input can make the
// reader read outside it, allocate more than the input announces and holds, or recurse deeply.
#pragma once

#include "connection/PickleValue.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

class PickleError : public std::runtime_error {
public:
    explicit PickleError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

class PickleReader final {
public:
    struct Limits {
        int max_depth = PickleValue::MAX_DEPTH;  // nesting of containers
        qint64 max_tree_size = 4000000;  // values in the tree, shared ones counted each time
    };

    // Decodes one pickle; bytes after its STOP are ignored, as Python does. Throws PickleError.
    static PickleValue read(const QByteArray &data);
    static PickleValue read(const QByteArray &data, const Limits &limits);

private:
    class Impl;
};
