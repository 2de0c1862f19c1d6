/*
 * Checks, without any window, the access-list parsing and merging, address matching, the log
 * cursor's reading of a served log, the client address taken from a connection record, and the
 * UTF-8 decoder that carries cut characters from piece to piece. ServedLog plays the service: a
 * test changes its bytes and flags between steps, and read_cycle drives a LogCursor against it by
 * asking next_request, handing the answer to take, and collecting text and outcomes until at_end.
 * Each *_data slot fills the columns that the slot of the same name reads with QFETCH, so column
 * names and types must match.
 */
#include "admin/AclList.h"
#include "admin/ClientAddress.h"
#include "admin/LogCursor.h"
#include "admin/Utf8Pieces.h"
#include "connection/OrvoSettings.h"

#include <QtTest>

// A log file of the service as the log methods serve it, with the service's one-byte signals.
struct ServedLog {
    // The whole content of the log; answer serves slices of it by byte offset.
    QByteArray bytes;
    // While set, every answer is the single CANNOT_ACCESS byte, whatever the request.
    bool unreadable = false;
    bool rotated = false;  // a new file was started; the next answer says so

    // Unreadable is checked before rotation, and a start past the end is treated like a rotation.
    // For example, with bytes "abc", start 5 gives NEW_LOG_FILE, while start 3 gives an empty
    // array because mid at the size is empty.
    QByteArray answer(qint64 start, int size)
    {
        if (unreadable)
            return QByteArray(1, LogCursor::CANNOT_ACCESS);
        if (rotated || start > bytes.size()) {
            // Cleared so that only one answer reports the new file; later answers serve bytes
            // again.
            rotated = false;
            return QByteArray(1, LogCursor::NEW_LOG_FILE);
        }
        // mid clamps, so a request reaching past the end gets only the bytes that exist.
        return bytes.mid(start, size);
    }
};

// The access-list text and the decoding of log pieces, without any window.
class TestAclList : public QObject {
    Q_OBJECT

