// The cache of IO descriptions of controllers met before: what it keeps, what it refuses to read,
// its bound, and the recorder that fills it from a real connection to the emulator.
#include "connection/ConnectionManager.h"
#include "connection/PickleWriter.h"
#include "iodata/IoDescriptionCache.h"
#include "iodata/IoDescriptionRecorder.h"
#include "support/Emulator.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a minimal IO entry with only a name and a byte address set, which is all the lookups
// below need.
IoEntry entry(const QString &name, int address)
{
    IoEntry e;
    e.name = name;
    e.byte_address = address;
    return e;
}

// Puts one IO list under key 0 of a description map and serializes it with PickleWriter, giving
// bytes of the kind the cache accepts as an inputs or outputs pickle.
QByteArray pickle_of(const IoList &ios)
{
    IoDescriptionMap map;
    map.insert(0, ios);
    return PickleWriter::write(map.to_value());
}

// One input I_1 and one output O_1 with no name in common, so remember_description accepts INPUTS
// with OUTPUTS but refuses INPUTS with INPUTS further down.
const QByteArray INPUTS = pickle_of({entry(QStringLiteral("I_1"), 0)});
const QByteArray OUTPUTS = pickle_of({entry(QStringLiteral("O_1"), 1)});

}  // namespace

class TestIoDescriptionCache : public QObject {
    Q_OBJECT

private slots:
    void keeps_description_and_base_topic();
    void damaged_file_is_ignored_data();
    void damaged_file_is_ignored();
    void keeps_a_bounded_number_of_files();
    void recorder_keeps_what_the_connection_offers();
};

