/*
 * Checks the step before an upload against a real emulator process. Each test starts the emulator
 * at an access level, connects a ConnectionManager to it, and seeds the emulator's program files
 * or download through `control`. `prepare` then runs `UploadPreview::prepare` with a callback that
 * sends each remote call through that manager. The test checks the resulting Preview's change
 * counts, start-program states and problem texts. `cleanup` tears the connection down after every
 * test, so each test opens its own connection and starts from an empty emulator.
 */
#include "Archives.h"
#include "connection/ConnectionManager.h"
#include "support/Emulator.h"
#include "transfer/DownloadedProgram.h"
#include "transfer/UploadPreview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using TreeCompare::Change;
using UploadPreview::StartProgram;

// The step before an upload against the controller emulator: its program downloaded and
// unpacked beside the files to send, and what a refused, damaged, oversized or hostile
// download leaves of the safety net.
class TestUploadPreview : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created by `connect` and destroyed by `disconnect`, with the manager going before the
    // emulator. `cleanup` takes a non-null `manager_` as the sign that there is something to tear
    // down.
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    // Filled once in `initTestCase` and read again on every `prepare`. A test that changes these
    // files would change what every later test uploads.
    QString upload_;  // the files to send
    // Numbers the version folders, so each `prepare` call writes into a folder of its own: the
    // first call uses version-1/v, the second version-2/v.
    int serial_ = 0;

    // Fails before any manager exists if the emulator process does not start. In that case
    // `cleanup` finds `manager_` null and skips `disconnect`.
    bool connect(int level)
    {
        emulator_ = std::make_unique<Emulator>();
        if (!emulator_->start({QStringLiteral("--xmlmodus"), QString::number(level)}))
            return false;
        manager_ = std::make_unique<ConnectionManager>();
        // Receives the live manager here and nullptr in `disconnect`, before the manager it
        // pointed to is destroyed.
        set_cm(manager_.get());
        return manager_->kelmond_connect(emulator_->tcp_record());
    }

    void disconnect()
    {
        manager_->kelmond_disconnect();
        set_cm(nullptr);
        manager_.reset();
        emulator_.reset();
    }

    UploadPreview::Preview prepare(UploadPreview::Plan plan, QString *folder = nullptr,
                                   const ArchiveExtract::Limits &limits = {})
    {
        // The extra "v" level leaves the surrounding version-N folder empty.
        // `hostile_download_stays_in_its_folder` relies on that to see whether anything escaped
        // "v".
        const QString version = dir_.filePath(QStringLiteral("version-%1/v").arg(++serial_));
        QDir().mkpath(version);
        if (folder)
            *folder = version;
        // Overwrites whatever `upload` the caller set, so callers can pass an empty Plan.
        plan.upload = TreeCompare::Tree::of_folder(upload_);
        // The lambda reads `manager_` when it is called, not when it is built, so `prepare` only
        // works between `connect` and `disconnect`.
        return UploadPreview::prepare(
            [this](const QString &method, const QVariantList &args) { return manager_->call_remote_function(method, args); },
            plan, version, limits);
    }

