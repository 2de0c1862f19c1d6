// The trend's data without widgets: what it holds, its view, the value at a time, the points a
// plot gets, and the CSV of an export and of a recording.
#include "support/IoEntries.h"

#include "watch/CsvWriter.h"
#include "watch/OutsideColumns.h"
#include "watch/TrendBuffer.h"
#include "watch/TrendCsv.h"
#include "watch/TrendRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

using test_io::entry;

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

    // The lines a plot draws at its width show, per pixel column, the same extremes and the same
    // final value as every sample, and begin with the value standing at the view's start.
    void reduced_lines_keep_what_the_pixels_show()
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
        const QVector<TrendBuffer::Line> all_lines = f.buffer.lines(0, begin, end, 0), few_lines = f.buffer.lines(0, begin, end, columns);
        QCOMPARE(all_lines.size(), 1);
        QCOMPARE(few_lines.size(), 1);
        const TrendBuffer::Line &all = all_lines.first(), &few = few_lines.first();
        QVERIFY(few.size() <= 2 * 4 * columns + 2);
        QVERIFY(few.size() < all.size() / 2);
        QCOMPARE(few.first(), all.first());
        QCOMPARE(few.first().x(), double(begin));
        QCOMPARE(few.last(), all.last());
        const double per_ms = double(columns) / double(end - begin);
        auto column_of = [&](const QPointF &p) { return qint64((p.x() - double(begin)) * per_ms); };
        auto extremes = [&](const TrendBuffer::Line &points) {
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

    // A value holds from its own sample until the next one, never before: a change right after
    // an outage appears at its own time, and the outage is a gap in the lines at every width.
    void a_gap_ends_the_line_at_every_width_data()
    {
        QTest::addColumn<int>("columns");
        QTest::newRow("every sample") << 0;
        QTest::newRow("one pixel") << 1;
        QTest::newRow("narrow") << 37;
        QTest::newRow("wide") << 1200;
        QTest::newRow("wider than the samples") << 100000;
    }
    void a_gap_ends_the_line_at_every_width()
    {
        QFETCH(int, columns);
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("level"), 0, 2)));
        const qint64 outage = T0 + 1800 * 1000, back = outage + 23'195;
        qint64 t = T0;
        for (; t < outage; t += 200) {
            f.put_u16(0, quint16((t - T0) / 200 % 7));  // a busy value before, to be reduced
            f.pass(t);
        }
        f.put_u16(0, 5);
        f.pass(t - 100);  // the last value before the outage
        QVERIFY(f.buffer.add_gap(outage, TrendBuffer::Gap::NoAnswer));
        QVERIFY(!f.buffer.add_gap(outage + 5000, TrendBuffer::Gap::NoAnswer));  // one outage, one gap
        f.put_u16(0, 900);
        f.pass(back);
        f.pass(back + 200);

        const QVector<TrendBuffer::Line> lines = f.buffer.lines(0, T0, back + 200, columns);
        QCOMPARE(lines.size(), 2);
        // Before: the last value holds up to the outage and not beyond.
        QCOMPARE(lines[0].last(), QPointF(double(outage), 5));
        for (const QPointF &p : lines[0])
            QVERIFY(p.x() <= double(outage) && p.y() < 900);
        // After: the new value from its own sample on.
        QCOMPARE(lines[1].first(), QPointF(double(back), 900));
        QCOMPARE(lines[1].last(), QPointF(double(back + 200), 900));

        QCOMPARE(f.buffer.value_at(0, outage - 1), std::optional<double>(5));
        QCOMPARE(f.buffer.value_at(0, outage + 10'000), std::nullopt);
        QCOMPARE(f.buffer.value_at(0, back), std::optional<double>(900));
        QCOMPARE(f.buffer.gap_at(f.buffer.sample_at(outage + 10'000)), TrendBuffer::Gap::NoAnswer);
    }

    // A change between two samples is drawn at the later sample's time: the step comes after the
    // value, never before it.
    void steps_come_after_their_value()
    {
        Fixture f;
        QVERIFY(f.trace(entry(QStringLiteral("level"), 0, 2)));
        for (int i = 0; i < 4; ++i) {
            f.put_u16(0, quint16(i < 2 ? 1 : 3));
            f.pass(T0 + i * 1000);
        }
        const QVector<TrendBuffer::Line> lines = f.buffer.lines(0, T0, T0 + 3000, 0);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0], TrendBuffer::Line({QPointF(T0, 1), QPointF(T0 + 2000, 1), QPointF(T0 + 2000, 3), QPointF(T0 + 3000, 3)}));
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

        f.pass(t + 400);
        QVERIFY(f.buffer.add_gap(t + 600, TrendBuffer::Gap::NoAnswer));

        const QByteArray expected = QStringLiteral("Time,I_1,\"'=Temp,C\",Zähler,Note\r\n"
                                                   "2026-12-16T21:04:05.123+01:00,1,-120,9007199254740993,\r\n"
                                                   "2026-12-16T21:04:05.323+01:00,0,7,,\r\n"
                                                   "2026-12-16T21:04:05.523+01:00,0,7,9007199254740993,\r\n"
                                                   "2026-12-16T21:04:05.723+01:00,,,,no values: the controller did not answer\r\n")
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

    // Spreadsheets get numbers: integers exactly, floats that read back to the same number, and
    // beside a row shown in hexadecimal or binary a column with that text, named so.
    void numbers_beside_the_shown_text()
    {
        Fixture f;
        const IoEntry speed = entry(QStringLiteral("speed"), 0, 2);
        RowSettings speed_row = RowSettings::from_entry(speed);
        ValueCodec::apply(speed_row, MenuChoice::FormatHexadecimal, true);
        QVERIFY(f.trace(speed, speed_row));
        const IoEntry mask = entry(QStringLiteral("mask"), 2, 1);
        RowSettings mask_row = RowSettings::from_entry(mask);
        ValueCodec::apply(mask_row, MenuChoice::FormatBinary, true);
        QVERIFY(f.trace(mask, mask_row));
        const IoEntry ratio = entry(QStringLiteral("ratio"), 4, 4);
        RowSettings ratio_row = RowSettings::from_entry(ratio);
        ValueCodec::apply(ratio_row, MenuChoice::FormatFloat, true);
        QVERIFY(f.trace(ratio, ratio_row));
        const IoEntry offset = entry(QStringLiteral("offset"), 8, 4, -1, true);
        RowSettings offset_row = RowSettings::from_entry(offset);
        ValueCodec::apply(offset_row, MenuChoice::FormatHexadecimal, true);
        QVERIFY(f.trace(offset, offset_row));

        f.put_u16(0, 400);  // 90 01
        f.image[2] = char(0x81);
        const float tenth = 0.1f;
        std::memcpy(f.image.data() + 4, &tenth, 4);
        const qint32 minus = -2;
        std::memcpy(f.image.data() + 8, &minus, 4);
        f.pass(T0);

        const QList<QByteArray> lines = TrendCsv::all(f.buffer).split('\n');
        QCOMPARE(lines[0], QByteArray("Time,speed,speed (hex),mask,mask (bin),ratio,offset,offset (hex),Note\r"));
        const QList<QByteArray> cells = lines[1].split(',');
        QCOMPARE(cells.mid(1), (QList<QByteArray>{"400", "0x0190", "129", "0b10000001", "0.1", "-2", "0xFFFFFFFE", "\r"}));
        QCOMPARE(float(cells[5].toDouble()), tenth);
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
        QCOMPARE(lines[0], QByteArray("Time,I_1,Note\r"));
        QVERIFY(lines[2].endsWith(",1,\r"));
        QVERIFY(lines[4].isEmpty());
        QCOMPARE(recorder.size(), QFileInfo(path).size());

        // A pass without values: a line that says so.
        QVERIFY(f.buffer.add_gap(T0 + 700, TrendBuffer::Gap::Paused));
        QVERIFY(recorder.append_last(f.buffer));
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QVERIFY(again.readAll().endsWith(",,no values: reading paused\r\n"));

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

    // Values from outside arrive one trace at a time: each stands until the next one, the other
    // lines go on through its column, a value that is no number breaks only its own line, and a
    // lost source ends every line until values come again.
    void outside_values_stand_until_the_next()
    {
        TrendBuffer buffer;
        OutsideColumns outside;
        for (const QString &key : {QStringLiteral("a/io/x"), QStringLiteral("b/io/y")}) {
            const IoEntry entry = OutsideColumns::entry(key);
            QCOMPARE(buffer.add_trace(-1, entry, OutsideColumns::row(entry)), TrendBuffer::AddResult::Added);
        }
        const auto feed = [&](QVector<OutsideColumns::Sample> samples, qint64 now) {
            const auto plan = buffer.plan();
            return buffer.add_columns(outside.columns(plan, samples, now), plan);
        };
        QCOMPARE(feed({{QStringLiteral("b/io/y"), 1200, 2.5}, {QStringLiteral("a/io/x"), 1000, 7}}, 1250), 2);
        QCOMPARE(buffer.time_at(0), 1000);
        QVERIFY(!buffer.has_value(1, 0));
        QCOMPARE(buffer.value(0, 1), 7.0);  // x goes on through y's column
        QCOMPARE(buffer.text(1, 1), QStringLiteral("2.5"));
        QCOMPARE(feed({}, 1300), 0);  // too soon to carry on
        QCOMPARE(feed({}, 1450), 1);  // nothing came: the lines reach the present
        QCOMPARE(buffer.time_at(2), 1450);
        QCOMPARE(buffer.value(1, 2), 2.5);
        QCOMPARE(feed({{QStringLiteral("a/io/x"), 1500, std::nullopt}}, 1500), 1);
        QVERIFY(!buffer.has_value(0, 3));
        QCOMPARE(buffer.value(1, 3), 2.5);

        outside.forget();
        QVERIFY(buffer.add_gap(1600, TrendBuffer::Gap::SourceLost));
        QCOMPARE(feed({}, 2000), 0);  // nothing stands after a loss
        QCOMPARE(feed({{QStringLiteral("a/io/x"), 2100, -3e9}}, 2100), 1);
        QCOMPARE(buffer.value(0, 5), -3e9);
        QVERIFY(!buffer.has_value(1, 5));
        QCOMPARE(TrendCsv::gap_note(buffer.gap_at(4)), QStringLiteral("no values: the connection to their source was lost"));
    }
};

QTEST_GUILESS_MAIN(TestTrendBuffer)
#include "tst_trendbuffer.moc"
