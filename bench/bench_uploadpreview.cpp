// The safety net before an upload, each figure paired with its baseline in random order (see
// paired.h), on two program trees of 2,000 files (50 MB) of which 20 differ by one byte:
// - comparing the trees (walk, sizes, bytes) beside `diff -rq` of the same trees;
// - the whole step against the controller emulator (download the controller's program as
//   ZIP, keep and unpack it, compare it with the upload) beside the bare plcdownload call,
//   `bsdtar -x` of its bytes and `diff -rq` (skipped without bsdtar: apt-get install
//   libarchive-tools).
#include "connection/ConnectionManager.h"
#include "connection/ServerProxy.h"
#include "ProgramFiles.h"
#include "paired.h"
#include "support/Emulator.h"
#include "transfer/TreeCompare.h"
#include "transfer/UploadPreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

Emulator *g_emulator = nullptr;
QTemporaryDir *g_dir = nullptr;

constexpr int FILES = 2000;
constexpr int FILE_BYTES = 25 * 1024;  // 2,000 of them: 50 MB
constexpr int CHANGED = 20;

// The same program twice: `before` (also the controller's program folder when given) and
// `after`, where every hundredth file has one byte changed in its middle, so that sizes agree
// and both tools must read the bytes.
void make_trees(const QString &before, const QString &after, const QString &controller = {})
{
    std::mt19937 random(7);
    for (int i = 0; i < FILES; ++i) {
        const QString name = QStringLiteral("m%1/f%2.py").arg(i % 20).arg(i);
        QByteArray data = program_text(random, FILE_BYTES);
        write_file(before + QLatin1Char('/') + name, data);
        if (!controller.isEmpty())
            write_file(controller + QLatin1Char('/') + name, data);
        if (i % (FILES / CHANGED) == 0)
            data[FILE_BYTES / 2] = data[FILE_BYTES / 2] == 'x' ? 'y' : 'x';
        write_file(after + QLatin1Char('/') + name, data);
    }
}

// diff -rq of two folders: exit 1 when they differ, as they do here.
void diff_rq(const QString &a, const QString &b)
{
    QProcess diff;
    diff.setStandardOutputFile(QProcess::nullDevice());
    diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), a, b});
    if (!diff.waitForFinished(300000) || diff.exitStatus() != QProcess::NormalExit || diff.exitCode() != 1)
        qFatal("diff -rq failed");
}

void BM_CompareTrees_vs_DiffRq(benchmark::State &state)
{
    const QString before = g_dir->filePath(QStringLiteral("cmp/before"));
    const QString after = g_dir->filePath(QStringLiteral("cmp/after"));
    if (!QDir(before).exists())
        make_trees(before, after);
    int changed = 0;
    paired::run(
        state,
        [&] {
            const TreeCompare::Result result =
                TreeCompare::compare(TreeCompare::Tree::of_folder(before), TreeCompare::Tree::of_folder(after));
            changed = result.count(TreeCompare::Change::Changed);
        },
        [&] { diff_rq(before, after); });
    if (changed != CHANGED)
        state.SkipWithError("the trees do not differ in 20 files");
}

void BM_PreUpload_vs_DownloadBsdtarDiff(benchmark::State &state)
{
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        state.SkipWithError("bsdtar is missing (apt-get install libarchive-tools)");
        return;
    }
    const QString before = g_dir->filePath(QStringLiteral("pre/before"));
    const QString after = g_dir->filePath(QStringLiteral("pre/after"));
    if (!QDir(before).exists())
        make_trees(before, after, g_emulator->state_dir() + QStringLiteral("/program"));

    ConnectionManager manager;
    set_cm(&manager);
    // The emulator packs 50 MB in Python before the first byte goes out: on a busy machine
    // that outlasts the default timeout.
    OrvoSettings record = g_emulator->tcp_record();
    record.timeout = 120;
    if (!manager.kelmond_connect(record)) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    auto proxy = manager.get_cli();
    UploadPreview::Plan plan;
    plan.upload = TreeCompare::Tree::of_folder(after);
    int changed = 0;
    double zip_bytes = 0;
    paired::run(
        state,
        [&] {
            QTemporaryDir version;
            const UploadPreview::Preview preview = UploadPreview::prepare(
                [&](const QString &method, const QVariantList &args) { return manager.call_remote_function(method, args); },
                plan, version.path());
            if (!preview.downloaded)
                qFatal("pre-upload step failed: %s", qPrintable(preview.problem));
            changed = preview.files.count(TreeCompare::Change::Changed);
        },
        [&] {
            QTemporaryDir version;
            QByteArray zip;
            try {
                zip = proxy->call(QStringLiteral("plcdownload"), {QStringLiteral("zip"), false}).toByteArray();
            } catch (const std::exception &e) {
                qFatal("bare plcdownload failed: %s", e.what());
            }
            zip_bytes = zip.size();
            const QString archive = version.filePath(QStringLiteral("program.zip"));
            write_file(archive, zip);
            const QString files = version.filePath(QStringLiteral("files"));
            QDir().mkpath(files);
            QProcess tar;
            tar.start(bsdtar, {QStringLiteral("-xf"), archive, QStringLiteral("-C"), files});
            if (!tar.waitForFinished(300000) || tar.exitCode() != 0)
                qFatal("bsdtar failed");
            diff_rq(files, after);
        });
    state.counters["zip_MB"] = zip_bytes / 1e6;
    if (changed != CHANGED)
        state.SkipWithError("the trees do not differ in 20 files");
    manager.kelmond_disconnect();
    set_cm(nullptr);
}

}  // namespace

BENCHMARK(BM_CompareTrees_vs_DiffRq)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreUpload_vs_DownloadBsdtarDiff)->Unit(benchmark::kMillisecond)->Iterations(6);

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
