// Files of the simulator's tests: small Lumexa configurations, process images, and a way to
// meet real file permissions although the tests may run as root.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace simfiles {

// One IO entry of a Lumexa file: name, default, bit length, byte address, export, index, label,
// bit number ("" for byte IOs).
inline QJsonArray io(const QString &name, int bits, int byte, int bit = -1, const QJsonValue &def = 0)
{
    return {name, def, bits, QString::number(byte), 0, QStringLiteral("%1").arg(byte, 4, 10, QLatin1Char('0')),
            QStringLiteral("label ") + name, bit < 0 ? QString() : QString::number(bit)};
}

inline QJsonObject ios(const QList<QJsonArray> &entries)
{
    QJsonObject object;
    for (int i = 0; i < entries.size(); ++i)
        object.insert(QString::number(i), entries[i]);
    return object;
}

inline QJsonObject device(const QString &name, int product, int position, int offset, const QJsonObject &inp,
                          const QJsonObject &out, const QString &type = QStringLiteral("LEFT_RIGHT"))
{
    return {{"name", name},    {"type", type},   {"productType", QString::number(product)},
            {"position", position}, {"offset", offset}, {"inp", inp},
            {"out", out},      {"mem", QJsonObject()}};
}

inline QByteArray lumexa(const QJsonArray &devices)
{
    const QJsonObject doc{{"App", QJsonObject{{"name", "Lumexa"}}},
                          {"Summary", QJsonObject{{"inpTotal", 0}, {"outTotal", 0}}},
                          {"Devices", devices}};
    return QJsonDocument(doc).toJson();
}

inline bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, the process acts as the unprivileged user "nobody" when it runs as root, so
// that file permissions apply to it as they do to every user. Its saved user id stays root, so
// the end gives root back.
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser()
    {
        if (::geteuid() == 0)
            switched_ = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    }
    ~AsUnprivilegedUser()
    {
        if (switched_) {
            [[maybe_unused]] const int uid = ::setresuid(0, 0, 0);
            [[maybe_unused]] const int gid = ::setresgid(0, 0, 0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser &) = delete;
    AsUnprivilegedUser &operator=(const AsUnprivilegedUser &) = delete;

private:
    bool switched_ = false;
};

}  // namespace simfiles
