/*
 * Tests OrvoSettings, the saved record of one connection, against SettingsStore objects whose
 * "connections" array holds one entry per connection. A record built with std::nullopt is new, and
 * one built with an index is loaded from that entry. save_settings either writes back over the
 * record's own entry or appends a new one. A record without a stored id loads as "legacy" and gets
 * a fresh id when it is written back over its entry. The tests also cover failed loads, defaults
 * for missing or damaged values, all_orvo_settings, find_orvo_settings and import_old_settings.
 */
#include "connection/OrvoSettings.h"
#include "connection/SettingsStore.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Every test works on real stores in a temporary configuration folder.
class TestOrvoSettings : public QObject {
    Q_OBJECT

private:
    // XDG_CONFIG_HOME points here from initTestCase, so every store in this file lives in a
    // throwaway folder.
    QTemporaryDir config_;
    std::unique_ptr<SettingsStore> store_;
    // Gives each new store a distinct name, "store0", "store1" and so on, so every store starts
    // empty.
    int next_store_ = 0;

    // Writes raw entries into the array, as an older program or a hand edit would have.
    static void write_raw(SettingsStore &store, const QList<QVariantMap> &entries)
    {
        store.locked([&](QSettings &s) {
            // beginWriteArray writes the list's size as the array size. Keys and values go in
            // unchecked, so tests can store entries the record itself would never write.
            s.beginWriteArray(QStringLiteral("connections"), static_cast<int>(entries.size()));
            for (int i = 0; i < entries.size(); ++i) {
                s.setArrayIndex(i);
                for (auto it = entries[i].cbegin(); it != entries[i].cend(); ++it)
                    s.setValue(it.key(), it.value());
            }
            s.endArray();
        });
    }

