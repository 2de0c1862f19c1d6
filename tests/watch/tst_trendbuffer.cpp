// The trend's data without widgets: what it holds, its view, the value at a time, the points a
// plot gets, and the CSV of an export and of a recording.
#include "watch/CsvWriter.h"
#include "watch/TrendBuffer.h"
#include "watch/TrendCsv.h"
#include "watch/TrendRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <ctime>

namespace {

IoEntry entry(const QString &name, int address, int length, int bit = -1, bool is_signed = false)
{
    IoEntry e;
    e.name = name;
    e.byte_address = address;
    e.byte_length = length;
    e.bit_address = bit;
    e.is_signed = is_signed;
    return e;
}

// A buffer with traces over an image the test writes into; every row is shown.
struct Fixture {
    TrendBuffer buffer;
    QByteArray image = QByteArray(64, '\0');
    QHash<QString, RowSettings> rows;
    QHash<QString, IoEntry> entries;

    bool trace(const IoEntry &e, RowSettings row)
    {
        rows.insert(e.name, row);
        entries.insert(e.name, e);
        return buffer.add_trace(7, e, row) == TrendBuffer::AddResult::Added;
    }
    bool trace(const IoEntry &e) { return trace(e, RowSettings::from_entry(e)); }
    void pass(qint64 time_ms, const QSet<QString> &hidden = {})
    {
        buffer.add_pass(time_ms, ProcessImage(image), [&](int, const QString &name) {
            if (hidden.contains(name) || !rows.contains(name))
                return TrendBuffer::Source{};
            return TrendBuffer::Source{&entries[name], &rows[name]};
        });
    }
    void put_u16(int address, quint16 value)
    {
        image[address] = char(value & 0xff);
        image[address + 1] = char(value >> 8);
    }
};

constexpr qint64 T0 = 1'800'000'000'000;  // a moment in 2027, in ms since the epoch

}  // namespace

