// The voice datagram: building, reading with every reader's checks, and the byte helpers.
#include "voicewire/voicedatagram.h"

#include <gtest/gtest.h>

using namespace voicewire;

namespace {
// The four bytes add up to 276, so the tag contributes 20 to a check byte, modulo 256.
const QByteArray kTag("\x12\x34\x56\x78", 4);

QByteArray voice(const QByteArray& source, const QByteArray& target, const QByteArray& data, int type = 3, int id = 7) {
    return BuildVoicePacket(type, id, kTag, source, target, data);
}

// Rewrites the check byte after an edit, so that only the edited rule can drop the datagram.
QByteArray resummed(QByteArray d) {
    // With true, ByteSum leaves out the last byte, so the old check byte does not enter the new
    // one. The array must not be empty.
    d[d.size() - 1] = static_cast<char>(ByteSum(d, true));
    return d;
}
} // namespace

TEST(VoiceDatagram, BuiltLayoutAndSizes) {
    const QByteArray keepalive = BuildVoicePacket(PlayerKeepalive, 0, kTag, {}, {}, {});
    ASSERT_EQ(keepalive.size(), 11);
    // The bytes are type 199 (c7), id, the four tag bytes, one length byte each for source and
    // target, two for the data, then the check byte: 199 + 276 = 475, which is 219 or "db" modulo
    // 256. Padding to two digits matters for sums below 16.
    EXPECT_EQ(keepalive.toHex(),
              QByteArray("c70012345678"
                         "00000000") +
                  QByteArray::number((199 + 0x12 + 0x34 + 0x56 + 0x78) % 256, 16).rightJustified(2, '0'));
    EXPECT_EQ(BuildVoicePacket(PlayerQuit, 0, kTag, {}, {}, {}).size(), 11);

    const QByteArray chunk(325, '\x5a');
    const QByteArray plain = voice({}, "#lobby", chunk);
    // The fixed cost is 11 bytes, ten of header and one check byte: 325 + 6 + 11 = 342, and below
    // 336 + 6 + 11 = 353.
    EXPECT_EQ(plain.size(), 342);
    EXPECT_EQ(voice({}, "#lobby", QByteArray(336, '\x01'), VoiceKey1).size(), 353);
    EXPECT_EQ(plain.mid(6, 4).toHex(), QByteArray("00060145")); // S, T, D = 325 high byte first
    EXPECT_EQ(voice("ab", "cd", {}).size(), 2 + 2 + 11);        // empty data still carries its length

    // The check byte wraps: bytes that sum to 256 give 0.
    const QByteArray wrap = BuildVoicePacket(250, 6, QByteArray(4, '\0'), {}, {}, {});
    EXPECT_EQ(static_cast<unsigned char>(wrap.back()), 0);

    struct Bad {
        int type, id;
        QByteArray tag, source;
    };
    // Each entry breaks one rule: type and id must fit in a byte, so must the source length, and a
    // tag of three bytes is too short.
    for (const Bad& b : std::vector<Bad>{{256, 0, kTag, {}},
                                         {-1, 0, kTag, {}},
                                         {3, 256, kTag, {}},
                                         {3, 0, kTag, QByteArray(256, 'x')},
                                         {3, 0, "abc", {}}}) {
        // Starts as true so that the check below proves the refusal wrote to it.
        bool ok = true;
        EXPECT_TRUE(BuildVoicePacket(b.type, b.id, b.tag, b.source, {}, {}, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

TEST(VoiceDatagram, ReadingAcceptsWellFormedAndDropsBrokenDatagrams) {
    const QByteArray good = voice("alice", "#lobby", QByteArray(325, '\x33'));
    // Replaces the declared data length at bytes 8 and 9, high byte first: 326 becomes 01 46. The
    // sum is renewed, so only the length rule can reject the result.
    auto withD = [&](int d) {
        QByteArray x = good;
        x[8] = static_cast<char>(d >> 8);
        x[9] = static_cast<char>(d & 0xff);
        return resummed(x);
    };
    // These two are not resummed, since the check byte itself is what is wrong in them.
    QByteArray checkUp = good, checkDown = good;
    checkUp[checkUp.size() - 1] = static_cast<char>(checkUp.back() + 1);
    checkDown[checkDown.size() - 1] = static_cast<char>(checkDown.back() - 1);
    QByteArray longSource = good;
    // Byte 6 is the source length. Raising it from 5 to 6 makes the parts declare 348 bytes in a
    // datagram of 347.
    longSource[6] = 6;
    longSource = resummed(longSource);
    QByteArray extra = good;
    // The extra byte goes in before the check byte, which must stay last for resummed() to
    // overwrite it.
    extra.insert(extra.size() - 1, 'x');
    extra = resummed(extra);
    const QByteArray empty = BuildVoicePacket(PlayerKeepalive, 0, kTag, {}, {}, {});

    struct Case {
        const char* name;
        QByteArray bytes;
        bool read;
    };
    const std::vector<Case> cases = {
        {"well formed voice", good, true},
        {"keepalive", empty, true},
        {"declared data one byte more", withD(326), false},
        {"declared data one byte less", withD(324), false},
        {"source length one more", longSource, false},
        {"one byte too many", extra, false},
        {"check byte one up", checkUp, false},
        {"check byte one down", checkDown, false},
        {"last byte cut", good.left(good.size() - 1), false},
        {"cut to 7 bytes", good.left(7), false},
        {"cut to 10 bytes", good.left(10), false},
        {"data length of 32768", withD(32768), false},
        {"nothing", QByteArray(), false},
    };
    // Both readers get the same cases, so a datagram that only one of them accepts shows up here.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadVoicePacket(c.bytes).has_value(), c.read) << c.name;
        EXPECT_EQ(ReadVoicePacketView(c.bytes).has_value(), c.read) << c.name;
    }

    const auto v = ReadVoicePacket(good);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, 3);
    EXPECT_EQ(v->orderId, 7);
    EXPECT_EQ(v->tag, kTag);
    EXPECT_EQ(v->source, QByteArray("alice"));
    EXPECT_EQ(v->target, QByteArray("#lobby"));
    EXPECT_EQ(v->data, QByteArray(325, '\x33'));

    // The relay's reader also wants its own tag.
    EXPECT_TRUE(ReadVoicePacket(good, kTag));
    EXPECT_FALSE(ReadVoicePacket(good, QByteArray("\x12\x34\x56\x79", 4)));
    EXPECT_FALSE(ReadVoicePacket(good, QByteArray(4, '\0')));

    // In place: the parts lie inside the datagram itself.
    const auto view = ReadVoicePacketView(good, kTag);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->source, QByteArrayView("alice"));
    // The target starts after ten header bytes and the five of "alice". Equal pointers prove that
    // nothing was copied, so the view is good only while the datagram lives unchanged.
    EXPECT_EQ(view->target.data(), good.constData() + 15);
    EXPECT_EQ(view->data, QByteArrayView(QByteArray(325, '\x33')));
    EXPECT_FALSE(ReadVoicePacketView(good, QByteArrayView("\x12\x34\x56\x79", 4)));
}

TEST(VoiceDatagram, BuildsIntoAReusedArrayMatchTheCopyingForm) {
    QByteArray chunk(325, '\0');
    // The values run 250, 7, 20 and so on; 13 is odd, so 325 steps pass through every byte value,
    // those above 127 included.
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 13 + 250);
    // Assembled by hand: header, parts, and the sum of every byte before the check byte.
    QByteArray byHand = QByteArray("\x53\x29", 2) + kTag + QByteArray("\x05\x06\x01\x45", 4) + "alice" + "#voice" + chunk;
    int sum = 0;
    for (const char c : byHand)
        sum += static_cast<unsigned char>(c);
    byHand.append(static_cast<char>(sum % 256));

    QByteArray out;
    // Id 41 is the 0x29 of the array built by hand, and the lengths 5, 6 and 325 are its 05 06 01
    // 45.
    ASSERT_TRUE(BuildVoicePacketInto(out, VoiceKey1, 41, kTag, "alice", "#voice", chunk));
    EXPECT_EQ(out, byHand);
    EXPECT_EQ(BuildVoicePacket(VoiceKey1, 41, kTag, "alice", "#voice", chunk), byHand);
    // Shorter and equal datagrams after it stay in the same storage.
    const char* storage = out.constData();
    struct Case {
        QByteArray source, target, data;
    };
    // The sizes are 13, 31 and 347 bytes, none above the 347 already held. Keeping a copy of out
    // in this loop would share its storage, and the next write would then move it.
    for (const Case& c : std::vector<Case>{{{}, "#v", {}}, {"bob", {}, chunk.left(17)}, {"alice", "#voice", chunk}}) {
        ASSERT_TRUE(BuildVoicePacketInto(out, VoicePlain, 1, kTag, c.source, c.target, c.data));
        EXPECT_EQ(out, BuildVoicePacket(VoicePlain, 1, kTag, c.source, c.target, c.data)) << c.source.constData();
        EXPECT_EQ(out.constData(), storage);
    }
    // What BuildVoicePacket refuses leaves nothing behind.
    EXPECT_FALSE(BuildVoicePacketInto(out, 3, 0, "abc", {}, {}, {}));
    EXPECT_TRUE(out.isEmpty());

    // The check byte over every length, past the sixteen-byte steps too.
    QByteArray ones(100, '\xff');
    for (int n = 0; n <= ones.size(); ++n) {
        // For 17 bytes this is 4335 modulo 256, or 239; without the last byte it is 240. The empty
        // array must give 0 both ways.
        EXPECT_EQ(ByteSum(ones.left(n)), (255 * n) % 256) << n;
        EXPECT_EQ(ByteSum(ones.left(n), true), n ? (255 * (n - 1)) % 256 : 0) << n;
    }
    // Both inputs have the size of whole cipher blocks: 325 + 11 = 336 and 3 + 13 = 16.
    EXPECT_EQ(VoiceDataLength(chunk + QByteArray(11, '\0')), 325);
    EXPECT_EQ(VoiceDataLength(QByteArray("abc") + QByteArray(13, '\0')), 3);
}

