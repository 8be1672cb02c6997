#include "settings/inilines.h"

#include <QtTest>

// IniLines finds and replaces the raw line of one top-level key: the key as a
// whole word before "=", never a longer key that starts with it.
class TestIniLines : public QObject
{
    Q_OBJECT

private slots:
    void find_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("line"); // null: no line for status1
        const QByteArray none;
        QTest::newRow("in General")
            << QByteArray("[General]\nstatus1=a\n") << QByteArray("status1=a");
        QTest::newRow("before any section") << QByteArray("status1=a") << QByteArray("status1=a");
        QTest::newRow("empty value") << QByteArray("status1=\nx=1") << QByteArray("status1=");
        QTest::newRow("longer number only") << QByteArray("[General]\nstatus10=x\n") << none;
        QTest::newRow("suffix only") << QByteArray("[General]\nstatus1_old=x\n") << none;
        QTest::newRow("longer number first")
            << QByteArray("[General]\nstatus10=x\nstatus1=y\n") << QByteArray("status1=y");
        QTest::newRow("suffix first")
            << QByteArray("[General]\nstatus1_old=x\nstatus1=y\n") << QByteArray("status1=y");
        QTest::newRow("spaced suffix first")
            << QByteArray("status1 _old = x\nstatus1 = y\n") << QByteArray("status1 = y");
        QTest::newRow("other case") << QByteArray("Status1=x\n") << none;
        QTest::newRow("longer key ending in it") << QByteArray("xstatus1=x\n") << none;
        QTest::newRow("no equals sign") << QByteArray("status1\nstatus1x=y\n") << none;
        QTest::newRow("blanks around")
            << QByteArray(" \tstatus1 \t= y\n") << QByteArray(" \tstatus1 \t= y");
        QTest::newRow("comment") << QByteArray(";status1=x\n#status1=y\n") << none;
        QTest::newRow("other section") << QByteArray("[Other]\nstatus1=x\n") << none;
        QTest::newRow("General after other section")
            << QByteArray("[Other]\nstatus1=x\n[General]\nstatus1=y\n") << QByteArray("status1=y");
        QTest::newRow("section after General")
            << QByteArray("[General]\na=1\n[Other]\nstatus1=x\n") << none;
        QTest::newRow("continued")
            << QByteArray("status1=a\\\nb\nstatus2=c") << QByteArray("status1=a\\\nb");
        QTest::newRow("continued with CRLF")
            << QByteArray("status1=a\\\r\nb\r\nstatus2=c") << QByteArray("status1=a\\\r\nb");
        QTest::newRow("escaped backslash at end")
            << QByteArray("status1=a\\\\\nstatus2=c") << QByteArray("status1=a\\\\");
        QTest::newRow("inside a continued line") << QByteArray("x=a\\\nstatus1=b\n") << none;
        QTest::newRow("CRLF") << QByteArray("status1=a\r\nstatus2=b") << QByteArray("status1=a");
        QTest::newRow("CR only") << QByteArray("x=1\rstatus1=a\rstatus2=b")
                                 << QByteArray("status1=a");
        QTest::newRow("empty file") << QByteArray("") << none;
    }

    void find()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, line);
        const QByteArray found = IniLines::find(file, QStringLiteral("status1"));
        QCOMPARE(found.isNull(), line.isNull());
        QCOMPARE(found, line);
        // Putting a line back as it was changes nothing.
        QCOMPARE(IniLines::replace(file, QStringLiteral("status1"), found), file);
    }

    void replace_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("replaced");
        QTest::newRow("only that line") << QByteArray("[General]\r\nstatus1=a\r\nstatus2=b\r\n")
                                        << QByteArray("[General]\r\nstatus1=new\r\nstatus2=b\r\n");
        QTest::newRow("continued line whole")
            << QByteArray("status1=a\\\nb\nstatus2=c") << QByteArray("status1=new\nstatus2=c");
        QTest::newRow("not the longer keys")
            << QByteArray("status10=x\nstatus1_old=y\nstatus1=a\n")
            << QByteArray("status10=x\nstatus1_old=y\nstatus1=new\n");
        QTest::newRow("no line: unchanged") << QByteArray("status10=x\nstatus1_old=y\n")
                                            << QByteArray("status10=x\nstatus1_old=y\n");
        QTest::newRow("last line without line end")
            << QByteArray("x=1\nstatus1=a") << QByteArray("x=1\nstatus1=new");
    }

    void replace()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, replaced);
        QCOMPARE(IniLines::replace(file, QStringLiteral("status1"), "status1=new"), replaced);
    }
};

QTEST_MAIN(TestIniLines)
#include "tst_inilines.moc"
