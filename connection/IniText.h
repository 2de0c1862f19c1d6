// Reads INI-style configuration text as the controller's service writes it: sections with
// case-sensitive names, keys compared without case, and the values of a "DEFAULT" section
// inherited by every other section.
#pragma once

#include <QMap>
#include <QString>

#include <stdexcept>

class IniText final {
public:
    // Throws std::runtime_error when the text is no INI configuration.
    static IniText parse(const QString &text);

    bool has_section(const QString &section) const { return sections_.contains(section); }
    // The value of `key` in `section` (or in "DEFAULT"), or `fallback`.
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;

private:
    QMap<QString, QMap<QString, QString>> sections_;
};
