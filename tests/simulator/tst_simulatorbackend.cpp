// The simulator inside the connection manager, on real files with the real IO library: starting,
// the seven local answers, resetting, ending, and starts that must fail cleanly.
#include "SimulatorFiles.h"

#include "support/SignalRecorder.h"

#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "connection/SimulatorBackend.h"
#include "iodata/IoDescriptionMap.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace simfiles;

namespace {

// Three devices; the third leaves a gap before it (bytes 10 to 99 belong to no device).
//   din   position 32, offset 0:   inputs start (byte 0 bit 0), stop (bit 1); output lamp (byte 1 bit 0)
//   aio   position 33, offset 2:   input level (2 bytes); outputs speed (2 bytes, default 300),
//                                  total (4 bytes, default 70000); signed, as on analog modules
//   panel position 64, offset 100: input setpoint (2 bytes, default 600); output cycles (4 bytes)
QByteArray plant()
{
    return lumexa({
        device(QStringLiteral("din"), 96, 32, 0, ios({io("start", 1, 0, 0), io("stop", 1, 0, 1)}),
               ios({io("lamp", 1, 1, 0)})),
        device(QStringLiteral("aio"), 103, 33, 2, ios({io("level", 16, 0)}),
               ios({io("speed", 16, 2, -1, "300"), io("total", 32, 4, -1, "70000")})),
        device(QStringLiteral("panel"), 24577, 64, 100, ios({io("setpoint", 16, 0, -1, "600")}),
               ios({io("cycles", 32, 2)}), QStringLiteral("VIRTUAL")),
    });
}
constexpr int PLANT_LENGTH = 106;

QByteArray le16(int value)
{
    const char bytes[2] = {char(value & 0xff), char((value >> 8) & 0xff)};
    return QByteArray(bytes, 2);
}

// Writes bytes into the file at an offset, as a control program does.
bool poke(const QString &path, int offset, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

}  // namespace

class TestSimulatorBackend : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ConnectionManager> manager_;
    std::unique_ptr<SignalRecorder> signals_;
    QString rsc_, img_;
    bool remove_image_ = false;  // the image file goes when the simulation ends

    QVariant call(const char *method, const QVariantList &args = {}, const QVariant &def = QStringLiteral("default"))
    {
        return manager_->call_remote_function(QString::fromLatin1(method), args, def);
    }

    bool start(bool clean = false, bool keep = false)
    {
        return manager_->kelmond_simulate(rsc_, img_, clean, keep, remove_image_);
    }

