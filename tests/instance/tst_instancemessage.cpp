// The frames and messages between a later start and the running instance:
// what is written reads back the same, and anything else is refused whole.

#include "instance/instancemessage.h"
#include "testbytes.h"

#include <QDataStream>
#include <QIODevice>
#include <QTest>

// Checks the bytes that carry requests and replies, in memory and without a socket. Round trips
// send a value through the encoder and, for requests, through frame and readFrame, then compare
// what decoding gives back. The refusal tests feed hand-built bytes to readFrame, decodeRequest or
// decodeReply and expect Malformed or an empty result. No test leaves state behind for another.
// The metatype declaration lets a request kind be a column in a data table.
Q_DECLARE_METATYPE(InstanceRequestKind)

namespace {

// A payload written by hand: kind, then text, in the fixed stream version.
QByteArray payloadOf(quint8 kind, const QString &text)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    // The string follows the kind byte as a big-endian 32-bit length in bytes and then UTF-16, so
    // "1" gives 1 + 4 + 2 = 7 bytes. A null string has the length ffffffff and no text.
    out << kind << text;
    return payload;
}

} // namespace

class TestInstanceMessage : public QObject
{
    Q_OBJECT

private slots:
    void requestsReadBack_data()
    {
        QTest::addColumn<InstanceRequestKind>("kind");
        QTest::addColumn<QString>("argument");
        QTest::newRow("show") << InstanceRequestKind::Show << QString();
        QTest::newRow("status number") << InstanceRequestKind::SetStatus << QStringLiteral("2");
        QTest::newRow("status name")
            << InstanceRequestKind::SetStatus << QStringLiteral("Do Not Disturb ☕");
        QTest::newRow("colour") << InstanceRequestKind::SetColor << QStringLiteral("#ff8000");
        QTest::newRow("current") << InstanceRequestKind::Current << QString();
        QTest::newRow("quit") << InstanceRequestKind::Quit << QString();
    }

    void requestsReadBack()
    {
        QFETCH(InstanceRequestKind, kind);
        QFETCH(QString, argument);
        const QByteArray framed =
            InstanceMessage::frame(InstanceMessage::encodeRequest({kind, argument}));
        QByteArray payload;
        QCOMPARE(InstanceMessage::readFrame(framed, &payload),
                 InstanceMessage::FrameState::Complete);
        const auto request = InstanceMessage::decodeRequest(payload);
        // QVERIFY leaves the test when it fails, so an empty result is not dereferenced below.
        QVERIFY(request);
        QCOMPARE(request->kind, kind);
        QCOMPARE(request->argument, argument);
    }

    void repliesReadBack()
    {
        const InstanceReply sent{InstanceReplyKind::Done, QStringLiteral("Busy\t#ffff00")};
        const auto reply = InstanceMessage::decodeReply(InstanceMessage::encodeReply(sent));
        QVERIFY(reply);
        QCOMPARE(reply->kind, sent.kind);
        QCOMPARE(reply->text, sent.text);
        for (const quint8 kind : {quint8(0), quint8(4), quint8(255)})
            QVERIFY(!InstanceMessage::decodeReply(payloadOf(kind, QString())));
    }

    // The bytes on the wire are pinned: a later Qt must not change them.
    void wireFormat()
    {
        // The frame length leaves out its own four bytes: 1 for the kind, 4 for the string length
        // and 2 for one UTF-16 unit make 7.
        const QByteArray framed = InstanceMessage::frame(
            InstanceMessage::encodeRequest({InstanceRequestKind::SetStatus, QStringLiteral("2")}));
        QCOMPARE(framed.toHex(), QByteArray("00000007" // frame length
                                            "02"       // kind: SetStatus
                                            "00000002" // string length in bytes
                                            "0032"));  // "2" in UTF-16
    }

    void frameArrivesInPieces()
    {
        const QByteArray framed = InstanceMessage::frame(InstanceMessage::encodeRequest(
            {InstanceRequestKind::SetColor, QStringLiteral("#123456")}));
        QByteArray payload;
        // Each shorter piece, from no bytes to all but the last, has to mean "wait for more": 4 +
        // 1 + 4 + 14 = 23 bytes give pieces of 0 to 22 bytes.
        for (int size = 0; size < framed.size(); ++size)
            QCOMPARE(InstanceMessage::readFrame(framed.left(size), &payload),
                     InstanceMessage::FrameState::Incomplete);
        QCOMPARE(InstanceMessage::readFrame(framed, &payload),
                 InstanceMessage::FrameState::Complete);
    }

    void malformedFrames_data()
    {
        QTest::addColumn<QByteArray>("received");
        const QByteArray good =
            InstanceMessage::frame(InstanceMessage::encodeRequest({InstanceRequestKind::Quit, {}}));
        QTest::newRow("bytes after the frame") << good + QByteArray("x");
        QTest::newRow("two frames") << good + good;
        QTest::newRow("null array (length ffffffff)") << bigEndian(0xFFFFFFFF);
        // No payload follows, so the length alone has to be enough for the refusal.
        QTest::newRow("one byte over the limit") << bigEndian(InstanceMessage::maxPayloadSize + 1);
        // In 32 bits, adding the 4 length bytes to fffffffe wraps round to 2, which a size check
        // made on the sum would let through.
        QTest::newRow("4 GiB less one") << bigEndian(0xFFFFFFFE) + QByteArray(16, 'a');
    }

    void malformedFrames()
    {
        QFETCH(QByteArray, received);
        QByteArray payload;
        QCOMPARE(InstanceMessage::readFrame(received, &payload),
                 InstanceMessage::FrameState::Malformed);
    }

    void largestFrameIsRead()
    {
        // The limit itself is still allowed; together with the row one byte over it, this fixes
        // the boundary on both sides.
        const QByteArray payload(int(InstanceMessage::maxPayloadSize), 'p');
        QByteArray read;
        QCOMPARE(InstanceMessage::readFrame(InstanceMessage::frame(payload), &read),
                 InstanceMessage::FrameState::Complete);
        QCOMPARE(read, payload);
    }

    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("kind only") << QByteArray(1, '\x02');
        QTest::newRow("kind 0") << payloadOf(0, QString());
        // Request kinds run from 1 to 5, so 0 and 6 are the nearest values outside.
        QTest::newRow("kind 6") << payloadOf(6, QString());
        QTest::newRow("kind 255") << payloadOf(255, QStringLiteral("1"));
        QTest::newRow("show with an argument") << payloadOf(1, QStringLiteral("x"));
        QTest::newRow("quit with an argument") << payloadOf(5, QStringLiteral("now"));
        QTest::newRow("current with an argument") << payloadOf(4, QStringLiteral("x"));
        QTest::newRow("byte after the text") << payloadOf(2, QStringLiteral("1")) + '\0';
        // The length still says 8 bytes for four characters, but 7 are left.
        QTest::newRow("string cut short") << payloadOf(2, QStringLiteral("Busy")).chopped(1);
        QTest::newRow("odd string length")
            << QByteArray(1, '\x02') + bigEndian(3) + QByteArray("abc");
        // The length is even, unlike the row above, so it has to be refused for exceeding the 2
        // bytes that are there.
        QTest::newRow("string longer than the payload")
            << QByteArray(1, '\x02') + bigEndian(0x7FFFFFF0) + QByteArray("ab");
    }

    void malformedRequests()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!InstanceMessage::decodeRequest(payload));
    }
};

QTEST_GUILESS_MAIN(TestInstanceMessage)
#include "tst_instancemessage.moc"
