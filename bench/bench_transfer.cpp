// Transfer costs, each figure paired with its baseline in random order (see paired.h):
// - the scan of a local tree of 10,001 files for the file manager, beside a bare
//   std::filesystem::recursive_directory_iterator walk of the same tree;
// - unpacking a 50 MB gzip-compressed TAR of 2,000 files and gzip-compressing every file (as a
//   program upload does), beside bsdtar -x plus gzip -1 of the same files as processes (skipped
//   without bsdtar: apt-get install libarchive-tools);
// - uploading one 200 MB file of random bytes through the file manager's upload job to the
//   emulator, beside gzip -1 of the same file plus the bare plcupload call of its compressed
//   bytes; with the job's peak resident memory against the base64 size of what it sends;
// - uploading 200 small files to the controller emulator through the upload job: files per
//   second, and the share of the wall time that this process spent on the CPU (our code, libcurl
//   and the codec) rather than waiting for the emulator; beside the same 200 plcupload calls
//   of ready-compressed bytes on one bare proxy.
#include "connection/ConnectionManager.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "ProgramFiles.h"
#include "paired.h"
#include "support/Emulator.h"
#include "transfer/ArchiveExtract.h"
#include "transfer/Gzip.h"
#include "transfer/LocalScan.h"
#include "transfer/SendFile.h"
#include "transfer/UploadFiles.h"
#include "transfer/UploadRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <random>

namespace {

Emulator *g_emulator = nullptr;
QTemporaryDir *g_dir = nullptr;

QString tree_10001()
{
    const QString root = g_dir->filePath(QStringLiteral("tree"));
    if (!QDir(root).exists()) {
        for (int i = 0; i < 10001; ++i)
            write_file(QStringLiteral("%1/d%2/s%3/f%4.py").arg(root).arg(i % 10).arg(i % 7).arg(i), {});
    }
    return root;
}

void BM_ScanTree_vs_RecursiveIterator(benchmark::State &state)
{
    const QString root = tree_10001();
    const std::filesystem::path base(QFile::encodeName(root).toStdString());
    int listed = 0;
    long walked = 0;
    paired::run(
        state, [&] { listed = LocalScan::scan(root).file_count; },
        [&] {
            walked = 0;
            for (const auto &entry : std::filesystem::recursive_directory_iterator(base))
                walked += entry.is_regular_file();
        });
    if (listed != 10001 || walked != 10001)
        state.SkipWithError("the tree is not 10,001 files");
}

QString archive_50mb()
{
    const QString archive = g_dir->filePath(QStringLiteral("program.tgz"));
    if (QFile::exists(archive))
        return archive;
    std::mt19937 random(7);
    const QString src = g_dir->filePath(QStringLiteral("src"));
    for (int i = 0; i < 2000; ++i)
        write_file(QStringLiteral("%1/prog/m%2/f%3.py").arg(src).arg(i % 20).arg(i), program_text(random, 25 * 1024));
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), src, QStringLiteral("prog")});
    if (!tar.waitForFinished(300000) || tar.exitCode() != 0)
        qFatal("tar failed");
    return archive;
}

// Unpacks and compresses as a program upload does, without sending.
void BM_ExtractGzip_vs_BsdtarGzip(benchmark::State &state)
{
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        state.SkipWithError("bsdtar is missing (apt-get install libarchive-tools)");
        return;
    }
    const QString archive = archive_50mb();
    qint64 compressed = 0;
    paired::run(
        state,
        [&] {
            QTemporaryDir out;
            if (!ArchiveExtract::extract(archive, ArchiveExtract::Format::Tar, out.path()).ok)
                qFatal("extract failed");
            compressed = 0;
            for (const QString &name : list_files(out.path()))
                compressed += SendFile::gzip(QDir(out.path()).filePath(name)).size();
        },
        [&] {
            QTemporaryDir out;
            QProcess sh;
            sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" -xf \"$1\" -C \"$2\" && gzip -1 -r \"$2\""),
                                                 bsdtar, archive, out.path()});
            if (!sh.waitForFinished(300000) || sh.exitCode() != 0)
                qFatal("bsdtar or gzip failed");
        });
    state.counters["archive_MB"] = static_cast<double>(QFileInfo(archive).size()) / 1e6;
    state.counters["gzip_MB"] = static_cast<double>(compressed) / 1e6;
}

