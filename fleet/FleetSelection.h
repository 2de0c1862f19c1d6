// Which saved connections a command names: "NAME", "FOLDER/NAME" or "FOLDER/" (every connection
// of that folder; "/" alone: those without a folder). Names and folders compare exactly, as the
// connections menu shows them.
#pragma once

#include "connection/OrvoSettings.h"

#include <QList>
#include <QStringList>

#include <stdexcept>

// A pattern that matches no saved connection, or a name that several share.
class SelectionError : public std::runtime_error {
public:
    explicit SelectionError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

namespace FleetSelection {

// The records that `patterns` name, in store order, each once; every record for no pattern.
// Throws SelectionError naming the first pattern that matches nothing, or a bare name that
// several connections share (with the folders to tell them apart).
QList<OrvoSettings> select(const QStringList &patterns, const QList<OrvoSettings> &records);

// Exactly one record; throws SelectionError for a folder pattern or anything select() refuses.
OrvoSettings select_one(const QString &pattern, const QList<OrvoSettings> &records);

}  // namespace FleetSelection
