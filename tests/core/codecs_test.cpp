/*
 * Checks the conversions between text and the bytes that travel on the wire. The lowest layer is
 * single bytes and code pages; on it rest the choice of encoding for a target, the backslash
 * escapes in IRCX names and, on top, whole command and reply lines converted word by word. Most
 * tests run a table of cases, and where a conversion has an inverse they check the way back too.
 * Nothing is shared between the tests, so they can run in any order.
 */
#include "tests/core/printers.h"
#include "zuriziziz/core/codecs.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace zz;

namespace {

// The C library's own Windows-1252 table, as an independent check of ours; -1 where it has none.
int systemCp1252(uchar byte) {
    // Naming the byte order keeps a byte order mark out of the output and puts the low byte first,
    // as the last line of this function expects: 0x80 gives AC 20, read as 0x20AC. The result -2
    // means there is no converter at all, which the caller tells apart from -1.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
    char in[1] = {static_cast<char>(byte)};
    char out[4] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // ol counts the space left in the four bytes, so 2 means that exactly one UTF-16 unit was
    // written.
    if (r == static_cast<size_t>(-1) || ol != 2) return -1;
    return static_cast<uchar>(out[0]) | (static_cast<uchar>(out[1]) << 8);
}

// The copy ends at the first zero byte, so cases with an embedded zero give an explicit length
// instead.
QByteArray b(const char* s) {
    return QByteArray(s);
}

} // namespace