    IoDescriptionMap descriptions(const char *method) { return IoDescriptionMap::from_pickle(call(method).toByteArray()); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void init()
    {
        remove_image_ = false;
        dir_ = std::make_unique<QTemporaryDir>();
        rsc_ = dir_->filePath(QStringLiteral("plant.rsc"));
        img_ = dir_->filePath(QStringLiteral("plant.img"));
        QVERIFY(write_file(rsc_, plant()));
        manager_ = std::make_unique<ConnectionManager>(100);
        set_cm(manager_.get());
        signals_ = std::make_unique<SignalRecorder>(*manager_);
    }

    void cleanup()
    {
        manager_->kelmond_disconnect();
        signals_.reset();
        set_cm(nullptr);
        manager_.reset();
        dir_.reset();
    }

    void starts_and_answers_as_a_service()
    {
        manager_->start();
        QVERIFY(start());
        QVERIFY(signals_->wait_for([&] { return signals_->names().contains(QStringLiteral("connection_established")); }));
        QVERIFY(manager_->simulating());
        QVERIFY(!manager_->connected());
        QCOMPARE(manager_->xml_mode(), -1);
        QCOMPARE(manager_->xml_funcs(), (QStringList{"psstart", "psstop", "ps_devices", "ps_inps", "ps_outs",
                                                     "ps_values", "ps_setvalue"}));
        QCOMPARE(manager_->simulating_configrsc(), rsc_);
        QCOMPARE(manager_->simulating_procimg(), img_);
        QCOMPARE(QFileInfo(img_).size(), 4096);
        QVERIFY(signals_->wait_for_status(QStringLiteral("Simulating")));
        QCOMPARE(signals_->last_status().second, StatusKind::simulating);

        QCOMPARE(call("ps_devices").toList(),
                 (QVariantList{QVariantList{32, "din"}, QVariantList{33, "aio"}, QVariantList{64, "panel"}}));
        QCOMPARE(call("psstart"), QVariant(true));
        QCOMPARE(call("psstop"), QVariant(true));
        // Methods of the service that the simulator does not play give the caller's default.
        QCOMPARE(call("plcexitcode"), QVariant(QStringLiteral("default")));
    }

    // The simulator plays the hardware: the IOs that the configuration declares as outputs are
    // its inputs, and the other way round; addresses are absolute.
    void describes_ios_with_inputs_and_outputs_swapped()
    {
        QVERIFY(start());
        const IoDescriptionMap inputs = descriptions("ps_inps");
        const IoDescriptionMap outputs = descriptions("ps_outs");
        QCOMPARE(inputs.positions(), (QVector<int>{32, 33, 64}));
        QCOMPARE(outputs.positions(), (QVector<int>{32, 33, 64}));

        int position = 0;
        const IoEntry *lamp = inputs.find(QStringLiteral("lamp"), &position);
        QVERIFY(lamp);
        QCOMPARE(position, 32);
        QCOMPARE(lamp->byte_length, 1);
        QCOMPARE(lamp->byte_address, 1);
        QCOMPARE(lamp->bit_address, 0);
        QCOMPARE(lamp->description, QStringLiteral("label lamp"));

        const IoEntry *total = inputs.find(QStringLiteral("total"));
        QVERIFY(total);
        QCOMPARE(total->byte_length, 4);
        QCOMPARE(total->byte_address, 2 + 4);
        QCOMPARE(total->bit_address, -1);
        QCOMPARE(total->byte_order, QStringLiteral("little"));
        QVERIFY(total->is_signed);

        const IoEntry *cycles = inputs.find(QStringLiteral("cycles"));
        QVERIFY(cycles);
        QCOMPARE(cycles->byte_address, 102);
        QVERIFY(!cycles->is_signed);

        const IoEntry *stop = outputs.find(QStringLiteral("stop"));
        QVERIFY(stop);
        QCOMPARE(stop->bit_address, 1);
        QVERIFY(!outputs.find(QStringLiteral("lamp")));
        QCOMPARE(outputs.entries(33).size(), 1);
    }

    // Every start leaves the configured IOs at their defaults; only the empty-image start clears
    // the other bytes, and the third button leaves the file's values alone.
    void start_modes_data()
    {
        QTest::addColumn<bool>("clean");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<char>("other_bytes");
        QTest::addColumn<QByteArray>("speed");
        QTest::addColumn<QByteArray>("setpoint");
        QTest::newRow("Lumexa defaults") << false << false << char(0xAA) << le16(300) << le16(600);
        QTest::newRow("empty image") << true << false << char(0) << le16(300) << le16(600);
        QTest::newRow("without changes") << false << true << char(0xAA) << QByteArray(2, char(0xAA))
                                         << QByteArray(2, char(0xAA));
    }
    void start_modes()
    {
        QFETCH(bool, clean);
        QFETCH(bool, keep);
        QFETCH(char, other_bytes);
        QFETCH(QByteArray, speed);
        QFETCH(QByteArray, setpoint);
        QVERIFY(write_file(img_, QByteArray(4096, char(0xAA))));
        QVERIFY(start(clean, keep));
        const QByteArray image = read_file(img_);
        QCOMPARE(image.size(), 4096);
        QCOMPARE(image.mid(4, 2), speed);
        QCOMPARE(image.mid(100, 2), setpoint);
        QCOMPARE(image.at(50), other_bytes);    // between two devices
        QCOMPARE(image.at(4000), other_bytes);  // beyond the last device
    }

    // Each device's bytes stand at their own offset, also behind a gap in the configuration.
    void values_stand_at_their_addresses()
    {
        QVERIFY(start(true));
        QVERIFY(poke(img_, 102, QByteArray::fromHex("01020304")));  // cycles, written by a program
        const QByteArray image = call("ps_values").toByteArray();
        QCOMPARE(image.size(), PLANT_LENGTH);
        QCOMPARE(image.mid(4, 2), le16(300));
        QCOMPARE(image.mid(100, 2), le16(600));
        QCOMPARE(image.mid(102, 4), QByteArray::fromHex("01020304"));
    }

    void sets_values_as_the_service_does_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("bit") << 32 << "start" << QVariant(true) << true << QString();
        QTest::newRow("bytes") << 33 << "level" << QVariant(QByteArray("\x2c\x01", 2)) << true << QString();
        QTest::newRow("configured output") << 32 << "lamp" << QVariant(true) << false
                                           << "can not write to output 'lamp' in simulator mode";
        QTest::newRow("configured output bytes") << 33 << "speed" << QVariant(QByteArray(2, '\0')) << false
                                                 << "can not write to output 'speed' in simulator mode";
        QTest::newRow("wrong length") << 33 << "level" << QVariant(QByteArray(3, '\0')) << false
                                      << "'level' requires a bytes object of length 2, but 3 was given";
        QTest::newRow("unknown IO") << 33 << "nothing" << QVariant(true) << false << "can not find io 'nothing'";
    }
    void sets_values_as_the_service_does()
    {
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QVERIFY(start());
        QCOMPARE(call("ps_setvalue", {position, name, value}).toList(), (QVariantList{position, name, ok, message}));
    }