class TestTrendBuffer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Timestamps are local time: a zone with summer time, set for the whole run.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // The hold keeps one hour and drops what is older; passes faster than planned stop at the
    // sample bound, dropping the oldest.
    void holds_one_hour_and_a_bounded_number_of_samples()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("level"), 0, 2)));
        for (int s = 0; s <= 4000; ++s) {
            f.put_u16(0, quint16(s));
            f.pass(T0 + qint64(s) * 1000);
        }
        QCOMPARE(f.buffer.sample_count(), 3601);
        QCOMPARE(f.buffer.time_at(0), T0 + 400 * 1000);
        QCOMPARE(f.buffer.value(0, 0), std::optional<double>(400));
        QCOMPARE(f.buffer.value(0, 3600), std::optional<double>(4000));

        Fixture fast;
        QVERIFY(fast.trace(entry(QStringLiteral("level"), 0, 2)));
        const int passes = TrendBuffer::MAX_SAMPLES + 5000;
        for (int i = 0; i < passes; ++i) {
            fast.put_u16(0, quint16(i));
            fast.pass(T0 + qint64(i) * 20);
        }
        QCOMPARE(fast.buffer.sample_count(), TrendBuffer::MAX_SAMPLES);
        QCOMPARE(fast.buffer.time_at(0), T0 + qint64(passes - TrendBuffer::MAX_SAMPLES) * 20);
        QCOMPARE(fast.buffer.value(0, TrendBuffer::MAX_SAMPLES - 1), std::optional<double>(quint16(passes - 1)));
    }

    // Live, the view ends at the newest sample; paused, it stays where it was while samples
    // arrive, scrolls back within what is held, and follows again on resume.
    void pause_freezes_the_view_and_scrolls_back()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("level"), 0, 2)));
        f.buffer.set_window_ms(10'000);
        for (int s = 0; s < 100; ++s)
            f.pass(T0 + s * 1000);
        const qint64 last = T0 + 99'000;
        QCOMPARE(f.buffer.visible_range(), std::make_pair(last - 10'000, last));
        QCOMPARE(f.buffer.max_scroll_back_ms(), 0);

        f.buffer.set_paused(true);
        for (int s = 100; s < 120; ++s)
            f.pass(T0 + s * 1000);
        QCOMPARE(f.buffer.visible_range(), std::make_pair(last - 10'000, last));
        f.buffer.set_scroll_back_ms(30'000);
        QCOMPARE(f.buffer.visible_range(), std::make_pair(last - 40'000, last - 30'000));
        // No further back than the oldest sample held.
        f.buffer.set_scroll_back_ms(1'000'000);
        QCOMPARE(f.buffer.max_scroll_back_ms(), 99'000 - 10'000);
        QCOMPARE(f.buffer.visible_range(), std::make_pair(T0, T0 + 10'000));

        f.buffer.set_paused(false);
        QCOMPARE(f.buffer.visible_range(), std::make_pair(T0 + 119'000 - 10'000, T0 + 119'000));
        f.buffer.set_scroll_back_ms(5000);
        QCOMPARE(f.buffer.scroll_back_ms(), 0);  // scrolling is for a paused view
    }

    // Step semantics: the last sample at or before the time; nothing before the first sample or
    // where the row was not shown.
    void value_at_a_time_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("before the first sample") << T0 - 1 << QString();
        QTest::newRow("exactly on the first") << T0 << QStringLiteral("10");
        QTest::newRow("between samples") << T0 + 150 << QStringLiteral("11");
        QTest::newRow("exactly on a sample") << T0 + 200 << QStringLiteral("12");
        QTest::newRow("row not shown in that pass") << T0 + 300 << QString();
        QTest::newRow("after the last") << T0 + 10'000 << QStringLiteral("14");
    }
    void value_at_a_time()
    {
        QFETCH(qint64, at);
        QFETCH(QString, text);
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("level"), 0, 2)));
        for (int i = 0; i < 5; ++i) {
            f.put_u16(0, quint16(10 + i));
            f.pass(T0 + i * 100, i == 3 ? QSet<QString>{QStringLiteral("level")} : QSet<QString>{});
        }
        QCOMPARE(f.buffer.text_at(0, at), text);
        QCOMPARE(f.buffer.value_at(0, at), text.isEmpty() ? std::nullopt : std::optional<double>(text.toDouble()));
    }

    // A trace added later has no values for the passes before it; clocks set back do not
    // break the time order; an IO that a reload moved is read at its new place.
    void late_traces_and_times_running_backwards()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("a"), 0, 1)));
        f.pass(T0);
        QVERIFY(f.trace(entry(QStringLiteral("b"), 1, 1)));
        f.image[1] = 5;
        f.pass(T0 + 1000);
        f.pass(T0 + 500);  // the clock was set back
        QVERIFY(!f.buffer.value(1, 0));
        QCOMPARE(f.buffer.value(1, 1), std::optional<double>(5));
        QCOMPARE(f.buffer.time_at(2), T0 + 1000);
        QCOMPARE(f.buffer.sample_at(T0 + 1000), 2);

        // A reload that moved the IO: the next pass reads it where it is now.
        f.entries[QStringLiteral("b")].byte_address = 2;
        f.image[2] = 9;
        f.pass(T0 + 2000);
        QCOMPARE(f.buffer.value(1, 3), std::optional<double>(9));
    }

    // Up to 16 traces; only rows that show a number; each IO once.
    void which_traces_are_taken()
    {
        TrendBuffer buffer;
        for (int i = 0; i < TrendBuffer::MAX_TRACES; ++i) {
            const IoEntry e = entry(QStringLiteral("io%1").arg(i), i, 1);
            QCOMPARE(buffer.add_trace(1, e, RowSettings::from_entry(e)), TrendBuffer::AddResult::Added);
        }
        const IoEntry again = entry(QStringLiteral("io3"), 3, 1);
        QCOMPARE(buffer.add_trace(1, again, RowSettings::from_entry(again)), TrendBuffer::AddResult::AlreadyTraced);
        const IoEntry one_more = entry(QStringLiteral("io16"), 16, 1);
        QCOMPARE(buffer.add_trace(1, one_more, RowSettings::from_entry(one_more)), TrendBuffer::AddResult::Full);

        const IoEntry name = entry(QStringLiteral("name"), 0, 8);
        RowSettings as_text = RowSettings::from_entry(name);
        QVERIFY(!TrendBuffer::traceable(name, as_text));
        RowSettings as_number = as_text;
        ValueCodec::apply(as_number, MenuChoice::AsNumber, true);
        QVERIFY(TrendBuffer::traceable(name, as_number));
        QVERIFY(TrendBuffer::traceable(entry(QStringLiteral("bit"), 0, 1, 3), RowSettings::from_entry(entry(QStringLiteral("bit"), 0, 1, 3))));
    }

    // The reduced points show, per pixel column, the same extremes and the same final value as
    // all points, and begin with the value standing at the view's start.
    void reduced_points_keep_what_the_pixels_show()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("noise"), 0, 2, -1, false)));
        quint32 seed = 12345;
        for (int i = 0; i < 18000; ++i) {
            seed = seed * 1103515245u + 12345u;
            f.put_u16(0, quint16((seed >> 16) % 1000));
            f.pass(T0 + i * 200);
        }
        const qint64 begin = T0 + 1000 * 1000 + 37, end = T0 + 3000 * 1000;
        const int columns = 300;
        const QVector<QPointF> all = f.buffer.points(0, begin, end), few = f.buffer.reduced(0, begin, end, columns);
        QVERIFY(few.size() <= 4 * columns + 1);
        QVERIFY(few.size() < all.size() / 2);
        QCOMPARE(few.first(), all.first());
        QCOMPARE(few.first().x(), double(begin));
        QCOMPARE(few.last(), all.last());
        const double per_ms = double(columns) / double(end - begin);
        auto column_of = [&](const QPointF &p) { return qint64((p.x() - double(begin)) * per_ms); };
        auto extremes = [&](const QVector<QPointF> &points) {
            QMap<qint64, std::pair<double, double>> per_column;
            for (const QPointF &p : points) {
                auto it = per_column.find(column_of(p));
                if (it == per_column.end())
                    per_column.insert(column_of(p), {p.y(), p.y()});
                else
                    *it = {std::min(it->first, p.y()), std::max(it->second, p.y())};
            }
            return per_column;
        };
        QCOMPARE(extremes(few), extremes(all));
        for (int i = 1; i < few.size(); ++i)
            QVERIFY(few[i].x() >= few[i - 1].x());
    }

    // ---- CSV

    void timestamps_in_local_time_with_offset_data()
    {
        QTest::addColumn<qint64>("utc_ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("winter") << QDateTime(QDate(2026, 12, 16), QTime(20, 4, 5, 123), Qt::UTC).toMSecsSinceEpoch()
                                << QStringLiteral("2026-12-16T21:04:05.123+01:00");
        QTest::newRow("summer, whole second") << QDateTime(QDate(2026, 7, 1), QTime(22, 30, 0), Qt::UTC).toMSecsSinceEpoch()
                                              << QStringLiteral("2026-07-02T00:30:00.000+02:00");
    }
    void timestamps_in_local_time_with_offset()
    {
        QFETCH(qint64, utc_ms);
        QFETCH(QString, text);
        QCOMPARE(CsvWriter::timestamp(utc_ms), text);
    }

    void fields_are_quoted_and_formulas_defused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("header");
        QTest::newRow("plain") << QStringLiteral("Level_1") << QStringLiteral("Level_1") << QStringLiteral("Level_1");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"") << QStringLiteral("\"a\nb\"");
        QTest::newRow("formula") << QStringLiteral("=SUM(A1:A9)") << QStringLiteral("=SUM(A1:A9)") << QStringLiteral("'=SUM(A1:A9)");
        QTest::newRow("plus") << QStringLiteral("+1") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::newRow("minus number stays in values") << QStringLiteral("-120") << QStringLiteral("-120") << QStringLiteral("'-120");
        QTest::newRow("at") << QStringLiteral("@cmd") << QStringLiteral("@cmd") << QStringLiteral("'@cmd");
        QTest::newRow("tab") << QStringLiteral("\tx") << QStringLiteral("\tx") << QStringLiteral("'\tx");
        QTest::newRow("carriage return") << QStringLiteral("\rx") << QStringLiteral("\"\rx\"") << QStringLiteral("\"'\rx\"");
        QTest::newRow("umlaut") << QStringLiteral("Drück") << QStringLiteral("Drück") << QStringLiteral("Drück");
    }
    void fields_are_quoted_and_formulas_defused()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, header);
        QCOMPARE(CsvWriter::field(text), field);
        QCOMPARE(CsvWriter::header_field(text), header);
    }

    // A known series exported: header, ISO timestamps, values as their rows show them (bits as
    // 1/0, signed, a 64-bit integer that a double would round), empty where a row was not shown,
    // UTF-8 and CR LF.
    void export_of_a_known_series()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("I_1"), 0, 1, 0)));
        QVERIFY(f.trace(entry(QStringLiteral("=Temp,C"), 1, 2, -1, true)));
        const IoEntry serial = entry(QStringLiteral("Zähler"), 8, 8);
        RowSettings serial_row = RowSettings::from_entry(serial);
        ValueCodec::apply(serial_row, MenuChoice::AsNumber, true);
        QVERIFY(f.trace(serial, serial_row));

        const qint64 t = QDateTime(QDate(2026, 12, 16), QTime(20, 4, 5, 123), Qt::UTC).toMSecsSinceEpoch();
        f.image[0] = 0x01;
        f.put_u16(1, quint16(-120));
        const quint64 big = (quint64(1) << 53) + 1;  // 9007199254740993
        for (int i = 0; i < 8; ++i)
            f.image[8 + i] = char(big >> (8 * i));
        f.pass(t);
        f.image[0] = 0x00;
        f.put_u16(1, 7);
        f.pass(t + 200, {QStringLiteral("Zähler")});

        const QByteArray expected = QStringLiteral("Time,I_1,\"'=Temp,C\",Zähler\r\n"
                                                   "2026-12-16T21:04:05.123+01:00,1,-120,9007199254740993\r\n"
                                                   "2026-12-16T21:04:05.323+01:00,0,7,\r\n")
                                        .toUtf8();
        QCOMPARE(TrendCsv::all(f.buffer), expected);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.csv"));
        QCOMPARE(TrendCsv::export_to(f.buffer, path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        // A folder that does not exist: a message, no file.
        QVERIFY(!TrendCsv::export_to(f.buffer, dir.filePath(QStringLiteral("missing/trend.csv"))).isEmpty());
    }

    // A recording writes its header at once and one complete line per pass; a write that fails
    // ends it with a reason, keeping the lines written so far.
    void recording_appends_and_ends_on_write_errors()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("I_1"), 0, 1, 0)));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.csv"));
        TrendRecorder recorder;
        QVERIFY(recorder.start(path, f.buffer));
        for (int i = 0; i < 3; ++i) {
            f.image[0] = char(i & 1);
            f.pass(T0 + i * 200);
            QVERIFY(recorder.append_last(f.buffer));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 5);  // header, three lines, nothing after the last line end
        QCOMPARE(lines[0], QByteArray("Time,I_1\r"));
        QVERIFY(lines[2].endsWith(",1\r"));
        QVERIFY(lines[4].isEmpty());
        QCOMPARE(recorder.size(), QFileInfo(path).size());

        QVERIFY(QFile::remove(path));
        f.pass(T0 + 800);
        QVERIFY(!recorder.append_last(f.buffer));
        QVERIFY(!recorder.recording());
        QVERIFY(recorder.error().contains(QStringLiteral("removed")));

        TrendRecorder full;
        QVERIFY(!full.start(QStringLiteral("/dev/full"), f.buffer));
        QVERIFY(!full.recording());
        QVERIFY(!full.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTrendBuffer)
#include "tst_trendbuffer.moc"
