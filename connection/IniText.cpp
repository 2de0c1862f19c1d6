/*
 * Parses configuration text with the inih library into a map from section to keys and values.
 * Lookups fall back from the section to "DEFAULT" and then to the caller's fallback.
 */
#include "connection/IniText.h"

#include <ini.h>

namespace {
const QString DEFAULT_SECTION = QStringLiteral("DEFAULT");
}

IniText IniText::parse(const QString &text)
{
    IniText ini;
    const QByteArray bytes = text.toUtf8();
    auto handler = [](void *user, const char *section, const char *name, const char *value) -> int {
        auto *sections = static_cast<QMap<QString, QMap<QString, QString>> *>(user);
        // Indexing creates the section even for a call without a name, so has_section also sees
        // sections that hold no keys.
        auto &entries = (*sections)[QString::fromUtf8(section)];
        if (name)
            entries.insert(QString::fromUtf8(name).toLower(), QString::fromUtf8(value));
        return 1;
    };
    // A nonzero result stops parsing and is reported as the failing line.
    const int error_line = ini_parse_string(bytes.constData(), handler, &ini.sections_);
    if (error_line != 0)
        throw std::runtime_error("Configuration text is not valid INI (line " + std::to_string(error_line) + ")");
    // Keys before the first section header have no section; a configuration needs headers.
    if (ini.sections_.contains(QString()))
        throw std::runtime_error("File contains no section headers.");
    return ini;
}

QString IniText::value(const QString &section, const QString &key, const QString &fallback) const
{
    const QString lower = key.toLower();
    // A missing section gives an empty map, so its keys still come from "DEFAULT": value("x",
    // "Port") looks for "port" in "x", then in "DEFAULT", then returns the fallback.
    const auto entries = sections_.value(section);
    if (entries.contains(lower))
        return entries.value(lower);
    return sections_.value(DEFAULT_SECTION).value(lower, fallback);
}