    // After psstart the synchronisation carries values both ways between the file and the
    // watch mode; the control program on the other side only ever sees the file.
    void synchronises_with_the_file()
    {
        QVERIFY(start());
        QCOMPARE(call("psstart"), QVariant(true));
        QCOMPARE(call("ps_setvalue", {33, QStringLiteral("level"), QByteArray("\x2c\x01", 2)}).toList().value(2),
                 QVariant(true));
        QTRY_COMPARE(read_file(img_).mid(2, 2), QByteArray("\x2c\x01", 2));
        QVERIFY(poke(img_, 1, QByteArray(1, '\x01')));  // the program switches the lamp on
        QTRY_COMPARE(call("ps_values").toByteArray().at(1), '\x01');
    }

    void resets_to_defaults_or_zero()
    {
        QVERIFY(start());
        QCOMPARE(call("psstart"), QVariant(true));
        call("ps_setvalue", {33, QStringLiteral("level"), QByteArray("\x2c\x01", 2)});
        QTRY_COMPARE(read_file(img_).mid(2, 2), QByteArray("\x2c\x01", 2));
        QVERIFY(poke(img_, 4, le16(7)));  // a program changed speed

        manager_->reset_simulator(false);
        QTRY_COMPARE(read_file(img_).mid(2, 4), QByteArray(2, '\0') + le16(300));

        manager_->reset_simulator(true);
        QTRY_COMPARE(read_file(img_).left(PLANT_LENGTH), QByteArray(PLANT_LENGTH, '\0'));
        // The values the simulator holds for its outputs are zero too, or its next pass would
        // bring them back.
        QCOMPARE(call("ps_values").toByteArray().mid(100, 2), QByteArray(2, '\0'));
    }

    void ends_and_removes_the_file_when_asked_data()
    {
        QTest::addColumn<bool>("stop_remove");
        QTest::newRow("keep the file") << false;
        QTest::newRow("remove the file") << true;
    }
    void ends_and_removes_the_file_when_asked()
    {
        QFETCH(bool, stop_remove);
        remove_image_ = stop_remove;
        QVERIFY(start());
        QCOMPARE(call("psstart"), QVariant(true));
        QVERIFY(signals_->wait_for([&] { return signals_->names().contains(QStringLiteral("connection_established")); }));
        signals_->clear();
        manager_->kelmond_disconnect();
        QVERIFY(signals_->wait_for([&] { return signals_->names().size() == 2; }));
        QCOMPARE(signals_->names(), (QStringList{"connection_disconnecting", "connection_disconnected"}));
        QVERIFY(!manager_->simulating());
        QCOMPARE(manager_->xml_funcs(), QStringList());
        QCOMPARE(manager_->simulating_procimg(), QString());
        QCOMPARE(QFileInfo::exists(img_), !stop_remove);
        QCOMPARE(call("ps_values"), QVariant(QStringLiteral("default")));
    }

