/*
 * Tests the JSON watch-list files that name IOs to follow, and the table model that shows them. A
 * list's rows are found again by IO name in a device list and in the input and output
 * descriptions; the model takes the list with set_list and the configuration with
 * set_configuration, and each update with a process image and a time in milliseconds fills in the
 * values and ages. Editing an output's value emits write_requested and marks the row until
 * set_write_result or an image holding the value settles it. Rows with a base topic take their
 * values only from take_broker_values. The lists open per connection are kept as a WatchSession
 * under a key made from the connection.
 */
#include "connection/SettingsStore.h"
#include "watch/WatchList.h"
#include "watch/WatchSession.h"
#include "watch/WatchTableModel.h"

#include <QSignalSpy>

#include <QTemporaryDir>
#include <QtTest>

// Watch list files, and their rows found again in a configuration that changed.
class TestWatchList : public QObject {
    Q_OBJECT

    static IoEntry entry(const QString &name, int address, int bit = -1)
    {
        // Entries with a bit address are one byte long and the others two, which is what the
        // table's signed word and bit rows rely on.
        IoEntry e;
        e.name = name;
        e.byte_address = address;
        e.bit_address = bit;
        e.byte_length = bit >= 0 ? 1 : 2;
        return e;
    }

    // Wraps the given rows in a file with a valid header; the tests for header errors pass a
    // header of their own.
    static QByteArray file(const QByteArray &rows, const QByteArray &head = R"("format": "pellicon-watch-list", "version": 1)")
    {
        return "{" + head + ", \"rows\": [" + rows + "]}";
    }

private slots:
    void saved_and_read_back()
    {
        WatchList list;
        // A name holding quotes, a comment with an umlaut and the same IO in two rows must all
        // survive saving and loading.
        list.name = QStringLiteral("Pumpen \"Halle 2\"");
        list.rows = {{QStringLiteral("pump_on"), QStringLiteral("mirlo_1"), DisplayFormat::Decimal, QStringLiteral("läuft?"), {}},
                     {QStringLiteral("level"), QString(), DisplayFormat::Hexadecimal, QString(), {}},
                     {QStringLiteral("level"), QString(), DisplayFormat::Float, QStringLiteral("the same IO twice"), {}}};
        // A list without values through a broker is written as before, for older programs.
        QVERIFY(!list.to_json().contains("base_topic"));
        // The broker row gives the list a base topic, so from here on it is written in the form
        // that carries one.
        list.rows.append({QStringLiteral("pump_on"), QStringLiteral("plant/orvo01"), DisplayFormat::Decimal, QString(),
                          QStringLiteral("plant/orvo01")});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pumps.json"));
        list.save(path);
        // The loaded list must equal the saved one, field by field, rows in order.
        QCOMPARE(WatchList::load(path), list);
        QVERIFY(QFile(path).size() > 0);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).size() == 1);  // no temporary file left
    }

    void bad_files_are_refused_with_a_reason_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "not JSON";
        QTest::newRow("another file") << QByteArray(R"({"format": "pellicon-io-snapshot", "version": 1})") << "no watch list";
        QTest::newRow("a later version") << file("", R"("format": "pellicon-watch-list", "version": 2)") << "version 2";
        // The version given as the text "1" is refused; the reason names version 1.
        QTest::newRow("version as text") << file("", R"("format": "pellicon-watch-list", "version": "1")") << "version 1";
        QTest::newRow("duplicate key") << file(R"({"io": "a", "io": "b"})") << "key 'io' twice";
        QTest::newRow("unknown key") << file(R"({"io": "a", "position": 3})") << "unknown key 'position'";
        QTest::newRow("unknown key at the top") << file("", R"("format": "pellicon-watch-list", "version": 1, "extra": 1)")
                                                << "unknown key 'extra'";
        QTest::newRow("rows not a list") << QByteArray(R"({"format": "pellicon-watch-list", "version": 1, "rows": {}})") << "no list of rows";
        // Rows are counted from 1 in the reasons.
        QTest::newRow("row not an object") << file("1") << "Row 1 is no object";
        QTest::newRow("row without IO") << file(R"({"io": "a"}, {"comment": "x"})") << "Row 2: 'io' must be a text";
        QTest::newRow("empty IO name") << file(R"({"io": ""})") << "names no I/O";
        QTest::newRow("comment not text") << file(R"({"io": "a", "comment": 5})") << "'comment' must be a text";
        QTest::newRow("unknown format") << file(R"({"io": "a", "shown_as": "octal"})") << "'octal'";
        QTest::newRow("empty base topic") << file(R"({"io": "a", "base_topic": ""})") << "empty base topic";
        QTest::newRow("base topic not text") << file(R"({"io": "a", "base_topic": ["x"]})") << "'base_topic' must be a text";
        QByteArray many;
        // Runs from 0 to MAX_ROWS inclusive, so the file holds one row more than allowed; the
        // reason names 10000.
        for (int i = 0; i <= WatchList::MAX_ROWS; ++i)
            many += (i ? ", " : "") + QByteArray(R"({"io": "a"})");
        QTest::newRow("too many rows") << file(many) << "at most 10000";
    }

    void bad_files_are_refused_with_a_reason()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        try {
            // from_json must throw WatchListError; reaching QFAIL means the file was taken.
            WatchList::from_json(json);
            QFAIL("the file was read");
        } catch (const WatchListError &error) {
            QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
        }
    }

    void oversized_and_missing_files()
    {
        QTemporaryDir dir;
        // Both a file that does not exist and one a byte over MAX_FILE_BYTES must throw
        // WatchListError.
        QVERIFY_EXCEPTION_THROWN(WatchList::load(dir.filePath(QStringLiteral("none.json"))), WatchListError);
        QFile big(dir.filePath(QStringLiteral("big.json")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // resize fills the file with zero bytes up to one byte over the limit.
        big.resize(WatchList::MAX_FILE_BYTES + 1);
        big.close();
        QVERIFY_EXCEPTION_THROWN(WatchList::load(big.fileName()), WatchListError);
    }

    // A row finds its IO by name wherever it is now: moved to another device, or between inputs
    // and outputs; a row whose IO is gone is missing and keeps the device it was on.
    void rows_survive_a_changed_configuration()
    {
        // The list was saved when pump_on was on mirlo_1; now position 31 is named mirlo_2.
        const DeviceList devices({{0, QStringLiteral("core")}, {31, QStringLiteral("mirlo_2")}});
        IoDescriptionMap inputs, outputs;
        inputs.insert(0, {entry(QStringLiteral("temp"), 6)});
        inputs.insert(31, {entry(QStringLiteral("pump_feedback"), 100, 3)});
        outputs.insert(31, {entry(QStringLiteral("pump_on"), 110, 0)});
        const QVector<WatchRow> rows{{QStringLiteral("pump_on"), QStringLiteral("mirlo_1"), DisplayFormat::Decimal, {}, {}},
                                    {QStringLiteral("temp"), QStringLiteral("core"), DisplayFormat::Decimal, {}, {}},
                                    {QStringLiteral("valve"), QStringLiteral("mirlo_1"), DisplayFormat::Binary, {}, {}},
                                    {QStringLiteral("pump_feedback"), QString(), DisplayFormat::Decimal, {}, {}}};
        // One resolved row for each row, in the list's order; the device name comes from the
        // current device list and not from the saved row.
        const QVector<ResolvedRow> resolved = WatchList::resolve(rows, devices, inputs, outputs);
        QCOMPARE(resolved.size(), 4);
        QCOMPARE(resolved[0].device, QStringLiteral("mirlo_2"));
        QCOMPARE(resolved[0].position, 31);
        QVERIFY(resolved[0].output);
        QCOMPARE(resolved[0].entry->byte_address, 110);
        QVERIFY(!resolved[1].output);
        QCOMPARE(resolved[1].device, QStringLiteral("core"));
        QVERIFY(resolved[2].missing());
        QCOMPARE(resolved[2].device, QStringLiteral("mirlo_1"));
        QCOMPARE(resolved[2].position, -1);
        // A row with no device is still found by its name alone, with its entry's bit address.
        QCOMPARE(resolved[3].entry->bit_address, 3);
    }

    // A value through the broker belongs to a controller of its own: never found in the connected
    // one's configuration (even under a name it has too), shown as its payload, never written
    // from the table, and old from a lost broker until it arrives again.
    void broker_rows()
    {
        const DeviceList devices({{31, QStringLiteral("mirlo_2")}});
        IoDescriptionMap inputs, outputs;
        outputs.insert(31, {entry(QStringLiteral("pump_on"), 110, 0)});
        WatchTableModel model;
        model.set_configuration(devices, inputs, outputs);
        WatchList list;
        // The second row names the same IO as the first but has a base topic; its topic contains
        // markup and must be shown exactly as written.
        list.rows = {{QStringLiteral("pump_on"), QStringLiteral("mirlo_2"), DisplayFormat::Decimal, {}, {}},
                     {QStringLiteral("pump_on"), QString(), DisplayFormat::Decimal, {}, QStringLiteral("hall/<b>orvo02</b>")}};
        model.set_list(list);
        const QModelIndex value = model.index(1, WatchTableModel::ValueColumn);
        QCOMPARE(model.index(1, WatchTableModel::DeviceColumn).data().toString(), QStringLiteral("hall/<b>orvo02</b>"));
        QCOMPARE(model.index(1, WatchTableModel::KindColumn).data().toString(), QStringLiteral("MQTT"));
        QVERIFY(!model.index(1, 0).data(WatchTableModel::MissingRole).toBool());
        // No value is shown until the broker sends one.
        QVERIFY(value.data().toString().isEmpty());

        // Only the record whose topic matches a row's base topic is taken; hall/orvo03 has no row.
        // The time is milliseconds: 3500 - 1000 = 2500 shows as 2.5 s.
        model.take_broker_values({{QStringLiteral("hall/<b>orvo02</b>"), QStringLiteral("pump_on"), QStringLiteral("True"), 1000, false},
                                  {QStringLiteral("hall/orvo03"), QStringLiteral("pump_on"), QStringLiteral("False"), 1000, false}},
                                 3500);
        QCOMPARE(value.data().toString(), QStringLiteral("True"));
        QCOMPARE(model.index(1, WatchTableModel::AgeColumn).data().toString(), QStringLiteral("2.5 s"));
        // Row 0 shows the connected controller's pump_on, which the broker record does not set.
        QVERIFY(model.index(0, WatchTableModel::ValueColumn).data().toString().isEmpty());  // the connected controller's
        QVERIFY(!(model.flags(value) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
        // Broker rows are neither editable nor checkable, and setData refuses their value.
        QVERIFY(!model.setData(value, QStringLiteral("False")));
        QVERIFY(value.data(Qt::ToolTipRole).toString().contains(QStringLiteral("MQTT view")));
        // Comments are the user's, as on every row.
        QVERIFY(model.setData(model.index(1, WatchTableModel::CommentColumn), QStringLiteral("feed pump")));

        model.set_broker_stale();
        QVERIFY(value.data(WatchTableModel::BrokerStaleRole).toBool());
        // A new configuration keeps the broker value and its stale mark; the next
        // take_broker_values clears the mark.
        model.set_configuration(devices, inputs, outputs);  // a reconnect of the watch mode keeps it
        QCOMPARE(value.data().toString(), QStringLiteral("True"));
        model.take_broker_values({{QStringLiteral("hall/<b>orvo02</b>"), QStringLiteral("pump_on"), QStringLiteral("True"), 9000, false}}, 9000);
        QVERIFY(!value.data(WatchTableModel::BrokerStaleRole).toBool());
        // The payload is the same as before, so the age still counts from 1000: 9000 - 1000 = 8000
        // shows as 8.0 s.
        QCOMPARE(model.index(1, WatchTableModel::AgeColumn).data().toString(), QStringLiteral("8.0 s"));  // unchanged since 1000
        QCOMPARE(model.list().rows.at(1).base_topic, QStringLiteral("hall/<b>orvo02</b>"));
        QCOMPARE(model.list().rows.at(1).comment, QStringLiteral("feed pump"));
    }

    // The table decodes its rows from the image handed in, reports only the rows that changed,
    // and writes outputs through the request it sends, marked until the value comes back.
    void table_passes_and_writes()
    {
        const DeviceList devices({{0, QStringLiteral("core")}, {31, QStringLiteral("mirlo_2")}});
        IoDescriptionMap inputs, outputs;
        // A signed two-byte word at 112, so the bytes FE FF read as -2.
        IoEntry word = entry(QStringLiteral("speed"), 112);
        word.is_signed = true;
        inputs.insert(0, {entry(QStringLiteral("temp"), 6)});
        outputs.insert(31, {entry(QStringLiteral("pump_on"), 110, 0), word});
        WatchList list;
        list.rows = {{QStringLiteral("temp"), {}, DisplayFormat::Hexadecimal, {}, {}},
                     {QStringLiteral("gone"), QStringLiteral("mirlo_1"), DisplayFormat::Decimal, QStringLiteral("old"), {}},
                     {QStringLiteral("pump_on"), {}, DisplayFormat::Decimal, {}, {}},
                     {QStringLiteral("speed"), {}, DisplayFormat::Decimal, {}, {}}};
        WatchTableModel model;
        // Here the list comes before the configuration, the opposite order to broker_rows; the
        // rows are resolved either way.
        model.set_list(list);
        model.set_configuration(devices, inputs, outputs);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy writes(&model, &WatchTableModel::write_requested);
        // Bytes 6 and 7 hold 34 12, shown as 0x1234; byte 110 sets the pump_on bit, so its row is
        // checked; 112 and 113 hold FE FF.
        QByteArray bytes(200, '\0');
        bytes[6] = char(0x34);
        bytes[7] = char(0x12);
        bytes[110] = char(0x01);
        bytes[112] = char(0xFE);
        bytes[113] = char(0xFF);
        model.update(ProcessImage(bytes), 1000);
        auto text = [&](int row, int column) { return model.index(row, column).data().toString(); };
        QCOMPARE(text(0, WatchTableModel::ValueColumn), QStringLiteral("0x1234"));
        QCOMPARE(text(0, WatchTableModel::DeviceColumn), QStringLiteral("core"));
        QCOMPARE(text(1, WatchTableModel::KindColumn), QStringLiteral("missing"));
        QCOMPARE(text(1, WatchTableModel::DeviceColumn), QStringLiteral("mirlo_1"));
        // A name from the list file reaches the tool tip as text, never as markup.
        model.add_row({QStringLiteral("<img src=/etc/passwd>"), {}, DisplayFormat::Decimal, {}, {}});
        const QString tip = model.index(4, WatchTableModel::NameColumn).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;img src=/etc/passwd&gt;")) && !tip.contains(QStringLiteral("<img")), qPrintable(tip));
        model.remove_rows(4, 1);
        QCOMPARE(model.index(2, WatchTableModel::ValueColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(text(3, WatchTableModel::ValueColumn), QStringLiteral("-2"));
        QCOMPARE(text(3, WatchTableModel::AgeColumn), QStringLiteral("0.0 s"));

        // A pass without a change reports the ages only.
        changed.clear();
        // The image is unchanged, so only one dataChanged comes, for the age column; 13500 - 1000
        // = 12500 shows as 12 s.
        model.update(ProcessImage(bytes), 13500);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().column(), int(WatchTableModel::AgeColumn));
        QCOMPARE(text(3, WatchTableModel::AgeColumn), QStringLiteral("12 s"));

        // Inputs and missing rows take no value; an output does, checked by the codec.
        QVERIFY(!model.setData(model.index(0, WatchTableModel::ValueColumn), QStringLiteral("0x1")));
        QVERIFY(!model.setData(model.index(1, WatchTableModel::ValueColumn), QStringLiteral("1")));
        // -300 fits the signed two-byte range while 40000 does not; the codec refuses it and
        // nothing is emitted.
        QVERIFY(!model.setData(model.index(3, WatchTableModel::ValueColumn), QStringLiteral("40000")));  // out of range
        QVERIFY(!model.setData(model.index(3, WatchTableModel::ValueColumn), QStringLiteral("ten")));
        QVERIFY(writes.isEmpty());
        QVERIFY(model.setData(model.index(3, WatchTableModel::ValueColumn), QStringLiteral("-300")));
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0][0].toString(), QStringLiteral("speed"));
        // -300 is 0xFED4 as two bytes, sent little-endian as d4 fe.
        QCOMPARE(writes[0][1].toByteArray(), QByteArray::fromHex("d4fe"));
        QCOMPARE(model.index(3, 0).data(WatchTableModel::WriteStateRole).toInt(), int(WatchTableModel::WriteState::Pending));
        QVERIFY(model.setData(model.index(2, WatchTableModel::ValueColumn), Qt::Unchecked, Qt::CheckStateRole));
        // A bit output is written through its check state, which becomes a write request with
        // false.
        QCOMPARE(writes[1][1], QVariant(false));
        // A refused write marks its row Refused.
        model.set_write_result(QStringLiteral("pump_on"), false);
        QCOMPARE(model.index(2, 0).data(WatchTableModel::WriteStateRole).toInt(), int(WatchTableModel::WriteState::Refused));
        bytes[112] = char(0xD4);
        bytes[113] = char(0xFE);
        // The image now holds d4 fe, the written value, so the row's Pending mark is cleared by
        // this update.
        model.update(ProcessImage(bytes), 14000);
        QCOMPARE(model.index(3, 0).data(WatchTableModel::WriteStateRole).toInt(), int(WatchTableModel::WriteState::None));
        QCOMPARE(text(3, WatchTableModel::ValueColumn), QStringLiteral("-300"));

        // Comments and formats go back into the list; the missing row stays in it.
        QVERIFY(model.setData(model.index(0, WatchTableModel::CommentColumn), QStringLiteral("Vorlauf")));
        model.set_format(3, DisplayFormat::Binary);
        // 0xFED4 in binary, high byte first, with an underscore between the bytes.
        QCOMPARE(text(3, WatchTableModel::ValueColumn), QStringLiteral("0b11111110_11010100"));
        QVERIFY(!model.format_allowed(2, DisplayFormat::Hexadecimal));  // a bit has no format
        const WatchList saved = model.list();
        QCOMPARE(saved.rows.size(), 4);
        QCOMPARE(saved.rows[0].comment, QStringLiteral("Vorlauf"));
        // The row was saved without a device; the device it was found on is written back into the
        // list.
        QCOMPARE(saved.rows[0].device, QStringLiteral("core"));
        // The missing row keeps the device it was saved with.
        QCOMPARE(saved.rows[1].device, QStringLiteral("mirlo_1"));
        QCOMPARE(saved.rows[3].format, DisplayFormat::Binary);
    }

    // The lists a connection had open: kept in its own settings entry and read back; an entry
    // that is damaged yields no lists rather than standing in the way, and one without lists
    // leaves no entry behind.
    void sessions_are_kept_per_connection()
    {
        QTemporaryDir folder;
        // Points the settings store at the temporary folder, so the test writes no real user
        // settings wherever the store reads this variable.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        SettingsStore store(QStringLiteral("pellicon-test"), QStringLiteral("watch"));
        WatchSession session;
        // One list is kept by its path and the other only by its content.
        session.lists = {{QStringLiteral("/tmp/a.json"), {}}, {{}, QByteArray(R"({"format":"pellicon-watch-list"})")}};
        session.current = 1;
        session.open = true;
        const QString key = WatchSession::key(QStringLiteral("id/with slashes"));
        // The connection's id may contain slashes, but the key made from it has none after its
        // "watch_table/" prefix, and two ids give two keys.
        QVERIFY(!key.mid(QStringLiteral("watch_table/").size()).contains(QLatin1Char('/')));
        QVERIFY(key != WatchSession::key(QStringLiteral("another")));
        session.save(store, key);
        QCOMPARE(WatchSession::load(store, key), session);

        // Not JSON, a list entry with nothing in it, lists that are not an array, and a key given
        // twice; each must load as an empty session.
        const QByteArray damaged[] = {"{", R"({"lists": [{}], "current": 0})", R"({"lists": 3})",
                                      R"({"lists": [], "lists": []})"};
        for (const QByteArray &json : damaged) {
            store.setValue(key, json);
            QCOMPARE(WatchSession::load(store, key), WatchSession());
        }
        // Saving a session without lists removes the entry instead of storing an empty one.
        WatchSession().save(store, key);
        QVERIFY(!store.value(key).isValid());
    }
};

QTEST_APPLESS_MAIN(TestWatchList)
#include "tst_watchlist.moc"
