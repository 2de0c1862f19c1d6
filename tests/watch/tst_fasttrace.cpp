// The fast trace: the reader of the image server against the emulator's image server and against
// an image server that answers slowly, drops, sends garbage or changes its configuration; the
// trend window's fast trace and its fall-back when there is no image server.
#include "support/IoEntries.h"

#include "connection/ConnectionManager.h"
#include "connection/SettingsStore.h"
#include "support/BoxRecorder.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/EmulatorSession.h"
#include "watch/DebugControl.h"
#include "watch/FastTraceReader.h"
#include "watch/TrendWindow.h"
#include "widgets/FileDialogs.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <tuple>

namespace {

using test_io::entry;

std::vector<TrendBuffer::Trace> plan_of(const QVector<IoEntry> &entries)
{
    std::vector<TrendBuffer::Trace> plan;
    for (const IoEntry &e : entries) {
        TrendBuffer::Trace t;
        t.position = 1;
        t.entry = e;
        t.row = RowSettings::from_entry(e);
        plan.push_back(t);
    }
    return plan;
}

// A port where nobody listens.
int closed_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}  // namespace


class TestFastTrace : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    QTemporaryDir files_;

    // tools/procimg_server.py with the given switches; its port, or 0.
    int start_image_server(QProcess &process, const QStringList &switches)
    {
        const QString lumexa = files_.filePath(QStringLiteral("config.json"));
        QFile file(lumexa);
        if (!file.open(QIODevice::WriteOnly) || file.write("{\"Devices\": []}") < 0)
            return 0;
        file.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(PELLICON_PROCIMG_SERVER), QStringLiteral("--procimg"),
                                  files_.filePath(QStringLiteral("image")), QStringLiteral("--lumexa"), lumexa} + switches);
        const auto match = ChildProcess::wait_for_line(process, QRegularExpression(QStringLiteral("^listening on (\\d+)")), 15000);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    // Every read is a column with its own time, decoded by the plan; what the controller changes
    // shows within a few reads; stop ends the thread at once.
    void reader_samples_the_emulators_image()
    {
        Emulator emulator;
        QVERIFY(emulator.start());
        emulator.control(QStringLiteral("set_image"), {100, QByteArray("\x34\x12\x10", 3)});
        FastTraceReader reader({QStringLiteral("127.0.0.1"), emulator.procimg_port(), 2000},
                               plan_of({entry(QStringLiteral("word"), 100, 2), entry(QStringLiteral("bit"), 102, 1, 4),
                                        entry(QStringLiteral("beyond"), 4095, 2)}));
        QSignalSpy connected(&reader, &FastTraceReader::connected);
        QSignalSpy failed(&reader, &FastTraceReader::failed);
        reader.start();
        QTRY_VERIFY_WITH_TIMEOUT(reader.reads() >= 50, 10000);
        QCOMPARE(connected.size(), 1);
        std::vector<TrendBuffer::Column> columns = reader.take();
        QVERIFY(columns.size() >= 50);
        for (size_t i = 0; i < columns.size(); ++i) {
            QCOMPARE(columns[i].present, std::uint16_t(0b011));  // "beyond" leaves the image
            QCOMPARE(columns[i].values[0], double(0x1234));
            QCOMPARE(columns[i].raw[0], std::uint64_t(0x1234));
            QCOMPARE(columns[i].values[1], 1.0);
            if (i > 0)
                QVERIFY(columns[i].time_ms >= columns[i - 1].time_ms);
        }

        emulator.control(QStringLiteral("set_image"), {100, QByteArray("\x01\x00\x00", 3)});
        const auto changed = [&reader] {
            const std::vector<TrendBuffer::Column> newest = reader.take();
            return !newest.empty() && newest.back().values[0] == 1.0 && newest.back().values[1] == 0.0;
        };
        bool seen = false;
        QTRY_VERIFY_WITH_TIMEOUT((seen = seen || changed()), 5000);

        QElapsedTimer stopping;
        stopping.start();
        reader.stop();
        QVERIFY(stopping.elapsed() < 1000);
        QVERIFY(!reader.running());
        QCOMPARE(failed.size(), 0);  // a stop is no failure
    }

    void hostile_server_stops_the_trace_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<ImageServerError::Kind>("kind");
        QTest::newRow("slow image") << QStringList{"--slow", "3000", "--slow-cmd", "DA"} << ImageServerError::Kind::Timeout;
        QTest::newRow("half an image, then silence") << QStringList{"--half", "DA"} << ImageServerError::Kind::Timeout;
        QTest::newRow("drops the connection") << QStringList{"--drop-after", "20"} << ImageServerError::Kind::Dropped;
        QTest::newRow("garbage keep-alive") << QStringList{"--garbage", "keepalive"} << ImageServerError::Kind::Garbage;
        QTest::newRow("a byte beyond the image") << QStringList{"--extra", "DA"} << ImageServerError::Kind::Garbage;
        QTest::newRow("configuration changes") << QStringList{"--change-hash-after", "1"} << ImageServerError::Kind::ConfigChanged;
        QTest::newRow("no hash answer") << QStringList{"--slow", "3000", "--slow-cmd", "PH"} << ImageServerError::Kind::Unreachable;
    }

    // Each ends the reading with its reason within the timeout (plus the once-a-second check),
    // never a hang.
    void hostile_server_stops_the_trace()
    {
        QFETCH(QStringList, switches);
        QFETCH(ImageServerError::Kind, kind);
        QProcess server;
        const int port = start_image_server(server, switches);
        QVERIFY(port > 0);
        FastTraceReader reader({QStringLiteral("127.0.0.1"), port, 500}, plan_of({entry(QStringLiteral("word"), 0, 2)}));
        QSignalSpy failed(&reader, &FastTraceReader::failed);
        QElapsedTimer clock;
        clock.start();
        reader.start();
        QVERIFY(failed.wait(8000));
        QCOMPARE(failed.first().at(0).value<ImageServerError::Kind>(), kind);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QVERIFY(!reader.running());
        reader.stop();
        ChildProcess::stop(server);
    }

    void nobody_listening_is_unreachable()
    {
        FastTraceReader reader({QStringLiteral("127.0.0.1"), closed_port(), 500}, plan_of({entry(QStringLiteral("word"), 0, 2)}));
        QSignalSpy failed(&reader, &FastTraceReader::failed);
        reader.start();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().at(0).value<ImageServerError::Kind>(), ImageServerError::Kind::Unreachable);
        QCOMPARE(reader.reads(), quint64(0));
    }

    // Columns of a plan that no longer matches the traces are dropped, and a fast trace holds
    // at most its bound.
    void buffer_takes_columns_within_its_bound()
    {
        TrendBuffer buffer;
        const IoEntry word = entry(QStringLiteral("word"), 0, 2);
        QCOMPARE(buffer.add_trace(1, word, RowSettings::from_entry(word)), TrendBuffer::AddResult::Added);
        const std::vector<TrendBuffer::Trace> plan = buffer.plan();
        buffer.set_sample_limit(TrendBuffer::MAX_FAST_SAMPLES);
        std::vector<TrendBuffer::Column> columns;
        const int count = TrendBuffer::MAX_FAST_SAMPLES + 1000;
        for (int i = 0; i < count; ++i)
            columns.push_back(TrendBuffer::decode(1000 + i / 4, QByteArray(2, char(i & 0x7f)), plan));
        QCOMPARE(buffer.add_columns(columns, plan), count);
        QCOMPARE(buffer.sample_count(), TrendBuffer::MAX_FAST_SAMPLES);
        QCOMPARE(buffer.value(0, buffer.sample_count() - 1), std::optional<double>(((count - 1) & 0x7f) * 0x101));
        // The memory of the bound is taken at once and never grows: 26 bytes a sample of one
        // trace, an eighth more until the dropped front goes, and the blocks.
        const size_t held = buffer.bytes_held();
        QVERIFY2(held < size_t(TrendBuffer::MAX_FAST_SAMPLES) * 9 / 8 * 26 + 64 * 1024, QByteArray::number(qulonglong(held)));
        QCOMPARE(buffer.add_columns(columns, plan), count);
        QCOMPARE(buffer.bytes_held(), held);

        const IoEntry other = entry(QStringLiteral("other"), 2, 1);
        QCOMPARE(buffer.add_trace(1, other, RowSettings::from_entry(other)), TrendBuffer::AddResult::Added);
        QCOMPARE(buffer.add_columns(columns, plan), 0);  // decoded for one trace, two now
    }

    // Many samples per pixel column are drawn and scaled by blocks: the same lines and ranges as
    // looking at every sample, with gaps, equal values and blocks cut by the view's edges.
    void blocks_draw_what_every_sample_draws()
    {
        TrendBuffer buffer;
        const IoEntry word = entry(QStringLiteral("word"), 0, 2, -1, true);
        QCOMPARE(buffer.add_trace(1, word, RowSettings::from_entry(word)), TrendBuffer::AddResult::Added);
        buffer.set_sample_limit(TrendBuffer::MAX_FAST_SAMPLES);
        std::mt19937 random(7);
        std::vector<TrendBuffer::Column> columns;
        for (int i = 0; i < 60000; ++i) {
            const qint16 v = qint16(int(random() % 2000) - 1000);
            TrendBuffer::Column c = TrendBuffer::decode(10000 + i / 3, QByteArray(reinterpret_cast<const char *>(&v), 2), buffer.plan());
            if (i % 7919 < 3)
                c.present = 0;  // a few samples without a value
            columns.push_back(c);
        }
        buffer.add_columns(columns, buffer.plan());
        const auto every_sample = [&](qint64 begin, qint64 end) {
            double low = 1e9, high = -1e9;
            for (int i = 0; i < buffer.sample_count(); ++i)
                if (buffer.time_at(i) <= end && (buffer.time_at(i) >= begin || (i + 1 < buffer.sample_count() && buffer.time_at(i + 1) > begin)))
                    if (const auto v = buffer.value(0, i)) {
                        low = std::min(low, *v);
                        high = std::max(high, *v);
                    }
            return std::make_pair(low, high);
        };
        // The same samples behind five older ones: every block holds other samples.
        TrendBuffer shifted;
        QCOMPARE(shifted.add_trace(1, word, RowSettings::from_entry(word)), TrendBuffer::AddResult::Added);
        shifted.set_sample_limit(TrendBuffer::MAX_FAST_SAMPLES);
        std::vector<TrendBuffer::Column> older(5, TrendBuffer::decode(9000, QByteArray(2, '\0'), shifted.plan()));
        shifted.add_columns(older, shifted.plan());
        shifted.add_columns(columns, shifted.plan());
        // The same samples after the held front was dropped, not on a block's edge.
        TrendBuffer trimmed;
        QCOMPARE(trimmed.add_trace(1, word, RowSettings::from_entry(word)), TrendBuffer::AddResult::Added);
        trimmed.set_sample_limit(int(columns.size()));
        const std::vector<TrendBuffer::Column> dropped(7537, TrendBuffer::decode(9000, QByteArray(2, '\x7f'), trimmed.plan()));
        trimmed.add_columns(dropped, trimmed.plan());
        trimmed.add_columns(columns, trimmed.plan());
        QCOMPARE(trimmed.sample_count(), buffer.sample_count());
        for (const auto &[begin, end, pixels] : {std::tuple<qint64, qint64, int>{10000, 30000, 300}, {10037, 29011, 97}, {15001, 15900, 40}}) {
            QCOMPARE(*buffer.range_in(0, begin, end), every_sample(begin, end));
            QCOMPARE(*shifted.range_in(0, begin, end), every_sample(begin, end));
            QCOMPARE(*trimmed.range_in(0, begin, end), every_sample(begin, end));
            const QVector<TrendBuffer::Line> lines = buffer.lines(0, begin, end, pixels);
            QCOMPARE(shifted.lines(0, begin, end, pixels), lines);
            QCOMPARE(trimmed.lines(0, begin, end, pixels), lines);
            int corners = 0;
            for (const TrendBuffer::Line &line : lines)
                corners += line.size();
            QVERIFY2(corners <= 8 * (pixels + 1) + 8 * int(lines.size()), qPrintable(QString::number(corners)));  // a few per column, not per sample
        }
    }

    // "Wait for trigger" traces fast and shows the capture around the moment the traced value
    // rose: the pre-trigger part with the old value, the new value from the trigger on; a single
    // capture ends the fast trace and keeps the plot.
    void window_captures_on_trigger()
    {
        std::unique_ptr<Emulator> emulator;
        std::unique_ptr<ConnectionManager> manager;
        QVERIFY(EmulatorSession::open(emulator, manager));
        BoxRecorder boxes;
        boxes.answer = QMessageBox::Ok;
        settings().setValue(QStringLiteral("trend/image_server_port"), emulator->procimg_port());
        emulator->control(QStringLiteral("set_image"), {20, QByteArray("\x00\x00", 2)});
        {
            DebugControl panel;
            QVERIFY(panel.reload_devices());
            QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
            TrendWindow *trend = panel.trend_window();
            TraceTrigger::Setup setup;
            setup.condition = TraceTrigger::Condition::Rises;
            setup.level = 100;
            setup.pre_ms = 300;
            setup.length_ms = 300;
            trend->set_trigger_setup(setup);
            trend->findChild<QPushButton *>(QStringLiteral("btn_trigger"))->click();
            QVERIFY(trend->trigger_armed() && trend->fast_tracing());
            QTRY_VERIFY_WITH_TIMEOUT(trend->fast_reader()->reads() > 100, 10000);
            QTest::qWait(400);  // a full pre-trigger part
            QCOMPARE(trend->buffer().sample_count(), 0);  // nothing shown while waiting
            emulator->control(QStringLiteral("set_image"), {20, QByteArray("\xc8\x00", 2)});
            QTRY_VERIFY_WITH_TIMEOUT(!trend->fast_tracing(), 10000);
            QCOMPARE(trend->captures(), 1);
            const TrendBuffer &buffer = trend->buffer();
            QVERIFY(buffer.sample_count() > 10);
            QCOMPARE(buffer.value(0, 0), std::optional<double>(0));
            QCOMPARE(buffer.value(0, buffer.sample_count() - 1), std::optional<double>(200));
            const qint64 span = buffer.time_at(buffer.sample_count() - 1) - buffer.time_at(0);
            QVERIFY2(span >= 500 && span <= 700, qPrintable(QString::number(span)));
            QVERIFY(buffer.paused());
            QVERIFY(boxes.shown.isEmpty());
        }
        settings().remove(QStringLiteral("trend/image_server_port"));
        EmulatorSession::close(emulator, manager);
    }

    // "Export image..." through the file dialog: PNG and SVG by the suffix; a folder that does not
    // exist gives a message and no file.
    void plot_is_exported_as_png_and_svg()
    {
        BoxRecorder boxes;
        boxes.answer = QMessageBox::Ok;
        TrendWindow trend;
        const IoEntry word = entry(QStringLiteral("word"), 0, 2);
        QVERIFY(trend.add_trace(1, word, RowSettings::from_entry(word)));
        for (int i = 0; i < 50; ++i)
            trend.take_pass(1000 + 100 * i, ProcessImage(QByteArray(2, char(i))), [&](int, const QString &) {
                return TrendBuffer::Source{&trend.buffer().trace(0).entry, &trend.buffer().trace(0).row};
            });
        trend.resize(800, 500);
        trend.show();
        QString answer;
        FileDialogs::set_answerer([&answer](const FileDialogs::Request &request) {
            return request.filter.contains(QStringLiteral("*.svg")) ? answer : QString();
        });
        for (const QString &name : {QStringLiteral("plot.png"), QStringLiteral("plot.svg")}) {
            answer = files_.filePath(name);
            trend.findChild<QPushButton *>(QStringLiteral("btn_image"))->click();
            QVERIFY2(QFileInfo(answer).size() > 0, qPrintable(boxes.shown.join('\n')));
        }
        QImage png(files_.filePath(QStringLiteral("plot.png")));
        QVERIFY(!png.isNull());
        QVERIFY(png.width() > 100);
        QFile svg(files_.filePath(QStringLiteral("plot.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        QVERIFY2(text.contains("<svg") && text.contains("<polyline"), text.left(3000).constData());
        QVERIFY(boxes.shown.isEmpty());

        QVERIFY(!trend.export_image(files_.filePath(QStringLiteral("missing/plot.png"))));
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(!QFileInfo::exists(files_.filePath(QStringLiteral("missing/plot.png"))));
        FileDialogs::set_answerer({});
    }

    // "Fast trace" in the trend window: far more samples than the 200 ms passes give, while the
    // passes leave the trend alone; without an image server it says so and the passes go on.
    void window_traces_fast_and_falls_back()
    {
        std::unique_ptr<Emulator> emulator;
        std::unique_ptr<ConnectionManager> manager;
        QVERIFY(EmulatorSession::open(emulator, manager));
        BoxRecorder boxes;
        boxes.answer = QMessageBox::Ok;
        {
            settings().setValue(QStringLiteral("trend/image_server_port"), emulator->procimg_port());
            DebugControl panel;
            QVERIFY(panel.reload_devices());
            QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
            TrendWindow *trend = panel.trend_window();
            auto *fast = trend->findChild<QPushButton *>(QStringLiteral("btn_fast"));
            QVERIFY(fast && fast->isEnabled());
            fast->click();
            QVERIFY(trend->fast_tracing());
            QTRY_VERIFY_WITH_TIMEOUT(trend->buffer().sample_count() > 100, 10000);
            QVERIFY(boxes.shown.isEmpty());
            fast->click();
            QVERIFY(!trend->fast_tracing());
            QVERIFY(!fast->isChecked());

            settings().setValue(QStringLiteral("trend/image_server_port"), closed_port());
        }
        {
            DebugControl panel;
            QVERIFY(panel.reload_devices());
            QVERIFY(panel.add_to_trend(32, QStringLiteral("InputValue_1")));
            TrendWindow *trend = panel.trend_window();
            QVERIFY(trend->start_fast_trace());
            QTRY_VERIFY_WITH_TIMEOUT(!trend->fast_tracing(), 10000);
            QCOMPARE(boxes.shown.size(), 1);
            QVERIFY2(boxes.shown[0].contains(QStringLiteral("cannot be reached")), qPrintable(boxes.shown[0]));
            QVERIFY(boxes.shown[0].contains(QStringLiteral("every 200 ms")));
            QVERIFY(!trend->findChild<QPushButton *>(QStringLiteral("btn_fast"))->isChecked());
        }
        settings().remove(QStringLiteral("trend/image_server_port"));
        EmulatorSession::close(emulator, manager);
    }
};

QTEST_MAIN(TestFastTrace)
#include "tst_fasttrace.moc"
