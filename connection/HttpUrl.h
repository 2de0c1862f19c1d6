// The one way to make an HTTP URL from a controller's address, which may come from the network
// (an announcement) or from a saved connection: any text.
#pragma once

#include <QString>
#include <QUrl>

// "http://host[:port]/path" with `host` as the URL's host and nothing else; an empty URL when
// `host` is no plain DNS name, IPv4 address or IPv6 address (a text with "/", "@", "?", ":" or
// blanks could otherwise turn into another path, user, query or port). `port` -1 leaves it out.
QUrl http_url(const QString &host, int port = -1, const QString &path = QStringLiteral("/"));