    static int count(SettingsStore &store)
    {
        return store.locked([](QSettings &s) {
            // beginReadArray returns the stored size value, not the number of entries present, so
            // count shows what the last write left as the size.
            const int n = s.beginReadArray(QStringLiteral("connections"));
            // The array group must be closed before returning, or later reads on this QSettings
            // would stay inside "connections".
            s.endArray();
            return n;
        });
    }

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path())); }
    // QtTest calls this before each test function and each data row.
    // unix_socket_is_stored_without_tunnel also calls it directly to get an empty store for each
    // address.
    void init() { store_ = std::make_unique<SettingsStore>(QStringLiteral("test"), QStringLiteral("store%1").arg(next_store_++)); }

    void new_record_gets_id_and_is_appended()
    {
        // An entry with id "a" already sits at index 0, so the new record must land behind it at
        // index 1.
        write_raw(*store_, {{{"name", "first"}, {"address", "10.0.0.1"}, {"internal_id", "a"}}});
        OrvoSettings record(std::nullopt, store_.get());
        record.name = QStringLiteral("second");
        record.save_settings();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(record.internal_id).hasMatch());
        QCOMPARE(count(*store_), 2);

        // Saving the same record again writes over index 1 by its id instead of appending, so the
        // count stays 2 and entry 0 keeps the name "first".
        record.port = 1234;
        record.save_settings();
        QCOMPARE(count(*store_), 2);
        const OrvoSettings loaded(1, store_.get());
        QCOMPARE(loaded.internal_id, record.internal_id);
        QCOMPARE(loaded.port, 1234);
        QCOMPARE(OrvoSettings(0, store_.get()).name, QStringLiteral("first"));
    }

    void every_field_round_trips()
    {
        OrvoSettings record(std::nullopt, store_.get());
        record.name = QStringLiteral("Hall 3");
        record.folder = QStringLiteral("Plant/North");
        record.address = QStringLiteral("orvo.local");
        record.port = 1;
        record.timeout = 9;
        record.ssh_use_tunnel = false;
        record.ssh_port = 2222;
        record.ssh_user = QStringLiteral("admin");
        record.ssh_saved_password = true;
        record.last_dir_upload = QStringLiteral("/a");
        record.last_file_upload = QStringLiteral("/b/prog.py");
        record.last_dir_lumexa = QStringLiteral("/c");
        record.last_dir_kavrin = QStringLiteral("/d");
        record.last_dir_selected = QStringLiteral("/e");
        record.last_lumexa_file = QStringLiteral("/f.rsc");
        record.last_tar_file = QStringLiteral("/g.tgz");
        record.last_zip_file = QStringLiteral("/h.zip");
        record.watch_files = QStringList{QStringLiteral("only one")};
        record.watch_path = QStringLiteral("/i");
        // Geometry values are raw bytes, so byte arrays must come back from the store unchanged.
        record.debug_geos = {{0, QByteArray("\x01\x02", 2)}, {31, QByteArray("geo")}};
        record.debug_formats = {{"gw_long_out", "float"}, {"a/b c=d", "hex"}};  // names are not key paths
        record.save_settings();
        // The comparison uses equality over the whole record, so any single field that fails to
        // save or load fails this test.
        QCOMPARE(OrvoSettings(0, store_.get()), record);
    }

    void missing_keys_take_defaults()
    {
        // An entry from before ids existed holds only a name and an address. Every other field has
        // to come from the defaults checked below.
        write_raw(*store_, {{{"name", "old"}, {"address", "10.0.0.5"}}});
        const OrvoSettings loaded(0, store_.get());
        QCOMPARE(loaded.internal_id, QStringLiteral("legacy"));
        QCOMPARE(loaded.port, 55123);
        QCOMPARE(loaded.timeout, 5);
        QCOMPARE(loaded.ssh_use_tunnel, true);
        QCOMPARE(loaded.ssh_user, QStringLiteral("pi"));
        QCOMPARE(loaded.last_file_upload, QStringLiteral("."));
        QVERIFY(loaded.watch_files.isEmpty());
        QVERIFY(loaded.debug_geos.isEmpty());
    }

    void legacy_record_is_matched_by_address()
    {
        write_raw(*store_, {{{"name", "a"}, {"address", "10.0.0.1"}, {"internal_id", "x"}},
                            {{"name", "b"}, {"address", "10.0.0.2"}},
                            {{"name", "c"}, {"address", "10.0.0.3"}, {"internal_id", "y"}}});
        // Entry 1 has no internal_id, so it loads with the id "legacy".
        OrvoSettings legacy(1, store_.get());
        QCOMPARE(legacy.internal_id, QStringLiteral("legacy"));
        legacy.name = QStringLiteral("b renamed");
        // Written back over its own entry at index 1, the legacy record gets a fresh id, and
        // entries 0 and 2 keep theirs.
        legacy.save_settings();
        QVERIFY(legacy.internal_id != QStringLiteral("legacy"));
        QCOMPARE(count(*store_), 3);  // overwritten in place, the entries behind it kept
        QCOMPARE(OrvoSettings(1, store_.get()).internal_id, legacy.internal_id);
        QCOMPARE(OrvoSettings(1, store_.get()).name, QStringLiteral("b renamed"));
        QCOMPARE(OrvoSettings(2, store_.get()).internal_id, QStringLiteral("y"));

        // A legacy record whose address is not stored is appended and stays legacy.
        OrvoSettings stranger(std::nullopt, store_.get());
        stranger.internal_id = QStringLiteral("legacy");
        stranger.address = QStringLiteral("10.9.9.9");
        stranger.save_settings();
        QCOMPARE(stranger.internal_id, QStringLiteral("legacy"));
        QCOMPARE(count(*store_), 4);
    }

    void unix_socket_is_stored_without_tunnel()
    {
        // Both an absolute path and a path starting with "./" count as Unix socket addresses.
        for (const QString &address : {QStringLiteral("/run/kelmond/xmlrpc.socket"), QStringLiteral("./kelmond.sock")}) {
            init();
            OrvoSettings record(std::nullopt, store_.get());
            record.address = address;
            // Port 0 is accepted for a socket, while the same value makes loading fail for an IP
            // address (see the "port 0" row below).
            record.port = 0;
            record.ssh_use_tunnel = true;
            QVERIFY(record.is_unix_socket());
            record.save_settings();
            QCOMPARE(record.ssh_use_tunnel, true);  // the record in memory keeps its value
            const OrvoSettings loaded(0, store_.get());
            // The stored tunnel flag is false even though the record said true, and port 0 loads
            // without the IP port error.
            QCOMPARE(loaded.ssh_use_tunnel, false);
            QCOMPARE(loaded.port, 0);
        }
    }

    // Each row gives one stored entry and the exact SettingsError message that load_from_index
    // must throw for it.
    void invalid_entries_fail_to_load_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("Could not get all required values from saved settings");
        QTest::newRow("empty name") << QVariantMap{{"name", ""}, {"address", "10.0.0.1"}} << required;
        QTest::newRow("no address") << QVariantMap{{"name", "x"}} << required;
        QTest::newRow("port 0") << QVariantMap{{"name", "x"}, {"address", "10.0.0.1"}, {"port", 0}}
                                << QStringLiteral("Port is required for IP connections");
    }

    void invalid_entries_fail_to_load()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(QString, message);
        write_raw(*store_, {entry});
        OrvoSettings record(std::nullopt, store_.get());
        // The copy is kept to prove that a failed load changes no field of the record.
        const OrvoSettings before = record;
        try {
            record.load_from_index(0);
            QFAIL("loaded an invalid entry");
        } catch (const SettingsError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QCOMPARE(record, before);
        // The store is left usable: a record can be appended after the failure.
        OrvoSettings next(std::nullopt, store_.get());
        // The new entry is appended behind the invalid one, giving a size of 2. The invalid entry
        // is not removed by the failed load.
        next.save_settings();
        QCOMPARE(count(*store_), 2);
    }

    // A damaged number costs the field, never the connection; the log names entry and field.
    void damaged_numbers_take_their_defaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        // Defaults are port 55123, timeout 5 and ssh_port 22. "99999999999" does not fit in 32
        // bits, and 65536 fits but is past the port range, so both fall back to 55123.
        QTest::newRow("port not a number") << "port" << QVariant("abc") << 55123;
        QTest::newRow("port negative") << "port" << QVariant(-1) << 55123;
        QTest::newRow("port beyond 32 bits") << "port" << QVariant("99999999999") << 55123;
        QTest::newRow("port beyond 65535") << "port" << QVariant(65536) << 55123;
        QTest::newRow("timeout empty") << "timeout" << QVariant("") << 5;
        // A timeout of 0 counts as unusable, not as "no timeout".
        QTest::newRow("timeout zero") << "timeout" << QVariant(0) << 5;
        QTest::newRow("ssh_port not a number") << "ssh_port" << QVariant("twenty-two") << 22;
        // A number stored as the string "2222" is converted and kept, with no warning.
        QTest::newRow("ssh_port kept") << "ssh_port" << QVariant("2222") << 2222;
    }

    void damaged_numbers_take_their_defaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        // The damaged value sits in entry 1 behind a good entry, so the warning must name "Saved
        // connection 1".
        write_raw(*store_, {{{"name", "x"}, {"address", "10.0.0.1"}},
                            {{"name", "y"}, {"address", "10.0.0.2"}, {key, stored}}});
        // An ignoreMessage that is never matched fails the test, so every damaged row must log.
        // The pattern also fixes the wording, for example "Saved connection 1: field 'port' has
        // the unusable value ..., using 55123".
        if (expected != 2222)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Saved connection 1: field '%1' has the "
                                                                                 "unusable value .*, using %2$")
                                                                      .arg(key)
                                                                      .arg(expected)));
        const OrvoSettings loaded(1, store_.get());
        // Collecting the three numbers in a map lets each row check whichever field its key names.
        const QMap<QString, int> fields{{"port", loaded.port}, {"timeout", loaded.timeout}, {"ssh_port", loaded.ssh_port}};
        QCOMPARE(fields.value(key), expected);
    }

    // The array is read by the entries that exist, whatever its size claims, and the next save
    // writes a size that covers them.
    void size_claiming_more_entries_than_exist()
    {
        write_raw(*store_, {{{"name", "a"}, {"address", "10.0.0.1"}, {"internal_id", "a"}},
                            {{"name", "b"}, {"address", "10.0.0.2"}, {"internal_id", "b"}}});
        // The size is forced to the largest 32-bit int. Listing must still return just the two
        // real entries rather than trust that size.
        store_->setValue(QStringLiteral("connections/size"), 2147483647);
        QCOMPARE(all_orvo_settings(*store_).size(), 2);

        OrvoSettings added(std::nullopt, store_.get());
        // The appended record goes to index 2, and the save writes 3 as the size in place of the
        // forced value.
        added.save_settings();
        QCOMPARE(count(*store_), 3);
        const QList<OrvoSettings> all = all_orvo_settings(*store_);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[2].internal_id, added.internal_id);
    }

    // Connections that only share an address stay apart.
    void legacy_save_keeps_other_connections_with_the_same_address()
    {
        write_raw(*store_, {{{"name", "direct"}, {"address", "10.0.0.1"}, {"internal_id", "d"}},
                            {{"name", "old one"}, {"address", "10.0.0.1"}},
                            {{"name", "old two"}, {"address", "10.0.0.1"}}});
        // Loaded from index 2, the record saves back to index 2, not to index 1, the first id-less
        // entry with the same address.
        OrvoSettings second(2, store_.get());
        second.name = QStringLiteral("old two renamed");
        second.save_settings();
        QCOMPARE(count(*store_), 3);
        QCOMPARE(OrvoSettings(0, store_.get()).internal_id, QStringLiteral("d"));
        QCOMPARE(OrvoSettings(1, store_.get()).name, QStringLiteral("old one"));
        QCOMPARE(OrvoSettings(2, store_.get()).name, QStringLiteral("old two renamed"));
        QCOMPARE(OrvoSettings(2, store_.get()).internal_id, second.internal_id);

        // A legacy record whose own entry went away does not take over the one with an id.
        write_raw(*store_, {{{"name", "direct"}, {"address", "10.0.0.1"}, {"internal_id", "d"}}});
        OrvoSettings orphan(std::nullopt, store_.get());
        orphan.internal_id = QStringLiteral("legacy");
        orphan.address = QStringLiteral("10.0.0.1");
        // With only one stored entry, which has an id, the orphan is appended. Entry 0 keeps its
        // name, and the size becomes 2.
        orphan.save_settings();
        QCOMPARE(OrvoSettings(0, store_.get()).name, QStringLiteral("direct"));
        QCOMPARE(count(*store_), 2);
    }

    void find_follows_the_connection()
    {
        write_raw(*store_, {{{"name", "a"}, {"address", "10.0.0.1"}, {"internal_id", "a"}},
                            {{"name", "b"}, {"address", "10.0.0.2"}, {"internal_id", "b"}},
                            {{"name", "old"}, {"address", "10.0.0.3"}}});
        // find_orvo_settings takes an index, an id and an address. An id that sits at the given
        // index is found there.
        QCOMPARE(find_orvo_settings(1, "b", "10.0.0.2", store_.get())->name, QStringLiteral("b"));
        // When the given index holds another entry, the id is looked for elsewhere: "b" is found
        // at index 1 although index 0 was given.
        QCOMPARE(find_orvo_settings(0, "b", "10.0.0.2", store_.get())->name, QStringLiteral("b"));  // moved
        // A legacy id is found at the given index when that entry's address matches. At index 1,
        // which holds another entry, nothing is returned, even though entry 2 has that address.
        QCOMPARE(find_orvo_settings(2, "legacy", "10.0.0.3", store_.get())->name, QStringLiteral("old"));
        QVERIFY(!find_orvo_settings(1, "legacy", "10.0.0.3", store_.get()));
        QVERIFY(!find_orvo_settings(0, "gone", "10.0.0.9", store_.get()));
    }

    void listing_skips_bad_entries()
    {
        // This test uses the store returned by settings() and the argument-less
        // all_orvo_settings(), not store_.
        write_raw(settings(), {{{"name", "good"}, {"address", "10.0.0.1"}},
                               {{"name", ""}, {"address", "10.0.0.2"}},
                               {{"name", "also good"}, {"address", "/run/k.sock"}}});
        // The entry with an empty name is left out without failing the listing. The socket entry
        // has no port and is still listed.
        const QList<OrvoSettings> all = all_orvo_settings();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].name, QStringLiteral("good"));
        QCOMPARE(all[1].name, QStringLiteral("also good"));
    }

    void geometry_map_that_is_no_map_is_ignored()
    {
        // A string where a map is expected leaves the geometry map empty, and the entry still
        // loads.
        write_raw(*store_, {{{"name", "x"}, {"address", "10.0.0.1"}, {"debug_geos", "not a map"}}});
        QVERIFY(OrvoSettings(0, store_.get()).debug_geos.isEmpty());
    }

    // Stored IO formats keep only known formats of named IOs, up to the limit; remembering
    // stops at the limit, while changing or forgetting a remembered IO always works.
    void io_formats_are_checked_and_bounded()
    {
        // Entry 1 keeps "a" as hex and "e" as float. It drops "octal", the number 3, the list and
        // the empty IO name.
        write_raw(*store_, {{{"name", "x"}, {"address", "10.0.0.1"}, {"debug_formats", "not a map"}},
                            {{"name", "y"}, {"address", "10.0.0.2"},
                             {"debug_formats", QVariantMap{{"a", "hex"}, {"b", "octal"}, {"c", 3}, {"d", QVariantList{"bin"}},
                                                           {"", "bin"}, {"e", "float"}}}}});
        QVERIFY(OrvoSettings(0, store_.get()).debug_formats.isEmpty());
        QCOMPARE(OrvoSettings(1, store_.get()).debug_formats, (QMap<QString, QString>{{"a", "hex"}, {"e", "float"}}));

        QVariantMap many;
        // Ten more entries than the limit are stored, and loading keeps exactly MAX_DEBUG_FORMATS
        // of them.
        for (int i = 0; i < OrvoSettings::MAX_DEBUG_FORMATS + 10; ++i)
            many.insert(QStringLiteral("io_%1").arg(i), QStringLiteral("bin"));
        write_raw(*store_, {{{"name", "z"}, {"address", "10.0.0.3"}, {"debug_formats", many}}});
        OrvoSettings full(0, store_.get());
        QCOMPARE(full.debug_formats.size(), OrvoSettings::MAX_DEBUG_FORMATS);
        // At the limit a new IO name is refused, and remember_debug_format returns false.
        QVERIFY(!full.remember_debug_format(QStringLiteral("new"), QStringLiteral("hex")));
        const QString known = full.debug_formats.firstKey();
        QVERIFY(full.remember_debug_format(known, QStringLiteral("float")));
        QCOMPARE(full.debug_formats.value(known), QStringLiteral("float"));
        // An empty format forgets the IO and returns true, which frees one place for "new" on the
        // next call.
        QVERIFY(full.remember_debug_format(known, QString()));
        QVERIFY(!full.debug_formats.contains(known));
        QVERIFY(full.remember_debug_format(QStringLiteral("new"), QStringLiteral("hex")));
        QVERIFY(!full.remember_debug_format(QStringLiteral("other"), QStringLiteral("octal")));
    }

    // Two old connections to one controller (direct and over SSH) stay two connections; a
    // connection saved before the import with that address is replaced once.
    void import_keeps_connections_that_share_an_address()
    {
        // The old store is a second SettingsStore in the same temporary configuration folder.
        SettingsStore old_store(QStringLiteral("test"), QStringLiteral("old_shared%1").arg(next_store_));
        write_raw(old_store, {{{"name", "direct"}, {"address", "10.0.0.1"}, {"ssh_use_tunnel", false}},
                              {{"name", "ssh"}, {"address", "10.0.0.1"}, {"ssh_use_tunnel", true}},
                              {{"name", "third"}, {"address", "10.0.0.1"}, {"ssh_use_tunnel", true}}});
        write_raw(*store_, {{{"name", "mine"}, {"address", "10.0.0.1"}, {"internal_id", "0123"}}});
        import_old_settings(old_store, *store_);
        const QList<OrvoSettings> all = all_orvo_settings(*store_);
        QStringList names;
        for (const OrvoSettings &record : all)
            names << record.name;
        QCOMPARE(names, (QStringList{"direct", "ssh", "third"}));
        // The entry that replaced "mine" gets a fresh id, neither the one it replaced nor
        // "legacy".
        QVERIFY(all[0].internal_id != QStringLiteral("0123") && all[0].internal_id != QStringLiteral("legacy"));

        // Each imported entry later saves back into its own place.
        OrvoSettings third = all[2];
        third.timeout = 7;
        // The copy taken from index 2 saves back only to index 2, so index 1 keeps the default
        // timeout of 5.
        third.save_settings();
        QCOMPARE(OrvoSettings(1, store_.get()).timeout, 5);
        QCOMPARE(OrvoSettings(2, store_.get()).timeout, 7);
        QCOMPARE(count(*store_), 3);
    }

    void import_runs_once()
    {
        SettingsStore old_store(QStringLiteral("test"), QStringLiteral("old"));
        write_raw(old_store, {{{"name", "same address"}, {"address", "10.0.0.1"}},
                              {{"name", ""}, {"address", "broken"}},
                              {{"name", "new one"}, {"address", "10.0.0.7"}}});
        write_raw(*store_, {{{"name", "mine"}, {"address", "10.0.0.1"}, {"internal_id", "0123"}}});

        // Old entry 1 has an empty name, so it cannot load. The import logs this warning and skips
        // the entry instead of stopping.
        QTest::ignoreMessage(QtWarningMsg, "Could not import saved connection 1");
        import_old_settings(old_store, *store_);
        QCOMPARE(count(*store_), 2);
        const OrvoSettings replaced(0, store_.get());
        // "same address" replaced "mine" at index 0 with a fresh id. "new one" was appended at
        // index 1 and kept the id "legacy".
        QCOMPARE(replaced.name, QStringLiteral("same address"));
        QVERIFY(replaced.internal_id != QStringLiteral("legacy") && replaced.internal_id != QStringLiteral("0123"));
        QCOMPARE(OrvoSettings(1, store_.get()).internal_id, QStringLiteral("legacy"));
        // This flag in the new store marks the import as done and is what stops later imports.
        QVERIFY(store_->value(QStringLiteral("pellicon/imported_settings")).toBool());

        // A second start imports nothing, even when the old store changed.
        write_raw(old_store, {{{"name", "later"}, {"address", "10.0.0.8"}}});
        import_old_settings(old_store, *store_);
        QCOMPARE(count(*store_), 2);
    }
};

QTEST_GUILESS_MAIN(TestOrvoSettings)
#include "tst_orvosettings.moc"