TEST(Windows1252, EveryByteMatchesTheSystemTableAndRoundTrips) {
    const uchar undefinedBytes[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (int i = 0; i < 256; ++i) {
        const uchar byte = static_cast<uchar>(i);
        const QChar ch = AnsiChar(byte);
        const int sys = systemCp1252(byte);
        ASSERT_NE(sys, -2) << "the C library has no CP1252 converter";
        // Where the system table has a character, ours must be the same. Where it has none, the
        // byte must be one of the five that Windows-1252 leaves undefined.
        if (sys >= 0)
            EXPECT_EQ(ch.unicode(), sys) << "byte " << i;
        else
            EXPECT_NE(std::find(std::begin(undefinedBytes), std::end(undefinedBytes), byte), std::end(undefinedBytes))
                << "byte " << i;
        EXPECT_EQ(AnsiCode(ch), i) << "byte " << i;
    }
    // The undefined bytes map to the character of the same value; this is what lets all 256 bytes
    // survive the round trip below.
    for (uchar u : undefinedBytes)
        EXPECT_EQ(AnsiChar(u).unicode(), u);
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(TextToAnsi(AnsiToText(all)), all);

    EXPECT_EQ(AnsiToText(b("\x80\x85\x9f")), QStringLiteral("\u20AC\u2026\u0178"));
    // The emoji takes two UTF-16 units but still gives a single "?".
    EXPECT_EQ(TextToAnsi(QStringLiteral("\u4e2d\U0001F600x")), b("??x")); // one "?" per missing character
}

TEST(ByteStrings, WidenNarrowAndCodePages) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(NarrowChars(WidenBytes(all)), all);
    EXPECT_EQ(WidenBytes(b("\xe9")), QString(QChar(0xE9)));
    // Narrowing keeps only the low byte of each character, so U+20AC becomes AC; it undoes
    // WidenBytes but is no encoder.
    EXPECT_EQ(NarrowChars(QStringLiteral("\u20AC")), b("\xac")); // the low byte

    // The view is five bytes long, yet the text ends at the zero byte. The other direction stops
    // there too.
    EXPECT_EQ(MultiByteToText(QByteArrayView("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(MultiByteToText(b("caf\xc3\xa9"), CpUtf8), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(MultiByteToText(b("\x80"), CpLatin1), QString(QChar(0x80)));
    // A code page the function does not handle gives empty text, as it does when writing.
    EXPECT_EQ(MultiByteToText(b("x"), 37), QString());
    EXPECT_EQ(TextToMultiByte(QStringView(u"ab\0cd", 5), CpUtf8), b("ab"));
    // CpAnsi writes UTF-8. When reading it takes valid UTF-8 as such and falls back to
    // Windows-1252, so both spellings of "café" below give the same text; CpWindows1252 never
    // looks for UTF-8.
    EXPECT_EQ(TextToMultiByte(QStringLiteral("\u20AC"), CpAnsi), b("\xe2\x82\xac"));
    EXPECT_EQ(TextToMultiByte(QStringLiteral("\u20AC"), CpWindows1252), b("\x80"));
    EXPECT_EQ(MultiByteToText(b("caf\xe9"), CpAnsi), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(MultiByteToText(b("caf\xc3\xa9"), CpAnsi), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(MultiByteToText(b("caf\xc3\xa9"), CpWindows1252), QStringLiteral("caf\u00c3\u00a9"));
    EXPECT_EQ(TextToMultiByte(QStringLiteral("\u00e9"), CpAscii), b("?"));
    EXPECT_EQ(TextToMultiByte(QStringLiteral("x"), 37), QByteArray());

    EXPECT_EQ(EncodeUtf8(QStringView(u"\u00e9\0x", 3)), b("\xc3\xa9"));
    EXPECT_EQ(DecodeUtf8(b("\xc3\xa9")), QStringLiteral("\u00e9"));
    EXPECT_TRUE(EncodeUtf8(QString()).isEmpty());
    EXPECT_TRUE(DecodeUtf8(QByteArray()).isEmpty());
}

TEST(ByteStrings, ForTarget) {
    // Every target is written in UTF-8 and reads UTF-8 back.
    const QString text = QStringLiteral("caf\u00e9 \u20AC \u4e2d");
    const QByteArray utf8 = b("caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad");
    for (const char* target : {"%#Lobby", "%Ann", "#Lobby", "Ann", ""}) {
        EXPECT_EQ(EncodeForTarget(text, QByteArrayView(target)), utf8) << target;
        EXPECT_EQ(EncodeForTarget(text, QString::fromLatin1(target)), utf8) << target;
        EXPECT_EQ(DecodeForTarget(utf8, QByteArrayView(target)), text) << target;
        EXPECT_EQ(DecodeForTarget(utf8, QString::fromLatin1(target)), text) << target;
    }
    // Bytes that are no UTF-8 come from an older program: outside "%" targets they read as Windows-1252.
    struct Case {
        QByteArray bytes;
        QString shown;
    } cases[] = {{b("caf\xe9 \x80"), QStringLiteral("caf\u00e9 \u20AC")},
                 {b("caf\xc3"), QStringLiteral("caf\u00c3")},             // a cut sequence
                 {b("\xc3\xa9\xe9"), QStringLiteral("\u00c3\u00a9\u00e9")}, // valid, then not: the field is 1252
                 {b("\xed\xa0\x80"), QStringLiteral("\u00ed\u00a0\u20AC")},   // an encoded surrogate is no UTF-8
                 {b("plain"), QStringLiteral("plain")}};
    for (const Case& c : cases)
        for (const char* target : {"#Lobby", "Ann", ""}) {
            // "%" targets are left out of this loop, because the fallback to Windows-1252 is only
            // promised for the others.
            EXPECT_EQ(DecodeForTarget(c.bytes, QByteArrayView(target)), c.shown) << c.bytes.constData();
            EXPECT_EQ(SystemToText(c.bytes), c.shown) << c.bytes.constData();
        }
    // Writing is always UTF-8 even though reading accepts the older bytes, so text read from those
    // does not go back out unchanged.
    EXPECT_EQ(TextToSystem(text), utf8);
}

TEST(IrcxNames, EscapingAndItsInverse) {
    struct Case {
        QString text;
        QByteArray wire;
    } cases[] = {
        {QStringLiteral("a b,c"), b("a\\bb\\cc")},
        {QStringLiteral("x\\y"), b("x\\\\y")},
        {QStringLiteral("J\u00f6rg"), b("J\xc3\xb6rg")},
        {QStringLiteral("t\tab"), b("t\\tab")},
        {QStringLiteral("\\b"), b("\\\\b")},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeIrcxName(c.text), c.wire) << qPrintable(c.text);
        // An escaped backslash before b, c or t stays a backslash and a letter.
        EXPECT_EQ(DecodeUtf8Name(c.wire), c.text) << c.wire.constData();
    }
    // Line breaks are escaped on the way out but dropped on the way in, so these two do not round
    // trip: a name read from the wire cannot hold a line break.
    EXPECT_EQ(EncodeIrcxName(QStringLiteral("a\r\nb")), b("a\\r\\nb"));
    EXPECT_EQ(EncodeIrcxName(QStringView(u"ab\0cd", 5)), b("ab"));
    EXPECT_EQ(DecodeUtf8Name(b("a\\rb")), QStringLiteral("ab"));
    EXPECT_EQ(DecodeUtf8Name(b("a\\r\\nb")), QStringLiteral("ab"));
    EXPECT_EQ(DecodeUtf8Name(b("a\\tb")), QStringLiteral("a\tb"));
    // An unknown escape and a lone backslash at the end stay as they are.
    EXPECT_EQ(DecodeUtf8Name(b("a\\qb\\")), QStringLiteral("a\\qb\\"));
}

// The prefix decides the rules. "%#" and "%&" are removed and \b is a space; names starting with
// "#", "&" or "+" keep their prefix. A leading "'" goes as well, and a name with a space is then
// put in quotes. In a plain name a backslash and two hex digits give one character, so \5f is "_",
// any other backslash is dropped, and the first "/" becomes "@".
TEST(IrcxNames, DisplayDecoding) {
    struct Case {
        QByteArray name;
        QString shown;
    } cases[] = {
        {b("%#Lobby"), QStringLiteral("Lobby")},
        {b("%&Caf\xc3\xa9\\bNoir"), QStringLiteral("Caf\u00e9 Noir")},
        {b("#Lobby"), QStringLiteral("#Lobby")},
        {b("#caf\xe9"), QStringLiteral("#caf\u00e9")},
        {b("#caf\xc3\xa9"), QStringLiteral("#caf\u00e9")},
        {b("%+Lobby"), QStringLiteral("%+Lobby")},
        {b("&local"), QStringLiteral("&local")},
        {b("+modeless\\5f"), QStringLiteral("+modeless\\5f")},
        {b("'Ann\\bLee"), QStringLiteral("\"Ann Lee\"")},
        {b("'J\xc3\xb6rg"), QStringLiteral("J\u00f6rg")},
        {b("'ann/example.org"), QStringLiteral("ann@example.org")},
        {b("ann/dom/x"), QStringLiteral("ann@dom/x")},
        {b("a\\5fb"), QStringLiteral("a_b")},
        {b("a\\5cb"), QStringLiteral("a\\b")},
        {b("a\\b"), QStringLiteral("ab")},
        {b("a\\zzb"), QStringLiteral("azzb")}, // not a hex pair: the characters stay
        {b("x\\0dy"), QStringLiteral("x0dy")}, // no escape brings a line break into a name
        {b("x\\0ay\\09"), QStringLiteral("x0ay09")},
        {b("caf\xe9"), QStringLiteral("caf\u00e9")},
        {b("Bob"), QStringLiteral("Bob")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeIrcxName(c.name), c.shown) << c.name.constData();
}

// The second argument chooses between writing and undoing escapes. With the third set, backslash
// and "/" stay as they are, so the output begins "a\" followed by "\20" for the space.
TEST(HexEscapes, WriteAndUndo) {
    const QString all = QStringLiteral("a\\ \"&'/:<>@z");
    EXPECT_EQ(ConvertHexEscapes(all, true), QStringLiteral("a\\5c\\20\\22\\26\\27\\2f\\3a\\3c\\3e\\40z"));
    EXPECT_EQ(ConvertHexEscapes(all, true, true), QStringLiteral("a\\\\20\\22\\26\\27/\\3a\\3c\\3e\\40z"));
    // The way back works because the backslash itself was written as \5c; left bare it would be
    // taken for the start of an escape.
    EXPECT_EQ(ConvertHexEscapes(ConvertHexEscapes(all, true), false), all);
    EXPECT_EQ(ConvertHexEscapes(QStringLiteral("a\\5cb"), false), QStringLiteral("a\\b"));
    // A backslash without two hex digits after it is dropped.
    EXPECT_EQ(ConvertHexEscapes(QStringLiteral("a\\b"), false), QStringLiteral("ab"));
    // The pair is read as a Windows-1252 byte, so 80 is the euro sign and not U+0080.
    EXPECT_EQ(ConvertHexEscapes(QStringLiteral("\\80"), false), QStringLiteral("\u20AC"));
    EXPECT_EQ(ConvertHexEscapes(QString(), false), QString());
    EXPECT_EQ(ConvertHexEscapes(QString(), true), QString());
}

// Each UTF-16 unit is written low byte first: "B" is U+0042 and gives 4200, the euro sign U+20AC
// gives AC20.
TEST(HexText, BytesToHexPadAndBack) {
    EXPECT_EQ(BytesToHex(QStringLiteral("Bob")), QStringLiteral("42006F006200"));
    EXPECT_EQ(BytesToHex(QStringLiteral("\u20AC")), QStringLiteral("AC20"));
    EXPECT_EQ(HexToBytes(QStringLiteral("42006F006200")), QStringLiteral("Bob"));
    EXPECT_EQ(HexToBytes(BytesToHex(QStringLiteral("J\u00f6rg \u4e2d"))), QStringLiteral("J\u00f6rg \u4e2d"));
    // What remains is 42 00, which is "B" again.
    EXPECT_EQ(HexToBytes(QStringLiteral("42ZZ00")), QStringLiteral("B")); // the bad pair is skipped
    EXPECT_EQ(HexToBytes(QStringLiteral("41")), QStringLiteral("A"));     // an odd last byte stands alone
    // Only a single digit gets a leading zero; empty text stays empty.
    EXPECT_EQ(PadHex2(QStringLiteral("A")), QStringLiteral("0A"));
    EXPECT_EQ(PadHex2(QStringLiteral("AB")), QStringLiteral("AB"));
    EXPECT_EQ(PadHex2(QString()), QString());
    EXPECT_EQ(BytesToHex(QString()), QString());
}

// Spaces split the line and are kept as they are, doubled and trailing ones included. A comma
// inside a "%#" word is escaped as part of the name, so "%#a,%#b" becomes one word with \c. A zero
// byte in the message is kept, although EncodeIrcxName cuts a name there; that case counts its 16
// bytes because b() would stop at the zero.
TEST(CommandLines, EncodeWordByWord) {
    struct Case {
        QString line;
        QByteArray wire;
    } cases[] = {
        {QStringLiteral("PRIVMSG %#Caf\u00e9 :h\u00e9 there"), b("PRIVMSG %#Caf\xc3\xa9 :h\xc3\xa9 there")},
        {QStringLiteral("PRIVMSG #chan :h\u00e9"), b("PRIVMSG #chan :h\xc3\xa9")},
        {QStringLiteral("PRIVMSG #caf\u00e9 :x"), b("PRIVMSG #caf\xc3\xa9 :x")},
        {QStringLiteral("PRIVMSG 'J\u00f6rg :h\u00e9"), b("PRIVMSG 'J\xc3\xb6rg :h\xc3\xa9")},
        {QStringLiteral("JOIN %#a,%#b c"), b("JOIN %#a\\c%#b c")},
        {QStringLiteral("ACCESS #x ADD DENY J\u00f6rg!*@*"), b("ACCESS #x ADD DENY J\xc3\xb6rg!*@*")},
        {QStringLiteral("MODE  #x  +t "), b("MODE  #x  +t ")},
        {QStringLiteral("TOPIC %+x :\u00e9"), b("TOPIC %+x :\xc3\xa9")},
        {QStringLiteral("PRIVMSG ann :a") + QChar(0) + QStringLiteral("b"), QByteArray("PRIVMSG ann :a\0b", 16)},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeCommandLine(c.line), c.wire) << qPrintable(c.line);
}

// Each word is decoded alone and runs of spaces survive. With colonFlag set, the ":" that opens
// the last part is removed; otherwise it stays. A "%#" or "%&" prefix stays too, unlike in
// DecodeIrcxName. "ann/host" becomes "ann@host", while "Carl/host" after the colon is left alone.
TEST(CommandLines, DecodeReplyWordByWord) {
    struct Case {
        QByteArray line;
        bool colonFlag;
        QString shown;
    } cases[] = {
        {b("301 me %#Caf\xc3\xa9 :Gone caf\xc3\xa9"), false, QStringLiteral("301 me %#Caf\u00e9 :Gone caf\u00e9")},
        {b("301 me #x :caf\xe9  now"), false, QStringLiteral("301 me #x :caf\u00e9  now")},
        {b("301 me #x :caf\xc3\xa9 now"), false, QStringLiteral("301 me #x :caf\u00e9 now")},
        {b("353 me = #x :@Ann +'Bob Carl/host"), true, QStringLiteral("353 me = #x @Ann +'Bob Carl/host")},
        {b("x :'J\xc3\xb6rg *!*@caf\xc3\xa9"), true, QStringLiteral("x 'J\u00f6rg *!*@caf\u00e9")},
        {b("x @%#Caf\xc3\xa9 :caf\xc3\xa9"), false, QStringLiteral("x @%#Caf\u00e9 :caf\u00e9")},
        {b("x %&a\\bb ann/host"), true, QStringLiteral("x %&a b ann@host")},
        {b("a  b"), true, QStringLiteral("a  b")},
        {QByteArray(), true, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeReplyLine(c.line, c.colonFlag), c.shown) << c.line.constData();
}