private slots:
    void initTestCase()
    {
        // Points the XDG configuration directory into the temporary folder, so configuration read
        // or written under that path stays inside the test's own directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
        upload_ = dir_.filePath(QStringLiteral("upload"));
        // The three upload files: main.py will differ from the controller's copy, lib/same.py will
        // match it, and fresh.py exists only in the upload.
        QVERIFY(write_file(upload_ + "/main.py", "print('new')\n"));
        QVERIFY(write_file(upload_ + "/lib/same.py", "same\n"));
        QVERIFY(write_file(upload_ + "/fresh.py", "fresh\n"));
    }

    void cleanup()
    {
        if (manager_)
            disconnect();
    }

    void files_and_start_program()
    {
        QVERIFY(connect(3));
        // With the upload above, this gives one Changed (main.py), one Unchanged (lib/same.py),
        // one Added (fresh.py) and one Kept ("old ü.py"). The non-ASCII name also checks that
        // names survive the download and unpacking.
        emulator_->control("put_program_file", {"main.py", QByteArray("print('old')\n")});
        emulator_->control("put_program_file", {"lib/same.py", QByteArray("same\n")});
        emulator_->control("put_program_file", {"old ü.py", QByteArray("old\n")});

        UploadPreview::Plan plan;
        plan.start_program = "main.py";
        QString folder;
        UploadPreview::Preview preview = prepare(plan, &folder);
        QVERIFY2(preview.downloaded, qPrintable(preview.problem));
        QCOMPARE(preview.files.count(Change::Changed), 1);
        QCOMPARE(preview.files.count(Change::Unchanged), 1);
        QCOMPARE(preview.files.count(Change::Added), 1);
        QCOMPARE(preview.files.count(Change::Kept), 1);
        QCOMPARE(preview.start_before, StartProgram::Unchanged);
        QCOMPARE(preview.start_after, StartProgram::Replaced);
        QVERIFY(!preview.nothing_changes());
        // The version kept is the download as it came, and its files.
        QCOMPARE(read_file(folder + "/files/old ü.py"), QByteArray("old\n"));
        QVERIFY(QFileInfo(folder + "/program.zip").size() > 0);

        // With `remove_others` set, the controller-only file moves from Kept to Removed. Naming
        // that same file as start program then yields Missing.
        plan.remove_others = true;
        plan.start_program = "old ü.py";
        preview = prepare(plan);
        QCOMPARE(preview.files.count(Change::Removed), 1);
        QCOMPARE(preview.start_after, StartProgram::Missing);
    }

    void nothing_to_upload()
    {
        QVERIFY(connect(3));
        const QDir upload(upload_);
        // Copies each upload file to the controller byte for byte, so no file differs. The empty
        // plan names no start program, which gives None.
        for (const QString &name : TreeCompare::Tree::of_folder(upload_).files)
            emulator_->control("put_program_file", {name, read_file(upload.filePath(name))});
        const UploadPreview::Preview preview = prepare({});
        QVERIFY(preview.downloaded);
        QVERIFY(preview.nothing_changes());
        QCOMPARE(preview.start_after, StartProgram::None);
    }

    void no_safety_net_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("may_download");
        // A name starting "raw:" is served as its remaining text; an empty value serves nothing,
        // leaving the emulator's own behaviour.
        QTest::addColumn<QString>("served");  // an archive from make_archives.py, or raw text
        QTest::addColumn<qint64>("max_bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("access level too low") << 3 << false << "" << qint64(1) << "access level";
        // Level 1 lets the preview ask, but the emulator's service refuses the download.
        QTest::newRow("refused by the service") << 1 << true << "" << qint64(1) << "Cannot load PLC program";
        QTest::newRow("damaged") << 3 << true << "lying_zip" << qint64(1) << "cannot be unpacked";
        QTest::newRow("no archive") << 3 << true << "raw:PK\x03\x04 cut short" << qint64(1) << "no ZIP";
        QTest::newRow("unpacks too large") << 3 << true << "bomb_zip" << qint64(1) << "MiB";
    }

    void no_safety_net()
    {
        QFETCH(int, level);
        QFETCH(bool, may_download);
        QFETCH(QString, served);
        QFETCH(qint64, max_bytes);
        QFETCH(QString, problem);
        QVERIFY(connect(level));
        if (served.startsWith("raw:")) {
            emulator_->control("serve_download", {served.mid(4).toLatin1()});
        } else if (!served.isEmpty()) {
            const QString archive = dir_.filePath(served);
            QVERIFY(make_archive(served, archive));
            emulator_->control("serve_download", {read_file(archive)});
        }
        ArchiveExtract::Limits limits;
        // Shifts the column value into bytes: 1 << 20 is 1048576, a 1 MiB bound, which the
        // "unpacks too large" row expects to see named as "MiB".
        limits.max_total_bytes = max_bytes << 20;
        UploadPreview::Plan plan;
        plan.may_download = may_download;
        QString folder;
        const UploadPreview::Preview preview = prepare(plan, &folder, limits);
        QVERIFY(!preview.downloaded);
        QVERIFY2(preview.problem.contains(problem), qPrintable(preview.problem));
        // Holds even when the upload matches the controller, since a failed download leaves
        // nothing to compare against.
        QVERIFY(!preview.nothing_changes());  // without a download nothing is known to be the same
    }

    void hostile_download_stays_in_its_folder()
    {
        QVERIFY(connect(3));
        const QString archive = dir_.filePath("evil_zip");
        QVERIFY(make_archive("evil_zip", archive));
        emulator_->control("serve_download", {read_file(archive)});
        QString folder;
        const UploadPreview::Preview preview = prepare({}, &folder);
        QVERIFY(preview.downloaded);
        // The fixture's archive yields three entries that the extraction refuses, while the
        // download as a whole still counts as done.
        QCOMPARE(preview.skipped.size(), 3);
        // Lists the version-N folder around "v" and drops every path that is "v" or lies under it.
        // Any path left over is a file the archive wrote outside its folder.
        QCOMPARE(tree_of(QFileInfo(folder).path()).filter(QRegularExpression("^(?!v(/|$))")), QStringList());
    }

    void lumexa_wiring()
    {
        QVERIFY(connect(3));
        UploadPreview::Plan plan;
        plan.lumexa = read_file(PELLICON_SOURCE_DIR "/examples/lumexa/plant.rsc");
        // The controller has the same configuration with its base device only.
        QJsonObject root = QJsonDocument::fromJson(*plan.lumexa).object();
        // Keeps only the first entry of "Devices", so the controller's configuration is a subset
        // of the one to upload.
        root["Devices"] = QJsonArray{root["Devices"].toArray().first()};
        emulator_->control("set_lumexa_answer", {0});
        manager_->call_remote_function("set_lumexarsc", {QJsonDocument(root).toJson(), false});
        UploadPreview::Preview preview = prepare(plan);
        QVERIFY2(preview.lumexa_problem.isEmpty(), qPrintable(preview.lumexa_problem));
        QVERIFY(!preview.lumexa.isEmpty());
        // Every difference must be an addition, since the controller lacks devices and nothing was
        // taken away.
        QVERIFY(std::all_of(preview.lumexa.begin(), preview.lumexa.end(), [](const LumexaChange::Item &item) {
            return item.kind == LumexaChange::Kind::DeviceAdded || item.kind == LumexaChange::Kind::IoAdded;
        }));

        emulator_->control("set_lumexa_answer", {0});
        // Sets the controller to exactly the configuration to upload. The preview must then show
        // no differences and report that text as the old configuration.
        manager_->call_remote_function("set_lumexarsc", {*plan.lumexa, false});
        preview = prepare(plan);
        QVERIFY(preview.lumexa.isEmpty());
        QCOMPARE(preview.old_lumexa, *plan.lumexa);

        // Unparsable text to upload is reported in `lumexa_problem` rather than making the whole
        // preview fail.
        plan.lumexa = QByteArray("{ no json");
        preview = prepare(plan);
        QVERIFY(preview.lumexa_problem.contains("to upload"));
    }
};

// Runs the tests with a console application object, without a GUI.
QTEST_GUILESS_MAIN(TestUploadPreview)
#include "tst_uploadpreview.moc"