TEST(VoiceDatagram, ByteHelpers) {
    // Four bytes are asked for from offset 2 but three are left, so a zero fills the end. A start
    // at or past the end gives nothing rather than zeros.
    EXPECT_EQ(SliceBytes("abcde", 2, 4), QByteArray("cde\0", 4));
    EXPECT_TRUE(SliceBytes("abcde", 5, 2).isEmpty());
    EXPECT_TRUE(SliceBytes("abcde", 1, 0).isEmpty());
    // Unlike SliceBytes, this form cuts the result short instead of filling it.
    EXPECT_EQ(BytesToText("abcde", 3, 10), QByteArray("de"));
    EXPECT_TRUE(BytesToText("abcde", 9, 1).isEmpty());
    EXPECT_EQ(ConcatBytes("ab", "cd"), QByteArray("abcd"));

    const QString key = QStringLiteral("00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100");
    EXPECT_EQ(HexTextToBytes(key).size(), 32);
    EXPECT_EQ(HexTextToBytes(key).left(3), QByteArray("\x00\x11\x22", 3));
    // One bad digit voids the whole text, even though "0011" before it is valid.
    EXPECT_TRUE(HexTextToBytes(QStringLiteral("0011zz33")).isEmpty());
    EXPECT_TRUE(HexTextToBytes(QString()).isEmpty());
    // With an odd count the last digit stands alone as a low half: "c" becomes 0x0c.
    EXPECT_EQ(HexTextToBytes(QStringLiteral("abc")), QByteArray("\xab\x0c", 2));

    // 255 + 2 + 7 = 264 wraps to 8; without the last byte, 257 wraps to 1.
    EXPECT_EQ(ByteSum(QByteArray("\xff\x02\x07", 3)), 8);
    EXPECT_EQ(ByteSum(QByteArray("\xff\x02\x07", 3), true), 1);
    EXPECT_EQ(ByteToBinaryText(5), QStringLiteral("00000101"));
    EXPECT_EQ(WordToBinaryText(325), QStringLiteral("0000000101000101"));
    EXPECT_EQ(BinaryTextToByte(QStringLiteral("101")), 5);
    // The "x" counts as a set bit, so the text reads like "11".
    EXPECT_EQ(BinaryTextToByte(QStringLiteral("1x")), 3);
    bool ok = false;
    // The word is signed: 32767 is the largest accepted, and a set sixteenth bit clears ok.
    EXPECT_EQ(BinaryTextToWord(QStringLiteral("0111111111111111"), &ok), 32767);
    EXPECT_TRUE(ok);
    BinaryTextToWord(QStringLiteral("1000000000000000"), &ok);
    EXPECT_FALSE(ok);
}
