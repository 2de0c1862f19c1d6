// The watch-mode data as the emulated service sends it over a real socket: device list, IO
// descriptions pickled by Python, process image, batched writes and the driver reset.
#include "Python.h"

#include "support/Emulator.h"

#include "connection/PickleWriter.h"
#include "connection/RemoteError.h"
#include "connection/ServerProxy.h"
#include "watch/DeviceList.h"
#include "iodata/IoDescriptionMap.h"
#include "watch/ProcessImage.h"
#include "iodata/ValueCodec.h"
#include "watch/WriteBatch.h"

#include <QTest>

namespace {

// Builds an IoEntry from its name, byte length, byte address and bit address, leaving every other
// member at its default; the bit address is -1 unless given, as in the descriptions' entries that
// cover whole bytes.
IoEntry io(const QString &name, int length, int address, int bit = -1)
{
    IoEntry e;
    e.name = name;
    e.byte_length = length;
    e.byte_address = address;
    e.bit_address = bit;
    return e;
}

}  // namespace

// Registers IoList with the meta-type system so that device_length_rule_data can declare it as a
// column and device_length_rule can read it back with QFETCH.
Q_DECLARE_METATYPE(IoList)

class TestWatchData : public QObject {
    Q_OBJECT

    Emulator emulator_;
    // Made once in initTestCase and shared by every test function, so the emulator's state carries
    // over from one test to the next; init sets only the description settings back.
    std::unique_ptr<ServerProxy> proxy_;

    // Calls the named method, takes its result as bytes and parses them as a pickle; a description
    // of the wrong shape throws DescriptionError, and when skipped is given it collects one text
    // for each entry that was dropped.
    IoDescriptionMap fetch(const char *method, QStringList *skipped = nullptr)
    {
        return IoDescriptionMap::from_pickle(proxy_->call(QString::fromLatin1(method)).toByteArray(), skipped);
    }

private slots:
    // Order matters here: before psstart the watch-mode method ps_devices faults, and only after
    // psstart returns true do the other test functions find the watch-mode methods.
    void initTestCase()
    {
        QVERIFY(emulator_.start());
        proxy_ = create_server_proxy(emulator_.tcp_record());
        // The watch-mode methods exist once the process-image server runs.
        QVERIFY_EXCEPTION_THROWN(proxy_->call(QStringLiteral("ps_devices")), XmlRpcFault);
        QCOMPARE(proxy_->call(QStringLiteral("psstart")), QVariant(true));
    }

    // Runs before each test function and reapplies the same pickle protocol, member count and
    // description settings for inps and outs, so whatever one test set is not seen by the next.
    void init()
    {
        emulator_.control(QStringLiteral("set_pickle"), {4, 9});
        emulator_.control(QStringLiteral("set_description"), {QStringLiteral("inps"), QString()});
        emulator_.control(QStringLiteral("set_description"), {QStringLiteral("outs"), QString()});
    }

    // The positions come out in ascending order, and the round trip through to_variant must give
    // the same devices back; each bad value must throw DescriptionError: a plain text, a pair with
    // one member, a position given as text, and two devices at position 1.
    void device_list()
    {
        const DeviceList devices = DeviceList::from_variant(proxy_->call(QStringLiteral("ps_devices")));
        QCOMPARE(devices.positions(), (QVector<int>{0, 31, 32, 33, 34}));
        QCOMPARE(devices.name(33), QStringLiteral("ro_1"));
        QCOMPARE(DeviceList::from_variant(devices.to_variant()).devices(), devices.devices());

        for (const QVariant &bad : {QVariant(QStringLiteral("x")), QVariant(QVariantList{QVariantList{1}}),
                                    QVariant(QVariantList{QVariantList{QStringLiteral("1"), QStringLiteral("a")}}),
                                    QVariant(QVariantList{QVariantList{1, QStringLiteral("a")}, QVariantList{1, QStringLiteral("b")}})})
            QVERIFY_EXCEPTION_THROWN(DeviceList::from_variant(bad), DescriptionError);
    }