    void failed_starts_leave_the_manager_idle_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("stop_remove");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("image_size_after");  // -1: no file
        QTest::newRow("Lumexa file not JSON") << "not json" << false << "can not read Lumexa configuration" << 4096LL;
        QTest::newRow("Lumexa file not JSON, remove") << "not json" << true << "can not read Lumexa configuration"
                                                      << -1LL;
        QTest::newRow("Lumexa file missing") << "no lumexa" << true << "can not access lumexa configuration at" << -1LL;
        QTest::newRow("image of 100 bytes") << "100 bytes" << true << "has 100 bytes, but a process image has 4096"
                                            << 100LL;
        QTest::newRow("image of 1 MB") << "1 MB" << true << "has 1048576 bytes" << 1048576LL;
        QTest::newRow("image is a folder") << "folder" << true << "is not a plain file" << -1LL;
        QTest::newRow("folder not writable") << "read-only folder" << true << "Cannot create the process image"
                                             << -1LL;
        // A Lumexa file named "*.img" is proposed as its own image; emptying it would wipe it.
        const qint64 lumexa_size = plant().size();
        QTest::newRow("image is the Lumexa file") << "lumexa as image" << true << "cannot be its own process image"
                                                  << lumexa_size;
        QTest::newRow("image is a link to the Lumexa file") << "link to lumexa" << true
                                                            << "cannot be its own process image" << lumexa_size;
    }
    void failed_starts_leave_the_manager_idle()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, stop_remove);
        QFETCH(QString, error);
        QFETCH(qint64, image_size_after);
        remove_image_ = stop_remove;
        if (trouble == QStringLiteral("not json"))
            QVERIFY(write_file(rsc_, "{\"App\": {}, \"Devices\": [ not json"));
        else if (trouble == QStringLiteral("no lumexa"))
            QVERIFY(QFile::remove(rsc_));
        else if (trouble == QStringLiteral("100 bytes"))
            QVERIFY(write_file(img_, QByteArray(100, 'x')));
        else if (trouble == QStringLiteral("1 MB"))
            QVERIFY(write_file(img_, QByteArray(1 << 20, 'x')));
        else if (trouble == QStringLiteral("folder"))
            QVERIFY(QDir().mkdir(img_));
        else if (trouble == QStringLiteral("lumexa as image"))
            img_ = rsc_;
        else if (trouble == QStringLiteral("link to lumexa"))
            QVERIFY(QFile::link(rsc_, img_));
        const bool empty_image = trouble == QStringLiteral("lumexa as image") || trouble == QStringLiteral("link to lumexa");

        bool started = true;
        if (trouble == QStringLiteral("read-only folder")) {
            const QString folder = dir_->filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            img_ = folder + QStringLiteral("/plant.img");
            AsUnprivilegedUser user;
            started = start();
        } else {
            started = start(empty_image);
        }
        QVERIFY(!started);
        QVERIFY(signals_->wait_for([&] { return !signals_->of(QStringLiteral("connection_error_observed")).isEmpty(); }));
        const QString observed = signals_->of(QStringLiteral("connection_error_observed")).first().args.first().toString();
        QVERIFY2(observed.contains(error), qPrintable(observed));
        QVERIFY(!signals_->names().contains(QStringLiteral("connection_established")));
        QVERIFY(!manager_->simulating());
        QCOMPARE(manager_->xml_funcs(), QStringList());
        QCOMPARE(call("ps_values"), QVariant(QStringLiteral("default")));
        const QFileInfo image(img_);
        QCOMPARE(image.isFile() ? image.size() : -1, image_size_after);
        if (empty_image)
            QCOMPARE(read_file(rsc_), plant());
    }

    // Starting again on the image in use ("Start without changing the current process image")
    // finds the values it holds, even with "Remove process image file" on; only an image left
    // for another one goes.
    void a_restart_on_the_same_image_keeps_the_file()
    {
        remove_image_ = true;
        QVERIFY(start());
        QVERIFY(poke(img_, 10, QByteArrayLiteral("\x42")));  // outside every device, as a program leaves it
        QVERIFY(start(false, true));
        QVERIFY(manager_->simulating());
        QCOMPARE(read_file(img_).mid(10, 1), QByteArrayLiteral("\x42"));

        const QString first = img_;
        img_ = dir_->filePath(QStringLiteral("other.img"));
        QVERIFY(start());
        QVERIFY(!QFileInfo::exists(first));
    }

    // A file deleted under the running simulation is no longer shared with the control
    // programs: the watch mode gets the empty image, which it shows as a read error.
    void a_deleted_file_gives_the_empty_image()
    {
        remove_image_ = true;
        QVERIFY(start());
        QCOMPARE(call("psstart"), QVariant(true));
        QCOMPARE(call("ps_values").toByteArray().size(), PLANT_LENGTH);
        QVERIFY(QFile::remove(img_));
        QCOMPARE(call("ps_values"), QVariant(QByteArray()));
        manager_->kelmond_disconnect();
        QVERIFY(!manager_->simulating());
        QVERIFY(!QFileInfo::exists(img_));
    }
};

QTEST_GUILESS_MAIN(TestSimulatorBackend)
#include "tst_simulatorbackend.moc"