void TestIoDescriptionCache::keeps_description_and_base_topic()
{
    QTemporaryDir dir;
    const IoDescriptionCache cache(dir.path());
    // A fresh directory holds nothing, so load finds no entry for any id.
    QVERIFY(!cache.load(QStringLiteral("c1")));

    // The base topic first (the MQTT settings were read), then the description: both are kept.
    QVERIFY(cache.remember_base_topic(QStringLiteral("c1"), QStringLiteral("Plant"), QStringLiteral("plant/orvo01")));
    // A base topic alone already makes an entry that load returns, but one without a description.
    QVERIFY(!cache.load(QStringLiteral("c1"))->has_description());
    QVERIFY(cache.remember_description(QStringLiteral("c1"), QStringLiteral("Plant"), INPUTS, OUTPUTS));
    const auto kept = cache.load(QStringLiteral("c1"));
    QVERIFY(kept && kept->has_description());
    QCOMPARE(kept->base_topic, QStringLiteral("plant/orvo01"));
    // Starts true so that the first find proves it writes false for an input rather than leaving
    // the flag as it was.
    bool output = true;
    QVERIFY(kept->find(QStringLiteral("I_1"), &output) && !output);
    QVERIFY(kept->find(QStringLiteral("O_1"), &output) && output);
    QVERIFY(!kept->find(QStringLiteral("X")));

    // Two connections to controllers of one base topic: the one met last counts.
    QTest::qWait(5);
    // The wait above puts c2's saves after c1's, so find_base_topic resolves the shared topic to
    // c2.
    QVERIFY(cache.remember_description(QStringLiteral("c2"), QStringLiteral("Plant again"), OUTPUTS, INPUTS));
    QVERIFY(cache.remember_base_topic(QStringLiteral("c2"), QStringLiteral("Plant again"), QStringLiteral("plant/orvo01")));
    QCOMPARE(cache.find_base_topic(QStringLiteral("plant/orvo01"))->connection_id, QStringLiteral("c2"));
    // Topics match as a whole: a prefix of a kept topic finds nothing.
    QVERIFY(!cache.find_base_topic(QStringLiteral("plant")));

    // Answers that are no description are not kept, and the old one stays.
    QString error;
    // A refusal fills the error text, and c1's earlier description still answers for O_1 after
    // both refusals.
    QVERIFY(!cache.remember_description(QStringLiteral("c1"), QStringLiteral("Plant"), "garbage", OUTPUTS, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!cache.remember_description(QStringLiteral("c1"), QStringLiteral("Plant"), INPUTS, INPUTS, &error));  // a name twice
    QVERIFY(cache.load(QStringLiteral("c1"))->find(QStringLiteral("O_1")));
    // The connection id never becomes a path.
    QVERIFY(cache.remember_base_topic(QStringLiteral("../../x"), QStringLiteral("x"), QStringLiteral("b")));
    // Three files, one each for c1, c2 and the dotted id, all inside the cache directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

void TestIoDescriptionCache::damaged_file_is_ignored_data()
{
    // A well-formed record for c1, encoded once; every damaged row below starts from these bytes.
    CachedDescription good;
    good.connection_id = QStringLiteral("c1");
    good.base_topic = QStringLiteral("plant/orvo01");
    good.saved_ms = 1;
    good.inputs_pickle = INPUTS;
    good.outputs_pickle = OUTPUTS;
    const QByteArray valid = IoDescriptionCache::encode(good);
    // Parses the valid encoding, overwrites one top-level key and serializes again, so each such
    // row differs from a good file in a single field.
    auto edited = [&](const char *key, const QJsonValue &value) {
        QJsonObject object = QJsonDocument::fromJson(valid).object();
        object.insert(QLatin1String(key), value);
        return QJsonDocument(object).toJson();
    };
    // Encoded correctly but for id c2, so it must be refused when it sits in c1's file.
    CachedDescription other = good;
    other.connection_id = QStringLiteral("c2");
    // A class reference: the pickle reader builds plain values only.
    const QByteArray object_pickle("\x80\x02}q\x00K\x00]q\x01" "cposix\nsystem\nq\x02" "as.", 29);

    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("{");
    QTest::newRow("cut short") << valid.left(valid.size() / 2);
    QTest::newRow("another format") << edited("format", 2);
    QTest::newRow("no base64") << edited("inputs", QStringLiteral("!!"));
    QTest::newRow("no pickle") << edited("inputs", QString::fromLatin1(QByteArray("hello").toBase64()));
    QTest::newRow("pickle of an object") << edited("inputs", QString::fromLatin1(object_pickle.toBase64()));
    QTest::newRow("only inputs") << edited("outputs", QString());
    QTest::newRow("time of another type") << edited("saved", QStringLiteral("yesterday"));
    // Adds a second format key by text replacement, since a QJsonObject cannot hold a key twice.
    QTest::newRow("a key twice") << QByteArray(valid).replace("{", "{\"format\":1,");
    // One byte over the limit, so the size check alone has to refuse it, whatever the content.
    QTest::newRow("too large") << QByteArray(IoDescriptionCache::MAX_FILE_BYTES + 1, ' ');
    QTest::newRow("another connection's") << IoDescriptionCache::encode(other);
}

void TestIoDescriptionCache::damaged_file_is_ignored()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const IoDescriptionCache cache(dir.path());
    // This makes exactly one file in the empty directory, so the first entry listed is c1's file,
    // which the row's bytes then overwrite.
    QVERIFY(cache.remember_base_topic(QStringLiteral("c1"), QStringLiteral("Plant"), QStringLiteral("plant/orvo01")));
    const QString path = QDir(dir.path()).entryInfoList(QDir::Files).value(0).absoluteFilePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // The warning is expected here; Qt Test fails the test if an expected message is never logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring the cached IO description .*")));
    QVERIFY(!cache.load(QStringLiteral("c1")));
    // Ignored, never in the way: a new description replaces it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring the cached IO description .*")));
    // remember_description logs the same warning, so it meets the damaged file, and still succeeds
    // and replaces it.
    QVERIFY(cache.remember_description(QStringLiteral("c1"), QStringLiteral("Plant"), INPUTS, OUTPUTS));
    QVERIFY(cache.load(QStringLiteral("c1"))->has_description());
}

void TestIoDescriptionCache::keeps_a_bounded_number_of_files()
{
    QTemporaryDir dir;
    const IoDescriptionCache cache(dir.path());
    // Three ids beyond the bound, each making one file; the final count shows that some are
    // removed to stay at MAX_FILES.
    for (int i = 0; i < IoDescriptionCache::MAX_FILES + 3; ++i)
        QVERIFY(cache.remember_base_topic(QString::number(i), QStringLiteral("c"), QStringLiteral("b")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), IoDescriptionCache::MAX_FILES);
}

void TestIoDescriptionCache::recorder_keeps_what_the_connection_offers()
{
    QTemporaryDir dir;
    const IoDescriptionCache cache(dir.path());
    Emulator emulator;
    QVERIFY(emulator.start());
    // Gives the emulator the base topic that the recorder is expected to keep.
    emulator.control(QStringLiteral("update_config"), {QVariantMap{{QStringLiteral("mqttbasetopic"), QStringLiteral("plant/orvo01")}}});
    ConnectionManager manager;
    set_cm(&manager);
    IoDescriptionRecorder recorder(manager, cache);
    // Each recorded signal carries the connection id as its first argument.
    QSignalSpy recorded(&recorder, &IoDescriptionRecorder::recorded);
    OrvoSettings record = emulator.tcp_record();
    // The id under which the cache keeps this connection, looked up with load below.
    record.internal_id = QStringLiteral("emulator-1");

    // The process-image server is not running: connecting does not start it, only the base topic
    // is kept.
    QVERIFY(manager.kelmond_connect(record));
    QTRY_COMPARE(recorded.size(), 1);
    QCOMPARE(recorded.at(0).at(0).toString(), QStringLiteral("emulator-1"));
    auto kept = cache.find_base_topic(QStringLiteral("plant/orvo01"));
    QVERIFY(kept && !kept->has_description());
    // The description function is not offered while the server is stopped, which is why only the
    // base topic was kept.
    QVERIFY(!manager.has_xml_func(QStringLiteral("ps_inps")));

    // Once it runs (the watch mode started it), the description is kept too.
    QCOMPARE(manager.call_remote_function(QStringLiteral("psstart")), QVariant(true));
    // record() asks again explicitly; the spy counts a second signal once it is done.
    recorder.record();
    QTRY_COMPARE(recorded.size(), 2);
    kept = cache.load(QStringLiteral("emulator-1"));
    QVERIFY(kept && kept->has_description());
    QCOMPARE(kept->base_topic, QStringLiteral("plant/orvo01"));
    bool output = false;
    QVERIFY(kept->find(QStringLiteral("O_1"), &output) && output);
    // O_1 comes out as an output and core_temperature as an input.
    QVERIFY(kept->find(QStringLiteral("core_temperature"), &output) && !output);
    manager.kelmond_disconnect();
    set_cm(nullptr);
}

QTEST_GUILESS_MAIN(TestIoDescriptionCache)
#include "tst_iodescriptioncache.moc"
