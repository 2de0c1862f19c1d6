#include "admin/AclList.h"
#include "admin/Utf8Pieces.h"

#include <QtTest>

// The access-list text and the decoding of log pieces, without any window.
class TestAclList : public QObject {
    Q_OBJECT

private slots:
    void reads_and_writes_acl_text_data()
    {
        QTest::addColumn<int>("highest");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("invalid");

        QTest::newRow("empty") << 4 << "" << "" << 0 << 0;
        QTest::newRow("two entries") << 4 << "127.0.0.1,4 10.0.0.*,0" << "127.0.0.1,4 10.0.0.*,0" << 2 << 0;
        QTest::newRow("same pattern twice: later level, first place")
            << 4 << "10.0.0.1,1 1.2.3.4,2 10.0.0.1,3" << "10.0.0.1,3 1.2.3.4,2" << 2 << 0;
        QTest::newRow("level above the Kavrin server's highest") << 1 << "1.2.3.4,1 5.6.7.8,5" << "1.2.3.4,1" << 2 << 1;
        QTest::newRow("no comma") << 4 << "1.2.3.4" << "" << 1 << 1;
        QTest::newRow("two commas") << 4 << "1.2.3.4,1,2" << "" << 1 << 1;
        QTest::newRow("letters as level") << 4 << "1.2.3.4,x 1.2.3.5,1x" << "" << 2 << 2;
        QTest::newRow("two-digit level is no level 4") << 4 << "1.2.3.4,45" << "" << 1 << 1;
        QTest::newRow("signed or padded level") << 4 << "1.2.3.4,+1 1.2.3.5,01 1.2.3.6,-1" << "" << 3 << 3;
        QTest::newRow("five octets") << 4 << "1.2.3.4.5,1" << "" << 1 << 1;
        QTest::newRow("three octets") << 4 << "1.2.3,1" << "" << 1 << 1;
        QTest::newRow("four-digit octet") << 4 << "1234.1.1.1,1" << "" << 1 << 1;
        QTest::newRow("wildcards and values above 255 are the service's business")
            << 4 << "*.*.*.*,0 999.1.1.1,1 1*.2.3.4,2" << "*.*.*.*,0 999.1.1.1,1 1*.2.3.4,2" << 3 << 0;
        QTest::newRow("non-ASCII digits") << 4 << QString::fromUtf8("\u0661.1.1.1,1") << "" << 1 << 1;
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
        QTest::newRow("star in octet") << "10.1*.0.1" << "10.17.0.1" << true;
        QTest::newRow("star in octet, other") << "10.1*.0.1" << "10.27.0.1" << false;
        QTest::newRow("leading zero") << "010.0.0.1" << "10.0.0.1" << true;
        QTest::newRow("short pattern") << "10.0.0" << "10.0.0.1" << false;
    }

    void matches_addresses()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, address);
        QFETCH(bool, match);
        QCOMPARE(AclList::matches(pattern, address), match);
    }

    // A character cut at the edge of a piece is completed by the next piece; bytes that are
    // really invalid still show as replacement characters.
    void utf8_pieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("text");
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
        QCOMPARE(decoder.pending(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAclList)
#include "tst_acllist.moc"