    // Python's pickles of every protocol, with entries of seven, eight and nine members.
    void descriptions_of_every_protocol_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("members");
        QTest::addColumn<QString>("container");
        // Six protocols times three member counts give 18 rows; only the eight-member rows ask for
        // a tuple, so both containers are parsed for every protocol.
        for (int p = 0; p <= 5; ++p)
            for (int m = 7; m <= 9; ++m)
                QTest::addRow("protocol %d, %d members", p, m) << p << m << (m == 8 ? "tuple" : "list");
    }
    void descriptions_of_every_protocol()
    {
        QFETCH(int, protocol);
        QFETCH(int, members);
        QFETCH(QString, container);
        // Tells the emulator which protocol, member count and container to pickle with, and so
        // which bytes ps_inps and ps_outs return.
        emulator_.control(QStringLiteral("set_pickle"), {protocol, members, container});
        const IoDescriptionMap inputs = fetch("ps_inps");
        const IoDescriptionMap outputs = fetch("ps_outs");
        // Throws DescriptionError when a name occurs among both inputs and outputs, and so ends
        // the test.
        IoDescriptionMap::check_names_disjoint(inputs, outputs);
        QCOMPARE(inputs.positions(), (QVector<int>{0, 31, 32, 33, 34}));
        QCOMPARE(inputs.entries(31).size(), 15);
        QCOMPARE(outputs.entries(33).size(), 1);

        int position = -1;
        const IoEntry *counter = inputs.find(QStringLiteral("Counter_1"), &position);
        QVERIFY(counter);
        QCOMPARE(position, 31);
        QCOMPARE(counter->byte_length, 4);
        QCOMPARE(counter->byte_address, 13);
        // Only the nine-member form carries the list of async calls; with seven or eight members
        // it stays empty.
        QCOMPARE(counter->async_calls, members == 9 ? QStringList{"di_reset"} : QStringList{});
        const IoEntry *word = inputs.find(QStringLiteral("gw_word"));
        // The eighth member gives the word order; with seven members the entry reads "ignored".
        QCOMPARE(word->word_order, members >= 8 ? QStringLiteral("big") : QStringLiteral("ignored"));
        const IoEntry *bit = inputs.find(QStringLiteral("I_10"));
        QCOMPARE(bit->byte_address, 12);
        QCOMPARE(bit->bit_address, 1);
        QVERIFY(inputs.find(QStringLiteral("InputValue_1"))->is_signed);
        QVERIFY(outputs.find(QStringLiteral("gw_long_out"))->big_endian());
        QCOMPARE(device_length(inputs.entries(0), outputs.entries(0)), 8);

        // Our own writer gives the same description back.
        QCOMPARE(IoDescriptionMap::from_pickle(PickleWriter::write(inputs.to_value(members), std::max(protocol, 2)))
                     .entries(34),
                 inputs.entries(34));
    }

    void class_reference_is_invalid()
    {
        // Python pickles the eighth member, a collections.OrderedDict, as a class reference; the
        // test stops with QVERIFY when no pickle comes back.
        const std::optional<QByteArray> pickle = python_pickle(
            QStringLiteral("{0: [['x', 1, 0, '', -1, 'little', False, collections.OrderedDict()]]}"), 2);
        QVERIFY(pickle);
        // Hands the emulator these raw bytes as the inputs description, in place of the one it
        // builds itself.
        emulator_.control(QStringLiteral("set_description_bytes"), {QStringLiteral("inps"), *pickle});
        try {
            fetch("ps_inps");
            QFAIL("a class reference was accepted");
        } catch (const DescriptionError &e) {
            // The refusal must name the GLOBAL opcode, so that a class reference is refused for
            // what it is and not by chance.
            QVERIFY2(e.text().contains(QStringLiteral("GLOBAL")), qPrintable(e.text()));
        }
    }

    // Descriptions of the right shape with impossible places lose those entries; a wrong shape
    // or an ambiguous name makes the whole description invalid.
    void absurd_descriptions_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QStringList>("kept");  // names kept; empty with `invalid`
        QTest::addColumn<QString>("problem");   // text of the refusal or of the skip
        const QString ok = QStringLiteral("['ok', 2, 10, '', -1, 'little', False]");
        // Each row puts the valid entry 'ok' and the entry under test in device 1; the rows that
        // expect an empty kept list and a refusal text test what makes the whole description
        // invalid.
        auto with = [&](const QString &bad) { return QStringLiteral("{1: [%1, %2]}").arg(ok, bad); };
        // Together with "bit in last byte" this fixes where the image ends: one byte at 4095 fits,
        // while two bytes starting there do not.
        QTest::newRow("address beyond image") << with("['a', 2, 4095, '', -1, 'little', False]") << QStringList{"ok"} << "outside the process image";
        QTest::newRow("negative address") << with("['a', 1, -1, '', -1, 'little', False]") << QStringList{"ok"} << "outside the process image";
        // An integer wider than 64 bits must count as outside the image and be skipped, not make
        // the description invalid.
        QTest::newRow("huge address") << with("['a', 1, 1208925819614629174706176, '', -1, 'little', False]") << QStringList{"ok"} << "outside the process image";
        QTest::newRow("length beyond image") << with("['a', 5000, 0, '', -1, 'little', False]") << QStringList{"ok"} << "byte length 5000";
        QTest::newRow("zero length") << with("['a', 0, 0, '', -1, 'little', False]") << QStringList{"ok"} << "byte length 0";
        QTest::newRow("bit address 8") << with("['a', 1, 0, '', 8, 'little', False]") << QStringList{"ok"} << "bit address 8";
        QTest::newRow("bit in last byte") << with("['a', 1, 4095, '', 7, 'little', False]") << QStringList{"ok", "a"} << "";
        QTest::newRow("unknown byte order") << with("['a', 2, 0, '', -1, 'middle', False]") << QStringList{"ok"} << "byte order 'middle'";
        QTest::newRow("duplicate name") << with("['ok', 1, 0, '', 0, 'little', False]") << QStringList{} << "occurs twice";
        QTest::newRow("duplicate across devices") << QStringLiteral("{1: [%1], 2: [%1]}").arg(ok) << QStringList{} << "occurs twice";
        QTest::newRow("entry not a list") << with("'a'") << QStringList{} << "is not a list";
        QTest::newRow("entry a dict") << with("{'name': 'a'}") << QStringList{} << "is not a list";
        QTest::newRow("six members") << with("['a', 1, 0, '', -1, 'little']") << QStringList{} << "6 members";
        QTest::newRow("ten members") << with("['a', 1, 0, '', -1, 'little', False, 'big', [], 1]") << QStringList{} << "10 members";
        QTest::newRow("name not text") << with("[1, 1, 0, '', -1, 'little', False]") << QStringList{} << "member 0";
        QTest::newRow("length not integer") << with("['a', '1', 0, '', -1, 'little', False]") << QStringList{} << "member 1";
        QTest::newRow("calls not a list") << with("['a', 1, 0, '', -1, 'little', False, 'big', 'di_reset']") << QStringList{} << "member 8";
        QTest::newRow("IOs not a list") << QStringLiteral("{1: 'x'}") << QStringList{} << "are not a list";
        QTest::newRow("position not integer") << QStringLiteral("{'1': []}") << QStringList{} << "not an integer";
        QTest::newRow("not a dictionary") << QStringLiteral("[[1, []]]") << QStringList{} << "not a dictionary";
    }
    // Every row either passes the description or throws; an accepted description must keep exactly
    // the names listed, in the same order, and report one skip whose text holds the problem, or no
    // skip when the problem is empty.
    void absurd_descriptions()
    {
        QFETCH(QString, literal);
        QFETCH(QStringList, kept);
        QFETCH(QString, problem);
        emulator_.control(QStringLiteral("set_description"), {QStringLiteral("outs"), literal});
        QStringList skipped;
        try {
            const IoDescriptionMap map = fetch("ps_outs", &skipped);
            QVERIFY2(!kept.isEmpty(), "an invalid description was accepted");
            QStringList names;
            for (const IoEntry &e : map.entries(1))
                names << e.name;
            QCOMPARE(names, kept);
            // An empty problem is contained in any text, so for "bit in last byte" only the size
            // check on the next line has anything to test.
            QCOMPARE(skipped.join(QLatin1Char('\n')).contains(problem), true);
            QCOMPARE(skipped.size(), problem.isEmpty() ? 0 : 1);
            // What is kept can be read from a whole image without leaving it.
            const ProcessImage image(QByteArray(PROCESS_IMAGE_SIZE, '\xff'));
            for (const IoEntry &e : map.entries(1))
                QVERIFY(image.value(e).isValid());
        } catch (const DescriptionError &e) {
            // A refusal is right only for rows that expect nothing kept, and its text must name
            // the problem.
            QVERIFY2(kept.isEmpty(), qPrintable(e.text()));
            QVERIFY2(e.text().contains(problem), qPrintable(e.text()));
        }
    }

    void same_name_as_input_and_output_is_invalid()
    {
        IoDescriptionMap inputs, outputs;
        inputs.insert(1, {io(QStringLiteral("x"), 1, 0)});
        outputs.insert(2, {io(QStringLiteral("x"), 1, 1)});
        // The names must differ even when the entries sit on different devices at different
        // addresses.
        QVERIFY_EXCEPTION_THROWN(IoDescriptionMap::check_names_disjoint(inputs, outputs), DescriptionError);
    }

    void device_length_rule_data()
    {
        QTest::addColumn<IoList>("inputs");
        QTest::addColumn<IoList>("outputs");
        QTest::addColumn<int>("length");
        QTest::newRow("none") << IoList{} << IoList{} << 0;
        // Length runs from the lowest address of both lists to the end of the entry with the
        // highest address: lowest 10, highest address 14 with 4 bytes ends at 18, and 18 - 10 = 8.
        QTest::newRow("both") << IoList{io("a", 2, 10), io("b", 1, 12)} << IoList{io("c", 4, 14), io("d", 1, 13)} << 8;
        // Lowest address 10, highest address 12 with one byte ends at 13, so 13 - 10 = 3.
        QTest::newRow("inputs only") << IoList{io("a", 1, 12), io("b", 4, 10)} << IoList{} << 3;
        QTest::newRow("outputs only") << IoList{} << IoList{io("a", 2, 20), io("b", 1, 22, 0)} << 3;
        // The entry with the highest address counts, not the one ending last.
        QTest::newRow("highest address, not last end") << IoList{io("a", 1, 0)} << IoList{io("long", 8, 2), io("bit", 1, 4, 3)} << 5;
    }
    void device_length_rule()
    {
        QFETCH(IoList, inputs);
        QFETCH(IoList, outputs);
        QFETCH(int, length);
        QCOMPARE(device_length(inputs, outputs), length);
    }

    void process_image_values()
    {
        // Places the four bytes at address 48 of the emulator's image, before ps_values is read.
        emulator_.control(QStringLiteral("set_image"), {48, QByteArray::fromHex("01000200")});
        const IoDescriptionMap inputs = fetch("ps_inps");
        const ProcessImage image = ProcessImage::from_variant(proxy_->call(QStringLiteral("ps_values")));
        QCOMPARE(image.bytes().size(), PROCESS_IMAGE_SIZE);
        QCOMPARE(image.value(*inputs.find(QStringLiteral("I_1"))), QVariant(true));
        QCOMPARE(image.value(*inputs.find(QStringLiteral("I_2"))), QVariant(false));
        // A byte-string entry comes back as its raw bytes, the trailing zero byte included.
        QCOMPARE(image.value(*inputs.find(QStringLiteral("gw_name"))), QVariant(QByteArray("ORVO-GW\0", 8)));

        // The word-swapped row of the service: 01 00 02 00 shows 65538.
        RowSettings row = RowSettings::from_entry(*inputs.find(QStringLiteral("gw_word")));
        // Each two-byte word is read little-endian as 1 and then 2; with big word order the first
        // is the high word, so 1 · 65536 + 2 = 65538.
        QCOMPARE(ValueCodec::show(row, image.value(*inputs.find(QStringLiteral("gw_word"))), {}).value.toLongLong(), 65538);
        RowSettings temperature = RowSettings::from_entry(*inputs.find(QStringLiteral("core_temperature")));
        QCOMPARE(ValueCodec::show(temperature, image.value(*inputs.find(QStringLiteral("core_temperature"))), {}).value.toLongLong(), 42);

        // An image that does not reach an IO gives no value; the empty image means none was read.
        QVERIFY(!ProcessImage(QByteArray(50, '\0')).value(*inputs.find(QStringLiteral("gw_word"))).isValid());
        QVERIFY(ProcessImage::from_variant(QVariant()).isEmpty());
    }

    // Two changed outputs in one system.multicall batch, one of them refused.
    void batched_writes_with_a_refusal()
    {
        const DeviceList devices = DeviceList::from_variant(proxy_->call(QStringLiteral("ps_devices")));
        WriteBatch batch;
        batch.add(32, QStringLiteral("OutputValue_1"), QByteArray::fromHex("3412"));
        batch.add(32, QStringLiteral("OutputValue_2"), QByteArray::fromHex("01"));  // one byte short
        batch.add(31, QStringLiteral("O_3"), true);
        // Results come back in the order the writes were added, one for each write.
        const QVector<WriteBatch::Result> results = batch.run(*proxy_);
        QCOMPARE(results.size(), 3);
        QVERIFY(results[0].ok);
        QVERIFY(!results[1].ok);
        QVERIFY(results[2].ok);
        // error_text makes one line for each refused write, each ending in a line break, and uses
        // the device list to name the device at position 32.
        QCOMPARE(WriteBatch::error_text(results, devices),
                 QStringLiteral("Error setting value for device 'aio_1', output 'OutputValue_2': "
                                "value of output 'OutputValue_2' needs 2 bytes, got 1\n"));
        const QByteArray image = proxy_->call(QStringLiteral("ps_values")).toByteArray();
        // The accepted value 0x1234 was stored little-endian as 34 12; the two bytes after it are
        // still zero.
        QCOMPARE(image.mid(28, 4), QByteArray::fromHex("34120000"));
        // The O_3 write set bit 2 of byte 17.
        QCOMPARE(int(image[17]) & 0x04, 0x04);

        // The codec's bytes for a word-swapped row are what the service receives.
        IoEntry swapped = io(QStringLiteral("gw_long_out"), 4, 68);
        swapped.word_order = QStringLiteral("big");
        RowSettings row = RowSettings::from_entry(swapped);
        // The row is shown once, its result unused, before read_back turns a number back into
        // bytes for the same row.
        ValueCodec::show(row, QByteArray::fromHex("01000200"), {});
        WriteBatch one;
        // 65539 is 1 · 65536 + 3; with the high word first and each word little-endian this gives
        // 01 00 03 00, which must arrive at address 68.
        one.add(34, swapped.name, ValueCodec::read_back(row, 65539.0).first);
        QVERIFY(one.run(*proxy_).value(0).ok);
        QCOMPARE(proxy_->call(QStringLiteral("ps_values")).toByteArray().mid(68, 4), QByteArray::fromHex("01000300"));
    }

    // A batch that never gets an answer, and fault elements, count as refusals.
    void failed_batches_are_refusals()
    {
        const DeviceList devices = DeviceList::from_variant(proxy_->call(QStringLiteral("ps_devices")));
        WriteBatch batch;
        batch.add(32, QStringLiteral("OutputValue_1"), QByteArray::fromHex("0100"));
        batch.add(32, QStringLiteral("OutputValue_2"), QByteArray::fromHex("0200"));
        // The emulator answers the next call with an HTTP error, so the whole batch gets no
        // answer.
        emulator_.control(QStringLiteral("misbehave"), {QStringLiteral("http_error"), 1});
        const QVector<WriteBatch::Result> lost = batch.run(*proxy_);
        QCOMPARE(lost.size(), 2);
        QVERIFY(!lost[0].ok && !lost[1].ok);
        QVERIFY(!lost[0].delivered && !lost[1].delivered);  // worth sending again
        // One line for each of the two lost writes.
        QCOMPARE(WriteBatch::error_text(lost, devices).count(QLatin1Char('\n')), 2);

        // The lower level makes the service refuse each ps_setvalue element with a fault while the
        // batch as a whole is answered.
        emulator_.control(QStringLiteral("set_xmlmodus"), {1});  // writing needs level 3
        const QVector<WriteBatch::Result> faults = batch.run(*proxy_);
        // Raising the level again before any check that could end the test means a failed check
        // never leaves the lower level for the tests that follow.
        emulator_.control(QStringLiteral("set_xmlmodus"), {4});
        QCOMPARE(faults.size(), 2);
        QVERIFY(!faults[0].ok);
        QVERIFY(faults[0].delivered);
        QVERIFY2(faults[0].message.contains(QStringLiteral("ps_setvalue")), qPrintable(faults[0].message));
        // An empty batch gives an empty list of results.
        QVERIFY(WriteBatch().run(*proxy_).isEmpty());
    }

    void driver_reset_faults_once_and_changes_a_layout()
    {
        const IoDescriptionMap before = fetch("ps_inps");
        QCOMPARE(proxy_->call(QStringLiteral("resetkavrin")).toInt(), 0);
        // The first ps_values after the reset faults; the next one brings a whole image again.
        QVERIFY_EXCEPTION_THROWN(proxy_->call(QStringLiteral("ps_values")), XmlRpcFault);
        QCOMPARE(proxy_->call(QStringLiteral("ps_values")).toByteArray().size(), PROCESS_IMAGE_SIZE);
        const IoDescriptionMap after = fetch("ps_inps");
        const IoEntry changed = *after.find(QStringLiteral("InputValue_2"));
        // After the reset InputValue_2 has another layout, so the row settings made from its old
        // entry no longer match it, while InputValue_1 still matches.
        QVERIFY(!RowSettings::from_entry(*before.find(QStringLiteral("InputValue_2"))).matches(changed));
        QVERIFY(RowSettings::from_entry(*before.find(QStringLiteral("InputValue_1"))).matches(*after.find(QStringLiteral("InputValue_1"))));
        const IoDescriptionMap outputs = fetch("ps_outs");
        // Device 32's length stays the same across the reset, although one of its inputs changed.
        QCOMPARE(device_length(after.entries(32), outputs.entries(32)), device_length(before.entries(32), outputs.entries(32)));
    }

    void counters_and_switching_cycles()
    {
        const QVariant cycles = proxy_->call(QStringLiteral("ps_switching_cycles"), {QStringLiteral("RelayOutput")});
        // The cycle answer for RelayOutput gives four texts.
        QCOMPARE(ValueCodec::switching_cycle_texts(cycles, false).size(), 4);
        QVERIFY(proxy_->call(QStringLiteral("ps_reset_counter"), {QStringLiteral("Counter_1")}).toBool());
        // Counter_1 sits at address 13 with four bytes, and resetting it zeroes all four.
        QCOMPARE(proxy_->call(QStringLiteral("ps_values")).toByteArray().mid(13, 4), QByteArray(4, '\0'));
        // Resetting an input that is not a counter faults.
        QVERIFY_EXCEPTION_THROWN(proxy_->call(QStringLiteral("ps_reset_counter"), {QStringLiteral("I_1")}), XmlRpcFault);
    }
};

QTEST_GUILESS_MAIN(TestWatchData)
#include "tst_watchdata.moc"
