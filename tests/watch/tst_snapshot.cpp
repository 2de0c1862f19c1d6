/*
 * Drives the debug panel against an emulated controller to test IO snapshots: taking them from
 * live values, saving and loading JSON, listing differences, showing values in the compare window,
 * and writing outputs back. init opens a fresh emulator session before each test and cleanup
 * closes it. The helpers change the emulator's image by byte address and count the ps_setvalue
 * calls it received. Message boxes go to a BoxRecorder, whose answer init resets to Yes, so
 * questions are answered without a user and each shown box can be checked. Before any test runs,
 * XDG_CONFIG_HOME points into the temporary directory.
 */
#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "support/BoxRecorder.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "support/PlainTextCheck.h"
#include "watch/DebugControl.h"
#include "watch/IoSnapshot.h"
#include "watch/SnapshotCompare.h"
#include "widgets/MessageBoxes.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// Snapshots of the emulator's IO values: saving, loading, comparing and writing back.
class TestSnapshot : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<ConnectionManager> manager_;
    // recorder_ answers each question with answer and records each box it is given.
    BoxRecorder recorder_;
    // boxes_ is a reference into recorder_, so clearing boxes_ clears the recorder's list. It is
    // declared after recorder_, which is therefore built before the reference binds to it.
    QStringList &boxes_ = recorder_.shown;  // "title: text" of each box shown

    QByteArray image() { return emulator_->control(QStringLiteral("image")).toByteArray(); }
    void set_image(int address, const QByteArray &bytes) { emulator_->control(QStringLiteral("set_image"), {address, bytes}); }
    // Calling this with the result ignored drops the calls recorded so far. The next call then
    // counts only the writes made in between.
    int writes_sent() { return emulator_->take_calls().count(QStringLiteral("ps_setvalue")); }

    // This is a linear search by name that returns nullptr when the name is absent. The pointer
    // points into snapshot and is only valid while snapshot lives.
    static const SnapshotIo *find(const IoSnapshot &snapshot, const QString &name)
    {
        for (const SnapshotIo &io : snapshot.ios())
            if (io.name == name)
                return &io;
        return nullptr;
    }

    QString write_file(const QString &name, const QByteArray &content)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // A short write also counts as failure. Callers receive an empty path and check for it.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        // This runs once before any session opens, so every test reads and writes configuration
        // under the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }

    void init()
    {
        boxes_.clear();
        // Some tests answer No. Resetting the answer here keeps the next test from inheriting that
        // choice.
        recorder_.answer = QMessageBox::Yes;
        // Each test starts without a stored auto-refresh choice.
        settings().remove(QStringLiteral("debugcontrol/auto_refresh"));
        QVERIFY(EmulatorSession::open(emulator_, manager_));
    }

    void cleanup() { EmulatorSession::close(emulator_, manager_); }

    // A saved snapshot comes back whole; compared with the live values it shows exactly the IOs
    // that changed since, with both values.
    void saves_loads_and_compares_with_live_values()
    {
        DebugControl panel;
        // The devices must be loaded before take_snapshot can read any IO.
        QVERIFY(panel.reload_devices());
        const std::optional<IoSnapshot> taken = panel.take_snapshot();
        QVERIFY(taken);
        QCOMPARE(taken->controller(), QStringLiteral("Emulator TCP"));
        const SnapshotIo *counter = find(*taken, QStringLiteral("Counter_1"));
        QVERIFY(counter);
        QCOMPARE(counter->device, QStringLiteral("dio_1"));
        // These four bytes are 1234 in little-endian order, Counter_1's starting value in the
        // emulator.
        QCOMPARE(counter->value.toByteArray(), QByteArray("\xd2\x04\x00\x00", 4));
        QCOMPARE(find(*taken, QStringLiteral("I_1"))->value, QVariant(true));
        QVERIFY(find(*taken, QStringLiteral("core_led"))->output);

        const QString path = dir_.filePath(QStringLiteral("round.json"));
        taken->save(path);
        const IoSnapshot loaded = IoSnapshot::load(path);
        QCOMPARE(loaded.controller(), taken->controller());
        // The time must survive the JSON round trip exactly enough to compare equal.
        QCOMPARE(loaded.time(), taken->time());
        QCOMPARE(loaded.ios().size(), taken->ios().size());
        // The diff of a snapshot and its reloaded copy is empty, so saving loses no IO value.
        QVERIFY(IoSnapshot::diff(loaded, *taken).isEmpty());

        set_image(13, QByteArray("\x00\x01\x00\x00", 4));  // Counter_1
        // 0x04 keeps only bit 2 of this byte set.
        set_image(11, QByteArray("\x04", 1));              // I_1 off, I_3 stays on
        const std::optional<IoSnapshot> live = panel.take_snapshot();
        QVERIFY(live);
        const QVector<SnapshotDifference> differences = IoSnapshot::diff(loaded, *live);
        // Only the two changed IOs are listed; the IOs that kept their values do not appear.
        QCOMPARE(differences.size(), 2);
        QCOMPARE(differences[0].name, QStringLiteral("I_1"));
        QCOMPARE(differences[0].left, QVariant(true));
        QCOMPARE(differences[0].right, QVariant(false));
        QCOMPARE(differences[1].name, QStringLiteral("Counter_1"));
        // value_text shows the raw bytes as lowercase hex pairs separated by spaces.
        QCOMPARE(IoSnapshot::value_text(differences[1].left), QStringLiteral("d2 04 00 00"));
        QCOMPARE(IoSnapshot::value_text(differences[1].right), QStringLiteral("00 01 00 00"));
    }

    // The compare window shows each value as its row does, the bytes in the tool tip; it can show
    // every IO or the differences only, take numbers within a tolerance as equal, and write back
    // just the rows the user selected.
    void the_compare_window_shows_values_as_their_rows_do()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        const std::optional<IoSnapshot> taken = panel.take_snapshot();
        QVERIFY(taken);
        set_image(13, QByteArray("\x90\x01\x00\x00", 4));  // Counter_1: 1234 -> 400
        set_image(28, QByteArray("\x03\x00", 2));          // OutputValue_1: 0 -> 3
        set_image(17, QByteArray("\x01", 1));              // O_1 on

        // The compare window gets the panel, the snapshot taken before the image changed, and a
        // file path.
        SnapshotCompare compare(&panel, *taken, dir_.filePath(QStringLiteral("s.json")));
        QVERIFY(compare.compare_with_live());
        auto *table = compare.findChild<QTableWidget *>(QStringLiteral("tw_diff"));
        // Column 1 holds the IO's name. The lambda returns -1 when no row shows that IO, which is
        // how hidden rows are checked below.
        auto row_of = [&](const QString &name) {
            for (int row = 0; row < table->rowCount(); ++row)
                if (table->item(row, 1)->text() == name)
                    return row;
            return -1;
        };
        // Three IOs changed: Counter_1, OutputValue_1 and O_1.
        QCOMPARE(compare.difference_count(), 3);
        int counter = row_of(QStringLiteral("Counter_1"));
        // Column 3 shows the snapshot's value and column 4 the live value, both in the row's
        // format. The tool tip keeps the raw bytes.
        QCOMPARE(table->item(counter, 3)->text(), QStringLiteral("1234"));
        QCOMPARE(table->item(counter, 4)->text(), QStringLiteral("400"));
        QCOMPARE(table->item(counter, 4)->toolTip(), QStringLiteral("Bytes: 90 01 00 00"));
        QCOMPARE(table->item(row_of(QStringLiteral("O_1")), 4)->text(), QStringLiteral("true"));

        // The row's own format: hexadecimal, as the IO window shows it now.
        panel.window(31)->choose(QStringLiteral("Counter_1"), MenuChoice::FormatHexadecimal, true);
        // A format chosen in the IO window only shows after the comparison runs again.
        QVERIFY(compare.compare_with_live());
        counter = row_of(QStringLiteral("Counter_1"));
        // 400 is 0x190, padded to eight hex digits for a four-byte value.
        QCOMPARE(table->item(counter, 4)->text(), QStringLiteral("0x00000190"));

        // Changing the tolerance filters the rows at once, without another compare_with_live.
        compare.findChild<QDoubleSpinBox *>(QStringLiteral("sbx_tolerance"))->setValue(5);
        QCOMPARE(row_of(QStringLiteral("OutputValue_1")), -1);  // 3 is within 5 of 0
        QVERIFY(row_of(QStringLiteral("Counter_1")) >= 0);
        QVERIFY(row_of(QStringLiteral("O_1")) >= 0);  // a bit has no tolerance
        compare.findChild<QCheckBox *>(QStringLiteral("cbx_differences_only"))->setChecked(false);
        // With differences-only off, every IO of the snapshot gets a row, so the count matches the
        // snapshot's IO count.
        QCOMPARE(compare.difference_count(), taken->ios().size());
        // The filters are restored so that the writing step below works on the three plain
        // differences.
        compare.findChild<QDoubleSpinBox *>(QStringLiteral("sbx_tolerance"))->setValue(0);
        compare.findChild<QCheckBox *>(QStringLiteral("cbx_differences_only"))->setChecked(true);

        // Writing back the selected row only: O_1 is left as it is.
        auto *write_selected = compare.findChild<QPushButton *>(QStringLiteral("btn_write_selected"));
        // The button stays disabled until a row is selected.
        QVERIFY(!write_selected->isEnabled());
        table->selectRow(row_of(QStringLiteral("OutputValue_1")));
        QVERIFY(write_selected->isEnabled());
        // This discards the calls recorded earlier, so the count below covers only the click.
        writes_sent();
        write_selected->click();
        QCOMPARE(writes_sent(), 1);
        // OutputValue_1 is back at the snapshot's 0, while O_1, which was not selected, is still
        // on.
        QCOMPARE(image().mid(28, 2), QByteArray("\x00\x00", 2));
        QCOMPARE(image().mid(17, 1), QByteArray("\x01", 1));
    }

    // Values as the rows show them, and what counts as a difference under a tolerance.
    void shown_values_and_tolerance_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("is_signed");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("differs");
        // Both are two-byte little-endian values: 0x0190 is 400, and all ones is 65535 unsigned or
        // -1 signed.
        const QByteArray four_hundred("\x90\x01", 2), minus_one("\xff\xff", 2);
        QTest::newRow("decimal") << QString() << false << four_hundred << four_hundred << 0.0 << QStringLiteral("400") << false;
        QTest::newRow("signed") << QString() << true << minus_one << four_hundred << 0.0 << QStringLiteral("-1") << true;
        // Hex output is padded to the IO's two bytes.
        QTest::newRow("hex") << QStringLiteral("hex") << false << four_hundred << minus_one << 0.0 << QStringLiteral("0x0190") << true;
        // Binary output runs high byte first, with an underscore between the bytes.
        QTest::newRow("binary") << QStringLiteral("bin") << false << four_hundred << four_hundred << 0.0 << QStringLiteral("0b00000001_10010000")
                                << false;
        // -1 and 1 are exactly 2 apart, and a tolerance of 2 counts them as equal, so the limit
        // itself is within.
        QTest::newRow("within the tolerance, signed") << QString() << true << minus_one << QByteArray("\x01\x00", 2) << 2.0
                                                      << QStringLiteral("-1") << false;
        // Read unsigned, the same bytes are 65535 and 1, far beyond the tolerance.
        QTest::newRow("beyond it, unsigned") << QString() << false << minus_one << QByteArray("\x01\x00", 2) << 2.0
                                             << QStringLiteral("65535") << true;
        // Values of different lengths differ whatever the tolerance is. A one-byte value under a
        // two-byte row is shown as its raw hex.
        QTest::newRow("other length") << QString() << false << QByteArray("\x01", 1) << four_hundred << 1000.0 << QStringLiteral("01")
                                      << true;
    }
    void shown_values_and_tolerance()
    {
        QFETCH(QString, format);
        QFETCH(bool, is_signed);
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(double, tolerance);
        QFETCH(QString, shown);
        QFETCH(bool, differs);
        IoEntry entry;
        entry.name = QStringLiteral("io");
        entry.byte_length = 2;
        entry.is_signed = is_signed;
        // The row settings start from a two-byte entry. An empty format string leaves the default
        // decimal display.
        RowSettings row = RowSettings::from_entry(entry);
        ValueCodec::restore_format(row, format);
        QCOMPARE(IoSnapshot::shown_text(left, &row), shown);
        QCOMPARE(IoSnapshot::differs(left, right, &row, tolerance), differs);
        // Without row settings, shown_text falls back to the raw hex of value_text.
        QCOMPARE(IoSnapshot::shown_text(left, nullptr), IoSnapshot::value_text(left));
    }

    // IOs that one side lacks are differences too, with the missing side empty.
    void an_io_on_one_side_only_is_a_difference()
    {
        // This snapshot has IOs a and b, and the other has b and c with b unchanged, so the diff
        // lists exactly a and c.
        const QByteArray json = R"({"format": "pellicon-io-snapshot", "version": 1, "controller": "c", "time": "2026-01-02T03:04:05.006Z",
            "ios": [{"position": 1, "device": "d", "name": "a", "kind": "input", "value": "01"},
                    {"position": 1, "device": "d", "name": "b", "kind": "output", "value": false}]})";
        const QByteArray other = R"({"format": "pellicon-io-snapshot", "version": 1, "controller": "c", "time": "2026-01-02T03:04:05Z",
            "ios": [{"position": 1, "device": "d", "name": "b", "kind": "output", "value": false},
                    {"position": 1, "device": "d", "name": "c", "kind": "input", "value": "02"}]})";
        const QVector<SnapshotDifference> d = IoSnapshot::diff(IoSnapshot::from_json(json), IoSnapshot::from_json(other));
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[0].name, QStringLiteral("a"));
        // An invalid QVariant marks the side that lacks the IO.
        QVERIFY(!d[0].right.isValid());
        QCOMPARE(d[1].name, QStringLiteral("c"));
        QVERIFY(!d[1].left.isValid());
        // The time's millisecond part, .006, is kept when parsed.
        QCOMPARE(IoSnapshot::from_json(json).time(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    }

    // The controller's name in a snapshot file comes from outside: the comparison shows it as plain text.
    void controller_names_show_as_plain_text()
    {
        using PlainTextCheck::MARKUP;
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        // The controller name is markup text, and the snapshot has no IOs, so the name is the only
        // outside text the dialog shows.
        const QJsonObject object{{"format", "pellicon-io-snapshot"}, {"version", 1}, {"controller", MARKUP},
                                 {"time", "2026-01-02T03:04:05Z"}, {"ios", QJsonArray()}};
        const QByteArray json = QJsonDocument(object).toJson();
        SnapshotCompare dialog(&panel, IoSnapshot::from_json(json), dir_.filePath(QStringLiteral("s.json")));
        QVERIFY(dialog.compare_with_live());
        const PlainTextCheck::Report report = PlainTextCheck::inspect(dialog);
        // The name must appear in at least one place, so an empty report cannot pass.
        QVERIFY(report.places >= 1);
        // On failure, the message lists each place that rendered the name as rich text.
        QVERIFY2(report.as_markup.isEmpty(), qPrintable(report.as_markup.join('\n')));
    }

    void rejects_files_that_are_no_snapshot_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("complaint");
        // head leaves the ios value open. Each row appends it along with the closing brace.
        const QByteArray head = R"({"format": "pellicon-io-snapshot", "version": 1, "controller": "c", "time": "", "ios": )";
        QTest::newRow("not JSON") << QByteArray("ORVO\x00\x01 binary") << "not JSON";
        QTest::newRow("empty file") << QByteArray() << "not JSON";
        QTest::newRow("JSON array") << QByteArray("[1, 2]") << "no I/O snapshot";
        QTest::newRow("other JSON") << QByteArray(R"({"name": "x"})") << "no I/O snapshot";
        QTest::newRow("newer version") << QByteArray(R"({"format": "pellicon-io-snapshot", "version": 2})") << "version 2";
        QTest::newRow("no list") << head + "{}}" << "no list";
        // A missing name and an unknown kind both produce a complaint containing "lacks".
        QTest::newRow("entry without name") << head + R"([{"position": 1, "kind": "input", "value": true}]})" << "lacks";
        QTest::newRow("unknown kind") << head + R"([{"position": 1, "name": "a", "kind": "memory", "value": true}]})" << "lacks";
        QTest::newRow("name twice") << head + R"([{"position": 1, "name": "a", "kind": "input", "value": true},
                                                  {"position": 2, "name": "a", "kind": "input", "value": true}]})"
                                    << "twice";
        // Qt's reader would keep the last key and leak the object it drops.
        QTest::newRow("key twice") << head + R"([{"position": 1, "name": {"x": [1]}, "name": "a", "kind": "input", "value": true}]})"
                                   << "key 'name' twice";
        // A value must be a boolean or hex text of whole bytes. Each refusal names the IO it
        // concerns.
        QTest::newRow("value a number") << head + R"([{"position": 1, "name": "a", "kind": "input", "value": 12}]})" << "'a'";
        QTest::newRow("value odd hex") << head + R"([{"position": 1, "name": "a", "kind": "input", "value": "123"}]})" << "'a'";
        QTest::newRow("value not hex") << head + R"([{"position": 1, "name": "a", "kind": "input", "value": "zz"}]})" << "'a'";
    }
    void rejects_files_that_are_no_snapshot()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, complaint);
        const QString path = write_file(QStringLiteral("bad.json"), content);
        QVERIFY(!path.isEmpty());
        try {
            IoSnapshot::load(path);
            // Reaching this line means load returned instead of throwing SnapshotError.
            QFAIL("loaded a file that is no snapshot");
        } catch (const SnapshotError &e) {
            // The complaint must appear in the error's text, which is printed on failure.
            QVERIFY2(e.text().contains(complaint), qPrintable(e.text()));
        }
    }

    void a_missing_file_is_reported()
    {
        // A file that does not exist throws the same SnapshotError as a malformed one.
        QVERIFY_EXCEPTION_THROWN(IoSnapshot::load(dir_.filePath(QStringLiteral("none.json"))), SnapshotError);
    }

    // Writing back asks first, sends only the outputs that differ, through ps_setvalue, and
    // brings the controller back to the snapshot's values; "No" sends nothing.
    void writes_back_the_outputs_that_differ()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        const std::optional<IoSnapshot> snapshot = panel.take_snapshot();
        QVERIFY(snapshot);
        const QByteArray before = image();
        // 0x2710 is 10000 in little-endian order.
        set_image(28, QByteArray("\x10\x27", 2));  // OutputValue_1 = 10000
        set_image(17, QByteArray("\x05", 1));      // O_1 and O_3 on
        // This input changes too, but it must never be written back.
        set_image(20, QByteArray("\x01\x00", 2));  // an input: never written
        writes_sent();

        recorder_.answer = QMessageBox::No;
        // Answering No makes write_back return 0 and send nothing.
        QCOMPARE(panel.write_back(*snapshot), 0);
        QCOMPARE(writes_sent(), 0);
        QCOMPARE(boxes_.size(), 1);
        // The question counts three outputs: OutputValue_1, O_1 and O_3. Each bit counts as its
        // own output.
        QVERIFY2(boxes_[0].contains(QLatin1String("Write 3 output(s)")), qPrintable(boxes_[0]));

        recorder_.answer = QMessageBox::Yes;
        boxes_.clear();
        QCOMPARE(panel.write_back(*snapshot), 3);
        QCOMPARE(writes_sent(), 3);
        const QByteArray after = image();
        // Both changed output values are back at their snapshot bytes, while the input keeps the
        // value set above.
        QCOMPARE(after.mid(28, 2), before.mid(28, 2));
        QCOMPARE(after.mid(17, 1), before.mid(17, 1));
        QCOMPARE(after.mid(20, 2), QByteArray("\x01\x00", 2));
        QCOMPARE(boxes_.size(), 1);  // the question only: nothing was refused
        // The window shows what was written.
        QCOMPARE(panel.window(32)->get_value(QStringLiteral("OutputValue_1")).first, QVariant(before.mid(28, 2)));
    }

    // A refusal is reported as every refused write is, and the value stays unwritten.
    void a_refused_write_back_is_reported()
    {
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        const std::optional<IoSnapshot> snapshot = panel.take_snapshot();
        QVERIFY(snapshot);
        set_image(28, QByteArray("\x10\x27", 2));
        // The emulator refuses writes to the listed outputs with the given reason.
        emulator_->control(QStringLiteral("refuse_writes"), {QStringList{QStringLiteral("OutputValue_1")}, QStringLiteral("locked")});
        panel.write_back(*snapshot);
        QCOMPARE(image().mid(28, 2), QByteArray("\x10\x27", 2));
        // Two boxes are shown: the question, then the error for the refused output.
        QCOMPARE(boxes_.size(), 2);
        QCOMPARE(boxes_[1], QStringLiteral("Error: Error setting value for device 'aio_1', output 'OutputValue_1': locked\n"));
        // The panel's status line also names the refused output.
        QVERIFY(panel.status_text().contains(QLatin1String("OutputValue_1")));
    }

    // Another controller's snapshot, or outputs that no longer exist or changed length: listed,
    // never written; the outputs that still fit are written.
    void never_writes_what_does_not_fit_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<int>("written");
        // A snapshot from another controller writes nothing at all, not even the OutputValue_2
        // that would fit.
        QTest::newRow("another controller") << "Press 7" << "OutputValue_1" << "ffff" << "belongs to controller 'Press 7'" << 0;
        // In the remaining rows only OutputValue_2 fits, so exactly one write is sent.
        QTest::newRow("output gone") << "" << "OutputValue_9" << "ffff" << "'OutputValue_9' of device 'aio_1' no longer exists" << 1;
        QTest::newRow("an input") << "" << "InputValue_1" << "ffff" << "'InputValue_1' of device 'aio_1' no longer exists" << 1;
        // Three bytes are given for a two-byte output.
        QTest::newRow("length changed") << "" << "OutputValue_1" << "ffffff" << "changed its kind or length" << 1;
        // A bit output is given as hex bytes instead of a boolean.
        QTest::newRow("bit as bytes") << "" << "O_1" << "01" << "changed its kind or length" << 1;
    }
    void never_writes_what_does_not_fit()
    {
        QFETCH(QString, controller);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, listed);
        QFETCH(int, written);
        DebugControl panel;
        QVERIFY(panel.reload_devices());
        // An empty controller means the live controller's own name, so only the listed IO keeps it
        // from being written.
        const QString owner = controller.isEmpty() ? DebugControl::controller_name() : controller;
        const bool is_bit = name == QLatin1String("O_1");
        // O_1 is placed on dio_1 and the other names on aio_1. The second entry gives
        // OutputValue_2 the bytes 34 12.
        const QByteArray json = QStringLiteral(R"({"format": "pellicon-io-snapshot", "version": 1, "controller": "%1",
            "time": "2026-01-02T03:04:05Z", "ios": [
              {"position": %2, "device": "%3", "name": "%4", "kind": "output", "value": "%5"},
              {"position": 32, "device": "aio_1", "name": "OutputValue_2", "kind": "output", "value": "3412"}]})")
                                    .arg(owner)
                                    .arg(is_bit ? 31 : 32)
                                    .arg(is_bit ? QStringLiteral("dio_1") : QStringLiteral("aio_1"), name, value)
                                    .toUtf8();
        const QString path = write_file(QStringLiteral("fit.json"), json);
        const IoSnapshot snapshot = IoSnapshot::load(path);
        const QByteArray before = image();
        writes_sent();
        QCOMPARE(panel.write_back(snapshot), written);
        QCOMPARE(writes_sent(), written);
        QVERIFY2(boxes_.join(QLatin1Char('|')).contains(listed), qPrintable(boxes_.join(QLatin1Char('|'))));
        // The outputs changed by the rows must keep their current bytes whatever the row.
        QCOMPARE(image().mid(28, 2), before.mid(28, 2));
        QCOMPARE(image().mid(17, 1), before.mid(17, 1));
        // OutputValue_2 holds the snapshot's bytes only when a write was sent. Otherwise it keeps
        // its earlier value.
        QCOMPARE(image().mid(30, 2), written ? QByteArray("\x34\x12", 2) : before.mid(30, 2));
    }
};

// QTEST_MAIN creates a full application because the tests build widgets and dialogs.
QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
