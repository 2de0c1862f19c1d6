/*
 * Reads a JSON array of component objects into LicenseEntry records and renders one entry as HTML.
 * load() reads the file and hands it to parse(), which throws LoadError for a read failure,
 * invalid JSON, a top level that is not an array, or any element that is not an object; a missing
 * or non-text field just comes out empty. detail_html() escapes every field, links the URL only
 * when it is an http or https address with a host, and keeps the licence text's spacing and line
 * breaks.
 */
#include "app/LicenseList.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace license_list {
namespace {

// Text of one field; numbers (a version written as 55) are shown as they stand.
QString field(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return {};
}

// Licence texts are laid out with spaces (centred titles, indented clauses): keep them,
// and turn every line end into a line break.
QString preformatted(const QString &text)
{
    QString html = text.toHtmlEscaped();
    // Windows and old Mac line ends are folded to "\n" first, so "a\r\nb" gives one break, not
    // two.
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return html;
}

QString link(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Anything but a valid http or https address with a host, such as a bare host name or an ftp
    // address, is shown as escaped text without a link.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return address.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QString::fromLatin1(url.toEncoded()).toHtmlEscaped(), address.toHtmlEscaped());
}

}  // namespace

QList<LicenseEntry> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LoadError(file.errorString().toStdString());
    return parse(file.readAll());
}

QList<LicenseEntry> parse(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw LoadError(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset).toStdString());
    if (!document.isArray())
        throw LoadError("the file does not hold a list of components");

    QList<LicenseEntry> entries;
    const QJsonArray array = document.array();
    for (int i = 0; i < array.size(); ++i) {
        // One malformed element rejects the whole list, naming its index counted from 0.
        if (!array.at(i).isObject())
            throw LoadError(QStringLiteral("entry %1 is not an object").arg(i).toStdString());
        const QJsonObject o = array.at(i).toObject();
        entries.append({field(o, "Name"), field(o, "Version"), field(o, "License"), field(o, "Author"),
                        field(o, "URL"), field(o, "Description"), field(o, "LicenseText")});
    }
    return entries;
}

QString detail_html(const LicenseEntry &entry)
{
    // QT_TRANSLATE_NOOP only marks the labels for extraction; the label lambda translates them at
    // run time and escapes the result.
    const auto label = [](const char *text) { return QCoreApplication::translate("OssLicenses", text).toHtmlEscaped(); };
    const QString version = label(QT_TRANSLATE_NOOP("OssLicenses", "Version: "));
    const QString author = label(QT_TRANSLATE_NOOP("OssLicenses", "Author: "));
    const QString url = label(QT_TRANSLATE_NOOP("OssLicenses", "URL: "));
    const QString license = label(QT_TRANSLATE_NOOP("OssLicenses", "License: "));

    QString html;
    html += QStringLiteral("<h2>%1</h2>").arg(entry.name.toHtmlEscaped());
    html += QStringLiteral("<p>%1</p>").arg(entry.description.toHtmlEscaped());
    html += QStringLiteral("<ul><li>%1%2</li><li>%3%4</li><li>%5%6</li></ul>")
                .arg(version, entry.version.toHtmlEscaped(), author, entry.author.toHtmlEscaped(), url, link(entry.url));
    html += QStringLiteral("<h3>%1%2</h3>").arg(license, entry.license.toHtmlEscaped());
    html += QStringLiteral("<p style=\"white-space:pre\"><code style=\"font-family:monospace\">%1</code></p>").arg(preformatted(entry.license_text));
    return html;
}

}  // namespace license_list