    // One cycle of the log reader: blocks until the end of the log; the text it found.
    static QByteArray read_cycle(LogCursor &cursor, ServedLog &log, QStringList &outcomes)
    {
        QByteArray text;
        // The cap of 100 requests keeps a cursor that never reports at_end from hanging the test;
        // the compared text then shows the failure.
        for (int calls = 0; calls < 100; ++calls) {
            const LogCursor::Request request = cursor.next_request();
            // The outcome decides what is kept: text is appended, and the two signals are recorded
            // as the same words the expected outcome lists use.
            switch (cursor.take(log.answer(request.start, request.size))) {
            case LogCursor::Outcome::Text: text += cursor.text(); break;
            case LogCursor::Outcome::CannotAccess: outcomes << QStringLiteral("cannot access"); break;
            case LogCursor::Outcome::NewFile: outcomes << QStringLiteral("new file"); break;
            case LogCursor::Outcome::Nothing: break;
            }
            // at_end is checked after take, so every cycle makes at least one request, even when
            // nothing new is served.
            if (cursor.at_end())
                break;
        }
        return text;
    }

private slots:
    void reads_and_writes_acl_text_data()
    {
        QTest::addColumn<int>("highest");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("invalid");

        // highest is the top level the list accepts (the second constructor argument). saved is
        // the text written back, rows is the number of entries kept including invalid ones, and
        // invalid is how many are marked not valid.
        QTest::newRow("empty") << 4 << "" << "" << 0 << 0;
        QTest::newRow("two entries") << 4 << "127.0.0.1,4 10.0.0.*,0" << "127.0.0.1,4 10.0.0.*,0" << 2 << 0;
        // A repeated pattern keeps the place of its first occurrence and the level of its last, so
        // three entries become two.
        QTest::newRow("same pattern twice: later level, first place")
            << 4 << "10.0.0.1,1 1.2.3.4,2 10.0.0.1,3" << "10.0.0.1,3 1.2.3.4,2" << 2 << 0;
        // With highest 1, the level-5 entry stays as a row but is invalid and is left out of the
        // saved text.
        QTest::newRow("level above the Kavrin server's highest") << 1 << "1.2.3.4,1 5.6.7.8,5" << "1.2.3.4,1" << 2 << 1;
        // Invalid entries are missing from text() but still counted by size(), so rows equals
        // invalid in these rows.
        QTest::newRow("no comma") << 4 << "1.2.3.4" << "" << 1 << 1;
        QTest::newRow("two commas") << 4 << "1.2.3.4,1,2" << "" << 1 << 1;
        QTest::newRow("letters as level") << 4 << "1.2.3.4,x 1.2.3.5,1x" << "" << 2 << 2;
        QTest::newRow("two-digit level is no level 4") << 4 << "1.2.3.4,45" << "" << 1 << 1;
        QTest::newRow("signed or padded level") << 4 << "1.2.3.4,+1 1.2.3.5,01 1.2.3.6,-1" << "" << 3 << 3;
        QTest::newRow("five octets") << 4 << "1.2.3.4.5,1" << "" << 1 << 1;
        QTest::newRow("three octets") << 4 << "1.2.3,1" << "" << 1 << 1;
        QTest::newRow("four-digit octet") << 4 << "1234.1.1.1,1" << "" << 1 << 1;
        // Wildcards and octet values above 255 pass as written; the rows around this one show that
        // only the shape of an entry is refused.
        QTest::newRow("wildcards and values above 255 are the service's business")
            << 4 << "*.*.*.*,0 999.1.1.1,1 1*.2.3.4,2" << "*.*.*.*,0 999.1.1.1,1 1*.2.3.4,2" << 3 << 0;
        // A non-ASCII digit is refused, even though Unicode counts it as a digit.
        QTest::newRow("non-ASCII digits") << 4 << QString::fromUtf8("\u0661.1.1.1,1") << "" << 1 << 1;
        // Blanks around and between entries go; the saved text joins entries with single spaces.
        QTest::newRow("blanks around and between") << 4 << "  1.2.3.4,1   5.6.7.8,2 " << "1.2.3.4,1 5.6.7.8,2" << 2 << 0;
    }

    void reads_and_writes_acl_text()
    {
        QFETCH(int, highest);
        QFETCH(QString, text);
        QFETCH(QString, saved);
        QFETCH(int, rows);
        QFETCH(int, invalid);
        AclList list(0, highest);
        list.add_text(text);
        QCOMPARE(list.text(), saved);
        QCOMPARE(list.size(), rows);
        int bad = 0;
        // Invalid rows are counted through entries(), because text() leaves them out.
        for (const AclEntry &entry : list.entries())
            bad += entry.valid ? 0 : 1;
        QCOMPARE(bad, invalid);
    }

    void ten_thousand_entries_merge_and_keep_order()
    {
        QStringList entries;
        for (int i = 0; i < 10000; ++i)
            entries << QStringLiteral("10.%1.%2.*,%3").arg(i / 100).arg(i % 100).arg(i % 5);
        AclList list(0, 4);
        list.add_text(entries.join(QLatin1Char(' ')));
        QCOMPARE(list.size(), 10000);
        QCOMPARE(list.text(), entries.join(QLatin1Char(' ')));
        // The same patterns again with other levels replace in place.
        list.add_text(QStringLiteral("10.0.0.*,4 10.99.99.*,0"));
        QCOMPARE(list.size(), 10000);
        QCOMPARE(list.entries().first().text(), QStringLiteral("10.0.0.*,4"));
        QCOMPARE(list.entries().last().text(), QStringLiteral("10.99.99.*,0"));
        // The rows given are 9999, 0, 0 and 5000. The repeated 0 removes one row, so three rows go
        // and 9997 remain.
        list.remove({9999, 0, 0, 5000});
        QCOMPARE(list.size(), 9997);
        // After a removal, merging still finds the rows that moved.
        list.add_text(QStringLiteral("10.50.1.*,3"));
        QCOMPARE(list.size(), 9997);
        QCOMPARE(list.entries().at(4999).text(), QStringLiteral("10.50.1.*,3"));
    }

