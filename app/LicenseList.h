// The open-source components shipped with the program, read from the JSON list beside it,
// and the detail view of one component. Needs no widgets.
#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

// One component of the list; a field the file does not give stays empty.
struct LicenseEntry {
    QString name;
    QString version;
    QString license;
    QString author;
    QString url;
    QString description;
    QString license_text;
};

namespace license_list {

// The file cannot be read or does not hold a list of components; what() says why.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a JSON array of objects with the text fields "Name", "Version", "License", "Author",
// "URL", "Description" and "LicenseText". Throws LoadError.
QList<LicenseEntry> load(const QString &path);
QList<LicenseEntry> parse(const QByteArray &json);

// HTML for the detail view: name, description, version, author, URL, licence name and text.
// Every field is shown as plain text; only an http or https URL becomes a link.
QString detail_html(const LicenseEntry &entry);

}  // namespace license_list