double process_cpu_us()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_Upload200_vs_BareCalls(benchmark::State &state)
{
    const QString root = g_dir->filePath(QStringLiteral("small"));
    QStringList files;
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        files << QStringLiteral("%1/lib%2/f%3.py").arg(root).arg(i % 5).arg(i);
        if (!QFile::exists(files.last()))
            write_file(files.last(), program_text(random, 2000));
    }
    QList<QPair<QString, QByteArray>> ready;
    for (const QString &file : files) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        ready.append({UploadFiles::remote_name(file, root), Gzip::compress(f.readAll())});
    }
    ConnectionManager manager;
    set_cm(&manager);
    if (!manager.kelmond_connect(g_emulator->tcp_record())) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    auto proxy = manager.get_cli();
    std::vector<double> shares;
    paired::run(
        state,
        [&] {
            const double cpu0 = process_cpu_us(), wall0 = paired::wall_ns();
            UploadFiles job(files, root);
            job.start();
            job.wait();
            if (job.ec() != UploadFiles::DONE)
                qFatal("upload failed");
            shares.push_back((process_cpu_us() - cpu0) / ((paired::wall_ns() - wall0) / 1e3));
        },
        [&] {
            for (const auto &[name, data] : ready)
                proxy->call(QStringLiteral("plcupload"), {data, name});
        });
    state.counters["files_per_s"] = state.counters["fig_us"] > 0 ? 200.0 / (state.counters["fig_us"] / 1e6) : 0;
    state.counters["own_cpu_share"] = paired::median(shares);
    manager.kelmond_disconnect();
    set_cm(nullptr);
}

// Kilobytes of a line ("VmHWM:", "VmRSS:") of /proc/self/status.
double status_kb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// The peak resident size counts from here on (Linux 4.0 and later).
void reset_peak_rss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_Upload200MB_vs_GzipAndBareCall(benchmark::State &state)
{
    const QString root = g_dir->filePath(QStringLiteral("big"));
    const QString file = root + QStringLiteral("/random.bin");
    const QString gz = g_dir->filePath(QStringLiteral("random.bin.gz"));
    if (!QFile::exists(file)) {
        QDir().mkpath(root);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        std::mt19937_64 random(5);
        std::vector<quint64> block(1 << 17);
        for (int i = 0; i < 200; ++i) {  // 200 blocks of 1 MB
            for (auto &word : block)
                word = random();
            f.write(reinterpret_cast<const char *>(block.data()), 1000000);
        }
    }
    ConnectionManager manager;
    set_cm(&manager);
    if (!manager.kelmond_connect(g_emulator->tcp_record())) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    auto proxy = manager.get_cli();
    std::vector<double> peaks, growths;
    double sent_base64 = 0;
    paired::run(
        state,
        [&] {
            const double before = status_kb("VmRSS:");
            reset_peak_rss();
            UploadFiles job({file}, root);
            job.start();
            job.wait();
            if (job.ec() != UploadFiles::DONE)
                qFatal("upload failed: %s", qPrintable(job.read_error()));
            const double peak = status_kb("VmHWM:");
            peaks.push_back(peak);
            growths.push_back(peak - before);
        },
        [&] {
            QProcess gzip;
            gzip.setStandardOutputFile(gz);
            gzip.start(QStringLiteral("gzip"), {QStringLiteral("-1"), QStringLiteral("-c"), file});
            if (!gzip.waitForFinished(300000) || gzip.exitCode() != 0)
                qFatal("gzip failed");
            QFile f(gz);
            f.open(QIODevice::ReadOnly);
            const QByteArray data = f.readAll();
            sent_base64 = static_cast<double>((data.size() + 2) / 3 * 4);
            try {
                if (!proxy->call(QStringLiteral("plcupload"), {data, QStringLiteral("random.bin")}).toBool())
                    qFatal("bare plcupload refused");
            } catch (const RemoteError &e) {
                qFatal("bare plcupload failed: %s", qPrintable(e.text()));
            }
        });
    state.counters["base64_MB"] = sent_base64 / 1e6;
    state.counters["peak_rss_MB"] = paired::median(peaks) / 1e3 * 1.024;
    state.counters["peak_growth_MB"] = paired::median(growths) / 1e3 * 1.024;
    state.counters["peak_per_base64"] = sent_base64 > 0 ? paired::median(peaks) * 1024 / sent_base64 : 0;
    manager.kelmond_disconnect();
    set_cm(nullptr);
}

}  // namespace

BENCHMARK(BM_Upload200MB_vs_GzipAndBareCall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanTree_vs_RecursiveIterator)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ExtractGzip_vs_BsdtarGzip)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Upload200_vs_BareCalls)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    Emulator emulator;
    if (!emulator.start())
        return 1;
    g_emulator = &emulator;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