    void matches_addresses_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact") << "127.0.0.1" << "127.0.0.1" << true;
        QTest::newRow("other") << "127.0.0.2" << "127.0.0.1" << false;
        QTest::newRow("star octet") << "192.168.*.*" << "192.168.7.10" << true;
        // A star ends an octet's digits: 1* accepts 17 but not 27.
        QTest::newRow("star in octet") << "10.1*.0.1" << "10.17.0.1" << true;
        QTest::newRow("star in octet, other") << "10.1*.0.1" << "10.27.0.1" << false;
        // Octets compare as numbers, so 010 matches 10.
        QTest::newRow("leading zero") << "010.0.0.1" << "10.0.0.1" << true;
        // A three-octet pattern never matches a four-octet address.
        QTest::newRow("short pattern") << "10.0.0" << "10.0.0.1" << false;
    }

    void matches_addresses()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, address);
        QFETCH(bool, match);
        QCOMPARE(AclList::matches(pattern, address), match);
    }

    // Each step changes the served log, then one cycle reads it. Log bytes 0x16 and 0x19 are
    // text wherever they stand, the service's signals are not.
    void log_cursor_tells_signals_from_text_data()
    {
        // A step starting with '+' appends the rest as Latin-1. "unreadable" and "readable" toggle
        // the flag, "rotate" starts an empty log flagged as rotated, and "replace:" swaps the
        // bytes without any signal. position is the cursor's final byte offset in the current
        // file.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<qint64>("position");
        QTest::newRow("0x19 alone at the read position")
            << QStringList{"+first\n", "+\x19", "+next\n"} << QByteArray("first\n\x19next\n") << QStringList() << qint64(12);
        // The trailing "+" appends nothing, so cycles with no new bytes follow the 0x16 byte;
        // position 4 is the length of "ok\n\x16".
        QTest::newRow("log ending in 0x16") << QStringList{"+ok\n", "+\x16", "+"} << QByteArray("ok\n\x16") << QStringList()
                                            << qint64(4);
        QTest::newRow("0x16 at position 1") << QStringList{"+a", "+\x16", "+"} << QByteArray("a\x16") << QStringList()
                                            << qint64(2);
        QTest::newRow("nothing new at position 1") << QStringList{"+a", "+", "+b"} << QByteArray("ab") << QStringList()
                                                   << qint64(2);
        // Each step runs two cycles, so the unreadable step reports cannot access twice; once
        // readable, reading resumes at 4 and ends at 8.
        QTest::newRow("unreadable, then readable")
            << QStringList{"+one\n", "unreadable", "readable", "+two\n"} << QByteArray("one\ntwo\n")
            << QStringList{"cannot access", "cannot access"} << qint64(8);
        // After rotation the position counts from the new file's start: "new\n" read from 0 ends
        // at 4.
        QTest::newRow("new file") << QStringList{"+old\n", "rotate", "+new\n"} << QByteArray("old\nnew\n")
                                  << QStringList{"new file"} << qint64(4);
        // "another line\n" (13 bytes) is longer than the 9 already read, so ServedLog sends no
        // signal. The cursor still reports a new file and rereads from 0: 13 + 5 bytes give
        // position 18.
        QTest::newRow("file replaced without a signal")
            << QStringList{"+old line\n", "replace:another line\n", "+more\n"}
            << QByteArray("old line\nanother line\nmore\n") << QStringList{"new file"} << qint64(18);
        // The new content is 8 bytes, shorter than the 9 read, so ServedLog answers NEW_LOG_FILE
        // for start 9; reading restarts and ends at 8 + 2 = 10.
        QTest::newRow("file cut to the middle of the overlap")
            << QStringList{"+old line\n", "replace:1234567\n", "+y\n"} << QByteArray("old line\n1234567\ny\n")
            << QStringList{"new file"} << qint64(10);
        // Same path with a 2-byte file: 2 + 2 gives position 4.
        QTest::newRow("file cut shorter than read") << QStringList{"+old line\n", "replace:x\n", "+y\n"}
                                                    << QByteArray("old line\nx\ny\n") << QStringList{"new file"}
                                                    << qint64(4);
    }

    void log_cursor_tells_signals_from_text()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, shown);
        QFETCH(QStringList, outcomes);
        QFETCH(qint64, position);
        // 16 is the block size, as log_cursor_reads_blocks shows.
        LogCursor cursor(16);
        ServedLog log;
        QByteArray text;
        QStringList seen;
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1Char('+')))
                log.bytes += step.mid(1).toLatin1();
            else if (step == QLatin1String("unreadable"))
                log.unreadable = true;
            else if (step == QLatin1String("readable"))
                log.unreadable = false;
            else if (step == QLatin1String("rotate"))
                log = ServedLog{QByteArray(), false, true};
            else if (step.startsWith(QLatin1String("replace:")))
                log.bytes = step.mid(8).toLatin1();
            text += read_cycle(cursor, log, seen);
            // A cycle that finds nothing new finds it again: no misread repeats itself.
            text += read_cycle(cursor, log, seen);
        }
        QCOMPARE(text, shown);
        QCOMPARE(seen, outcomes);
        QCOMPARE(cursor.position(), position);
    }

    // A log many blocks long arrives whole; a full block asks once more and finds nothing; an
    // answer larger than asked for is cut to the block, and the rest comes again.
    void log_cursor_reads_blocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("oversize");
        QTest::addColumn<int>("calls");
        // calls counts requests. A 16-byte log is one full block plus one more request that finds
        // nothing; 40 bytes are 16 + 16 + 8, and the short third block ends the read.
        QTest::newRow("exactly one block") << 16 << false << 2;
        QTest::newRow("two and a half blocks") << 40 << false << 3;
        // With oversize, each answer is the whole rest of the log; the cursor keeps one block and
        // reports oversize(), so the same three requests are made.
        QTest::newRow("oversize answers") << 40 << true << 3;
    }

    void log_cursor_reads_blocks()
    {
        QFETCH(int, size);
        QFETCH(bool, oversize);
        QFETCH(int, calls);
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += char('a' + i % 26);
        LogCursor cursor(16);
        QByteArray text;
        int made = 0;
        bool cut = false;
        do {
            const LogCursor::Request request = cursor.next_request();
            ++made;
            if (cursor.take(bytes.mid(request.start, oversize ? 1 << 20 : request.size)) == LogCursor::Outcome::Text)
                text += cursor.text();
            // Stays true once any answer was cut.
            cut = cut || cursor.oversize();
        } while (!cursor.at_end() && made < 100);
        QCOMPARE(text, bytes);
        QCOMPARE(made, calls);
        QCOMPARE(cut, oversize);
    }

    // The level an address gets is that of the first valid entry matching it; entries that
    // cannot be read may decide in the service's eyes when they come first.
    void access_level_of_an_address_data()
    {
        QTest::addColumn<QString>("acl");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("invalid_may_decide");
        QTest::newRow("exact entry") << "127.0.0.1,4" << 4 << false;
        QTest::newRow("first of two covering entries decides") << "127.0.0.*,4 127.0.0.1,0" << 4 << false;
        QTest::newRow("later covering entry with level 0") << "10.0.0.1,4 127.*.*.*,0 127.0.0.1,4" << 0 << false;
        QTest::newRow("no entry") << "10.0.0.1,4" << -1 << false;
        QTest::newRow("invalid level before") << "127.0.0.1,7 127.0.0.*,2" << 2 << true;
        // An unreadable pattern may stand for any address, so it counts when it comes first.
        QTest::newRow("unreadable pattern before") << "localhost,4 127.0.0.*,2" << 2 << true;
        QTest::newRow("invalid entry for another address") << "10.0.0.1,9 127.0.0.*,2" << 2 << false;
        QTest::newRow("invalid entry after the deciding one") << "127.0.0.*,2 localhost,4" << 2 << false;
    }

    void access_level_of_an_address()
    {
        QFETCH(QString, acl);
        QFETCH(int, level);
        QFETCH(bool, invalid_may_decide);
        AclList list(0, 4);
        list.add_text(acl);
        QCOMPARE(list.level_of(QStringLiteral("127.0.0.1")), level);
        QCOMPARE(list.invalid_may_decide(QStringLiteral("127.0.0.1")), invalid_may_decide);
    }

    // The address comes from the live connection; nothing is looked up, not even a host name
    // that does not resolve.
    void client_address_from_the_connection_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("client");
        // local is the local address of the live socket and client the expected result. The host
        // name can never resolve, so the result can only come from local.
        QTest::newRow("direct TCP") << "orvo.example.invalid" << false << "10.1.2.3" << "10.1.2.3";
        // An IPv4-mapped IPv6 address gives the dotted IPv4 form, while a plain IPv6 address gives
        // an empty result.
        QTest::newRow("IPv4 mapped to IPv6") << "orvo.example.invalid" << false << "::ffff:10.1.2.3" << "10.1.2.3";
        QTest::newRow("IPv6 only") << "orvo.example.invalid" << false << "fe80::1" << "";
        QTest::newRow("not known") << "orvo.example.invalid" << false << "" << "";
        QTest::newRow("SSH tunnel") << "orvo.example.invalid" << true << "127.0.0.1" << "127.0.0.1";
        // A path address with no local socket address gives an empty result.
        QTest::newRow("Unix socket") << "/run/kelmond.sock" << false << "" << "";
    }

    void client_address_from_the_connection()
    {
        QFETCH(QString, address);
        QFETCH(bool, tunnel);
        QFETCH(QString, local);
        QFETCH(QString, client);
        // Only the address and the tunnel flag are set; the result depends on them and on local.
        OrvoSettings record;
        record.address = address;
        record.ssh_use_tunnel = tunnel;
        QCOMPARE(ClientAddress::of(record, local), client);
    }

    // A character cut at the edge of a piece is completed by the next piece; bytes that are
    // really invalid still show as replacement characters.
    void utf8_pieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("text");
        // A three-byte and a four-byte sequence, cut at inner boundaries by left and mid.
        const QByteArray euro("\xe2\x82\xac");
        const QByteArray emoji("\xf0\x9f\x98\x80");
        QTest::newRow("three-byte cut after 1") << QList<QByteArray>{"a" + euro.left(1), euro.mid(1) + "b"} << QString::fromUtf8("a\u20acb");
        QTest::newRow("three-byte cut after 2") << QList<QByteArray>{"a" + euro.left(2), euro.mid(2)} << QString::fromUtf8("a\u20ac");
        QTest::newRow("four-byte over three pieces")
            << QList<QByteArray>{emoji.left(1), emoji.mid(1, 2), emoji.mid(3)} << QString::fromUtf8("\U0001F600");
        QTest::newRow("invalid byte stays replaced") << QList<QByteArray>{"a\xff", "b"} << QString::fromUtf8("a\uFFFDb");
        QTest::newRow("lone continuation byte") << QList<QByteArray>{"a\x82", "b"} << QString::fromUtf8("a\uFFFDb");
        QTest::newRow("NUL bytes do not end the text") << QList<QByteArray>{QByteArray("a\0b", 3), QByteArray("\0c", 2)}
                                                       << QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0) + QStringLiteral("c");
        // The cut lead byte is held back until "b" shows it cannot continue; only then does it
        // become a replacement character.
        QTest::newRow("cut lead followed by no continuation")
            << QList<QByteArray>{"a\xe2", "b"} << QString::fromUtf8("a\uFFFDb");
    }

    void utf8_pieces()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, text);
        Utf8Pieces decoder;
        QString joined;
        for (const QByteArray &piece : pieces)
            joined += decoder.decode(piece);
        QCOMPARE(joined, text);
        // No bytes are held back after the last piece in any row.
        QCOMPARE(decoder.pending(), 0);
    }
};

// No GUI application is created, so every class tested here must work without one.
QTEST_GUILESS_MAIN(TestAclList)
#include "tst_acllist.moc"
