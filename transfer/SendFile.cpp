#include "transfer/SendFile.h"

#include "transfer/Gzip.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <functional>
#include <memory>
#include <new>

namespace SendFile {
namespace {

constexpr qint64 CHUNK = 1 << 20;

QString tr(const char *text) { return QCoreApplication::translate("SendFile", text); }

Error too_large(const QString &path, qint64 size, qint64 limit)
{
    return Error(tr("The file '%1' is %2 large; a transfer takes files of at most %3.")
                     .arg(path, size_text(size), size_text(limit)));
}

// Reads `path` in pieces and hands each to `take`. The file must give exactly the size it had
// when opened: a short read would send a truncated file, and a file still growing is not yet
// the one the user means to send.
void read_whole(const QString &path, qint64 limit, const std::function<void(qint64 size)> &start,
                const std::function<void(const char *, qint64)> &take)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(tr("Cannot read the file '%1': %2").arg(path, file.errorString()));
    if (file.isSequential())
        throw Error(tr("Cannot read the file '%1': it is no regular file.").arg(path));
    const qint64 size = file.size();
    if (size > limit)
        throw too_large(path, size, limit);
    start(size);
    QByteArray buffer(static_cast<int>(std::min(CHUNK, std::max<qint64>(size, 1))), Qt::Uninitialized);
    qint64 total = 0;
    while (total < size) {
        const qint64 got = file.read(buffer.data(), std::min<qint64>(buffer.size(), size - total));
        if (got < 0)
            throw Error(tr("Cannot read the file '%1': %2").arg(path, file.errorString()));
        if (got == 0)
            break;
        take(buffer.constData(), got);
        total += got;
    }
    char extra = 0;
    if (total != size || file.read(&extra, 1) != 0)
        throw Error(tr("The file '%1' changed while it was read; it was not sent.").arg(path));
}

// Runs `work` on `path`; running out of memory on the way becomes an Error that names the file.
template <typename Work>
QByteArray guarded(const QString &path, Work work)
{
    try {
        return work();
    } catch (const Error &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw Error(tr("Not enough memory to send the file '%1'.").arg(path));
    } catch (const std::exception &e) {
        throw Error(tr("Cannot read the file '%1': %2").arg(path, QString::fromLocal8Bit(e.what())));
    }
}

}  // namespace

QString size_text(qint64 bytes)
{
    // Whole units without decimals ("256 MiB"), others with one ("4.5 GiB").
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return QLocale().formattedDataSize(bytes);
    double value = static_cast<double>(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const bool whole = value == std::floor(value);
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', whole ? 0 : 1), QLatin1String(units[unit]));
}

void check_size(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() > limit)
        throw too_large(path, info.size(), limit);
}

QByteArray gzip(const QString &path, qint64 limit)
{
    return guarded(path, [&] {
        std::unique_ptr<Gzip::Deflater> deflater;
        read_whole(
            path, limit, [&](qint64 size) { deflater = std::make_unique<Gzip::Deflater>(size); },
            [&](const char *data, qint64 size) { deflater->append(data, size); });
        return deflater->finish();
    });
}

QByteArray read(const QString &path, qint64 limit)
{
    return guarded(path, [&] {
        QByteArray data;
        read_whole(
            path, limit, [&](qint64 size) { data.reserve(static_cast<int>(size)); },
            [&](const char *piece, qint64 size) { data.append(piece, static_cast<int>(size)); });
        return data;
    });
}

}  // namespace SendFile
