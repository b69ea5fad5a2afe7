/*
 * Checks the general helpers: cutting lines into pieces, status bits, colour parts, clock and
 * local time, text clean-up, channel modes, paths, files and opening links. Most tests walk a
 * table, and many put the same rows through the byte form and the text form of a function. The
 * token splitter is also compared with a separate reference routine on random lines. The clock and
 * the URL handlers belong to the whole process, so the tests that replace them hand them back at
 * the end.
 */
#include "tests/core/printers.h"
#include "tests/core/referencetoken.h"
#include "zuriziziz/core/module1.h"

#include "zuriziziz/core/codecs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace zz;
using zztest::referenceNextToken;

TEST(NextToken, Rules) {
    const QByteArray abc = "A  B C ";
    const QByteArray priv = ":nick!u@h PRIVMSG #chan :hello  there ";
    // Pieces count from 1, and a sep of 0 means a space. Without empty, a run of separators counts
    // as one, so B is piece 2 of "A  B C "; with it, the second space closes an empty piece and B
    // is piece 3. With rest, everything from that piece to the end comes back unchanged, double
    // and trailing spaces included. An index past the last piece gives an empty result.
    struct Case {
        QByteArray text;
        int index;
        bool rest, empty;
        int sep;
        QByteArray want;
    } cases[] = {
        {abc, 1, false, false, 0, "A"},
        {abc, 2, false, false, 0, "B"},
        {abc, 2, true, false, 0, "B C "},
        {abc, 4, false, false, 0, ""},
        {abc, 2, false, true, 0, ""},
        {abc, 3, false, true, 0, "B"},
        {abc, 3, true, true, 0, "B C "},
        {"   lead", 1, false, false, 0, "lead"},
        {priv, 1, true, false, 0, priv},
        {priv, 4, true, false, 0, ":hello  there "},
        {priv, 3, false, false, 0, "#chan"},
        {"a b,c d,,e", 2, false, false, ',', "c d"},
        {"a b,c d,,e", 3, false, false, ',', "e"},
        {"a b,c d,,e", 3, false, true, ',', ""},
        {"nick!user@host", 2, false, false, '!', "user@host"},
        {"", 1, false, false, 0, ""},
        {"", 3, true, true, 0, ""},
        {"x", 0, false, false, 0, " x"}, // below 1 every piece comes with its separator
        {"a\x80"
         "b",
         2, false, false, 0x80, "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextToken(c.text, c.index, c.rest, c.empty, c.sep), c.want)
            << c.text.constData() << " #" << c.index << (c.rest ? " rest" : "") << (c.empty ? " empty" : "");
        // The text form reads the separator code in Windows-1252 (0x80 is the euro sign).
        EXPECT_EQ(NextToken(AnsiToText(c.text), c.index, c.rest, c.empty, c.sep), AnsiToText(c.want))
            << "text form: " << c.text.constData();
    }
}

TEST(NextToken, EqualsTheStepByStepRuleOnRandomLines) {
    QRandomGenerator rng(20240601);
    // Three of the five characters can act as separators or look like one, so leading, trailing
    // and repeated separators are common even in lines of at most 13 characters.
    const char alphabet[] = {'a', 'b', ' ', ',', ':'};
    for (int n = 0; n < 3000; ++n) {
        QByteArray text;
        const int len = static_cast<int>(rng.bounded(14));
        for (int i = 0; i < len; ++i)
            text += alphabet[rng.bounded(5)];
        // Gives -1 to 6, which covers numbers below the first piece and beyond the last.
        const int index = static_cast<int>(rng.bounded(8)) - 1;
        const bool rest = rng.bounded(2), empty = rng.bounded(2);
        const int sep = rng.bounded(2) ? 0 : ',';
        // The reference takes the separator itself, so the 0 that stands for a space is translated
        // first.
        const QByteArray want = referenceNextToken(text, index, rest, empty, sep ? char(sep) : ' ');
        // An assertion is used so that the first mismatch ends the test instead of being followed
        // by thousands of similar reports.
        ASSERT_EQ(NextToken(text, index, rest, empty, sep), want)
            << '"' << text.constData() << "\" #" << index << " rest=" << rest << " empty=" << empty << " sep=" << sep;
        ASSERT_EQ(NextToken(QString::fromLatin1(text), index, rest, empty, sep), QString::fromLatin1(want));
    }
}

TEST(Flags, HasFlagAndBinary) {
    // Bits are numbered from the high end: bit 1 is worth 128 and bit 8 is worth 1, so 129 = 128 +
    // 1 has bits 1 and 8. Bit 9 answers like the lowest bit, true for 129 and false for 128. Bit 0
    // is not set even in 0xFF, and a status of 0x100 does not spill into bit 8.
    struct Case {
        int status, bit;
        bool want;
    } cases[] = {{129, 1, true}, {129, 8, true},   {129, 9, true},   {128, 9, false}, {64, 2, true},
                 {64, 3, false}, {32, 3, true},    {16, 4, true},    {4, 6, true},    {2, 7, true},
                 {1, 8, true},   {0xFF, 0, false}, {0x100, 8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(HasFlag(c.status, c.bit), c.want) << c.status << " bit " << c.bit;
    // The result is padded to eight digits; 200 is 128 + 64 + 8.
    EXPECT_EQ(ByteToBinary(5), QStringLiteral("00000101"));
    EXPECT_EQ(ByteToBinary(200), QStringLiteral("11001000"));
    // The argument is a position counted from 1, so the result is two to the power of one less: 8
    // gives 128. The fractional 3.4 counts as 3 and gives 4.
    EXPECT_EQ(PowerOfTwo(1), 1.0);
    EXPECT_EQ(PowerOfTwo(8), 128.0);
    EXPECT_EQ(PowerOfTwo(3.4), 4.0);
    EXPECT_TRUE(IsEven(0));
    EXPECT_TRUE(IsEven(-4));
    EXPECT_FALSE(IsEven(7));
}

TEST(Colours, Components) {
    // In hexadecimal this is 0xFFC0C0. Red and blue differ, so taking the bytes in the opposite
    // order would fail.
    const int32_t skin = 16761024; // red 192, green 192, blue 255
    EXPECT_EQ(ColorRed(skin), 192);
    EXPECT_EQ(ColorGreen(skin), 192);
    EXPECT_EQ(ColorBlue(skin), 255);
}

TEST(UnixTime, NowWithAndWithoutFraction) {
    const int64_t noon = 1717243200000LL + 50; // 2024-06-01 12:00:00.050 UTC
    // The clock delivers milliseconds since 1970. The 50 ms past the full second must vanish in
    // the first call and appear as .05 in the second.
    SetUtcClockForTesting([noon] { return noon; });
    EXPECT_DOUBLE_EQ(UnixTimeNow(false), 1717243200.0);
    EXPECT_NEAR(UnixTimeNow(true), 1717243200.05, 1e-6);
    // An empty function puts the real clock back, which the checks below rely on.
    SetUtcClockForTesting({});
    const double real = UnixTimeNow(false);
    EXPECT_EQ(real, static_cast<double>(static_cast<int64_t>(real)));
    // The two clock readings happen one after the other and may fall in different seconds, hence
    // the tolerance.
    EXPECT_NEAR(real, static_cast<double>(QDateTime::currentSecsSinceEpoch()), 2.0);
}

TEST(UnixTime, LocalTimeUsesTheOffsetInForceAtThatMoment) {
    // A zone with summer time: whatever the date of the run, a summer and a winter moment must
    // both come out right, which an offset taken at the call cannot do.
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take up the new TZ value now; conversions that do not look at the
    // variable themselves would keep the earlier zone.
    tzset();
    // One second apart, 1616893199 and 1616893200 jump from 01:59:59 to 03:00, as the hour between
    // is skipped that night. The rows for -5, 0 and 86400 all give the epoch, 01:00 in Berlin,
    // while 86401 is converted normally to 01:00:01 on the next day.
    struct Case {
        double seconds;
        QDateTime local;
    } cases[] = {
        {1625140800, QDateTime(QDate(2021, 7, 1), QTime(14, 0))},  // CEST, UTC+2
        {1610712000, QDateTime(QDate(2021, 1, 15), QTime(13, 0))}, // CET, UTC+1
        {1616893199, QDateTime(QDate(2021, 3, 28), QTime(1, 59, 59))},
        {1616893200, QDateTime(QDate(2021, 3, 28), QTime(3, 0))}, // the switch to summer time
        {1625140800.5, QDateTime(QDate(2021, 7, 1), QTime(14, 0, 0, 500))},
        {0, QDateTime(QDate(1970, 1, 1), QTime(1, 0))},
        {86400, QDateTime(QDate(1970, 1, 1), QTime(1, 0))},
        {86401, QDateTime(QDate(1970, 1, 2), QTime(1, 0, 1))},
        {-5, QDateTime(QDate(1970, 1, 1), QTime(1, 0))},
    };
    for (const Case& c : cases) {
        const QDateTime got = UnixToLocalTime(c.seconds);
        // Date and time are compared separately because QDateTime equality compares moments,
        // whereas the wall-clock reading is what matters here.
        EXPECT_EQ(got.date(), c.local.date()) << c.seconds;
        EXPECT_EQ(got.time(), c.local.time()) << c.seconds;
    }
    // This many seconds fits no 64-bit integer, yet the result must still be a valid date.
    EXPECT_TRUE(UnixToLocalTime(1e300).isValid());
}

TEST(TextTransforms, Table) {
    using Fn = QByteArray (*)(const QByteArray&);
    struct Case {
        const char* name;
        // The pointer type picks the byte overload where a function also has a text overload.
        Fn fn;
        // Only one character is taken from each end or front: three \x01 leave one, and "@@op"
        // leaves "@op". LfToCrLf does not look at what precedes a line feed, so "\r\n" grows to
        // "\r\r\n". LinesToDashes accepts "\r\n" and a bare "\n", but leaves a lone "\r" alone.
        // The dash and tilde functions need the surrounding spaces, so "a-b" stays as it is.
        QByteArray in, want;
    } cases[] = {
        {"StripLeadingColon", StripLeadingColon, ":a:b", "a:b"},
        {"StripLeadingColon none", StripLeadingColon, "a:b", "a:b"},
        {"RemoveFirstColon", RemoveFirstColon, "a:b:c", "ab:c"},
        {"RemoveFirstColon none", RemoveFirstColon, "abc", "abc"},
        {"StripCtcpDelimiters", StripCtcpDelimiters, "\x01VERSION\x01", "VERSION"},
        {"StripCtcpDelimiters lead", StripCtcpDelimiters, "\x01PING 1", "PING 1"},
        {"StripCtcpDelimiters one", StripCtcpDelimiters, "\x01\x01\x01", "\x01"},
        {"StripMemberPrefix @", StripMemberPrefix, "@@op", "@op"},
        {"StripMemberPrefix .", StripMemberPrefix, ".owner", "owner"},
        {"StripMemberPrefix +", StripMemberPrefix, "+v", "v"},
        {"StripMemberPrefix none", StripMemberPrefix, "%x", "%x"},
        {"StripCnPrefix", StripCnPrefix, "cN=host.example", "host.example"},
        {"StripCnPrefix none", StripCnPrefix, "O=x", "O=x"},
        {"RemoveMaskChars", RemoveMaskChars, "n!u@h$s:x", "nuhsx"},
        {"LfToCrLf", LfToCrLf, "a\nb\r\nc", "a\r\nb\r\r\nc"},
        {"LinesToDashes", LinesToDashes, "one\r\ntwo\r\n", "one - two - "},
        {"LinesToDashes no LF", LinesToDashes, "one\r", "one\r"},
        {"LinesToDashes bare LF", LinesToDashes, "a\nb", "a - b"},
        {"LinesToEscapedNewlines", LinesToEscapedNewlines, "a\r\nb\nc", "a\\nb\\nc"},
        {"DashesToLines", DashesToLines, "a - b", "a\r\nb"},
        {"DashesToLines tight", DashesToLines, "a-b", "a-b"},
        {"DashesToTildes", DashesToTildes, "x - y - z", "x ~ y ~ z"},
        {"TildesToDashes", TildesToDashes, "x ~ y", "x - y"},
        {"EscapedNewlinesToLines", EscapedNewlinesToLines, "a\\nb", "a\r\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fn(c.in), c.want) << c.name;
        // Empty input must give empty output from every function in the table.
        EXPECT_TRUE(c.fn(QByteArray()).isEmpty()) << c.name;
    }
    // The text forms follow the same rules.
    EXPECT_EQ(LinesToDashes(QStringLiteral("é\r\nü")), QStringLiteral("é - ü"));
    EXPECT_EQ(StripCnPrefix(QStringLiteral("CN=ä")), QStringLiteral("ä"));
    // The profile comment round trip keeps its own dashes.
    const QString comment = QStringLiteral("a - b\r\nc");
    // The order matters: the comment's own dash is hidden as a tilde first, giving "a ~ b - c"
    // once the line break has become a dash. Then only the real break turns back into a line, and
    // the tilde becomes a dash last. Without the first step both dashes would come back as line
    // breaks.
    EXPECT_EQ(TildesToDashes(DashesToLines(LinesToDashes(DashesToTildes(comment)))), comment);
}

TEST(TextTransforms, EncodeSpaces) {
    // Each space is replaced on its own, so two in a row survive the way there and back.
    EXPECT_EQ(EncodeSpaces(QByteArray("my  song.wav"), true), QByteArray("my\\@\\@song.wav"));
    EXPECT_EQ(EncodeSpaces(QByteArray("my\\@\\@song.wav"), false), QByteArray("my  song.wav"));
    EXPECT_EQ(EncodeSpaces(QByteArray("my\\@song.wav"), false, true), QByteArray("my song.wav"));
    // With the third argument, encoding puts quotes around the name and leaves its spaces as they
    // are; a name without spaces gets no quotes.
    EXPECT_EQ(EncodeSpaces(QByteArray("my  song.wav"), true, true), QByteArray("\"my  song.wav\""));
    EXPECT_EQ(EncodeSpaces(QByteArray("song.wav"), true, true), QByteArray("song.wav"));
    EXPECT_EQ(EncodeSpaces(QStringLiteral("a b"), true), QStringLiteral("a\\@b"));
}

TEST(TextTransforms, HexAndCounts) {
    // Codes are written without a leading zero: the line feed, 0x0A, becomes just "A" after the
    // "41" of the letter A.
    EXPECT_EQ(TextToHex(QStringLiteral("A\n")), QStringLiteral("41A"));
    EXPECT_EQ(TextToHex(QStringLiteral("\u20AC")), QStringLiteral("80")); // the euro sign's code
    EXPECT_EQ(TextToHex(QString()), QString());
    EXPECT_EQ(CountChar(QByteArray("a,b,,c"), ','), 3);
    // The character code is read in Windows-1252, so 0x80 finds the euro sign although its Unicode
    // number is U+20AC.
    EXPECT_EQ(CountChar(QStringLiteral("€x€"), 0x80), 2);
    EXPECT_EQ(CountChar(QStringLiteral("abc"), 'z'), 0);
}

TEST(ApplyModeChange, Table) {
    // A mode string is its letters, then the values in the order of the letters that take one. The
    // result has l and k behind the plain letters with the limit before the key, so "ntkl K 50"
    // plus m becomes "ntmlk 50 K". Removing k drops the key whether or not the change repeats it,
    // and setting k again replaces the old key. Removing a letter takes out each copy of it.
    struct Case {
        const char* modes;
        const char* change;
        bool adding;
        const char* want;
    } cases[] = {
        {"ntk K", "l 50", true, "ntlk 50 K"},
        {"ntlk 50 K", "k", false, "ntl 50"},
        {"ntlk 50 K", "k K", false, "ntl 50"},
        {"nt", "m", true, "ntm"},
        {"ntm", "m", false, "nt"},
        {"ntkl K 50", "m", true, "ntmlk 50 K"}, // key written before the limit is read by letter order
        {"ntl 50", "l", false, "nt"},
        {"nt", "k secret", true, "ntk secret"},
        {"ntk old", "k new", true, "ntk new"},
        {"", "i", true, "i"},
        {"", "i", false, ""},
        {"nt", "t", true, "nt"}, // a letter the channel has is kept once
        {"ntt", "t", false, "n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyModeChange(QString::fromLatin1(c.modes), QString::fromLatin1(c.change), c.adding),
                  QString::fromLatin1(c.want))
            << c.modes << " " << (c.adding ? "+" : "-") << c.change;
        EXPECT_EQ(ApplyModeChange(QByteArray(c.modes), QByteArray(c.change), c.adding), QByteArray(c.want));
    }
}

TEST(Paths, NamesAndTrailingSeparator) {
    // Both kinds of slash separate, even mixed in one path, and one at the end is ignored, so a
    // folder path gives the folder's name. Only the last part is returned, so leading ".." steps
    // do not survive.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"/home/ann/Chat History/", "Chat History"},
                 {"/home/ann/log.txt", "log.txt"},
                 {"log.txt", "log.txt"},
                 {"C:\\Folder\\", "Folder"},
                 {"..\\..\\evil.exe", "evil.exe"},
                 {"a/b\\c", "c"},
                 {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(FileNameFromPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.name)) << c.path;
    // The separator added here is a forward slash, whatever the function's name says. A path that
    // ends in one is left alone, and an empty path becomes the root.
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x/"));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/tmp/x/")), QStringLiteral("/tmp/x/"));
    EXPECT_EQ(AddTrailingBackslash(QString()), QStringLiteral("/"));

    // Known folders come back with the slash already attached, so a file name can be appended
    // directly; an unknown number gives an empty string.
    const QString docs = GetSpecialFolder(FolderDocuments);
    EXPECT_EQ(docs, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/');
    EXPECT_TRUE(GetSpecialFolder(FolderMusic).endsWith(u'/'));
    EXPECT_TRUE(GetSpecialFolder(FolderPictures).endsWith(u'/'));
    EXPECT_EQ(GetSpecialFolder(12345), QString());
}

TEST(Files, WriteReadAppendAndFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    EXPECT_FALSE(FileExists(path));
    // A missing file reads as empty text, so a caller who must tell it from an empty file needs
    // FileExists.
    EXPECT_EQ(ReadTextFile(path), QString());

    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("caf\u00e9 \u20ac")));
    // The file is read raw, past ReadTextFile, because a matching mistake in writing and reading
    // would cancel itself out.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("caf\xe9 \x80")); // Windows-1252, no line break added
    f.close();
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(dir.path())); // a folder is no file
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("caf\u00e9 \u20ac"));

    // The new text is five bytes and the old one six, so a write that did not cut the file first
    // would leave the old last byte behind.
    ASSERT_TRUE(WriteTextFile(path, QByteArray("short")));
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("short"));
    // Missing parent folders are not created; the write fails and says so.
    EXPECT_FALSE(WriteTextFile(dir.filePath(QStringLiteral("missing/x.txt")), QStringLiteral("x")));

    const QString log = dir.filePath(QStringLiteral("log.txt"));
    // The first call creates the file, later ones add to it, and each line ends in "\r\n".
    AppendLogLine(log, QStringLiteral("one"));
    AppendLogLine(log, QByteArray("two"));
    EXPECT_EQ(ReadTextFile(log), QStringLiteral("one\r\ntwo\r\n"));
    AppendLogLine(dir.filePath(QStringLiteral("missing/log.txt")), QStringLiteral("lost quietly"));
}

namespace {
// Stands in for the desktop's programs. QDesktopServices calls the handler by its name through the
// meta-object system, so open must be a slot and the class needs Q_OBJECT, which is why the moc
// output is included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened; the tests pick entries by position.
    QList<QUrl> seen;
public slots:
    void open(const QUrl& url) { seen.append(url); }
};
} // namespace

TEST(Desktop, ShellOpenPassesOnlyWebMailAndLocalFiles) {
    UrlCatcher catcher;
    // Schemes that must be refused get the handler too, so a link wrongly let through is counted
    // here instead of starting a real program.
    for (const char* scheme : {"http", "https", "ftp", "mailto", "file", "javascript", "smb", "ssh"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(WriteTextFile(local, QByteArray("RIFF")));

    struct Case {
        QString target;
        bool opened;
    } cases[] = {
        {QStringLiteral("http://example.org/a"), true},
        {QStringLiteral("HTTPS://example.org"), true},
        {QStringLiteral("ftp://files.example.org/x"), true},
        {QStringLiteral("mailto:ann@example.org"), true},
        {QStringLiteral("www.example.org"), true},
        {local, true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("smb://host/share"), false},
        {QStringLiteral("ssh:host"), false},
        {dir.filePath(QStringLiteral("absent.wav")), false},
        {QStringLiteral("relative/name.txt"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        const qsizetype before = catcher.seen.size();
        EXPECT_EQ(ShellOpen(c.target), c.opened) << qPrintable(c.target);
        // The difference shows that an accepted target is handed over exactly once and a refused
        // one not at all.
        EXPECT_EQ(catcher.seen.size() - before, c.opened ? 1 : 0) << qPrintable(c.target);
    }
    // The first six rows are the ones that open, so positions in seen equal row numbers; a new row
    // above these would shift both indexes.
    EXPECT_EQ(catcher.seen[4], QUrl(QStringLiteral("http://www.example.org")));
    EXPECT_EQ(catcher.seen[5], QUrl::fromLocalFile(local));
    // The handlers point at catcher, which dies at the end of the test, so they must be taken back
    // before that.
    for (const char* scheme : {"http", "https", "ftp", "mailto", "file", "javascript", "smb", "ssh"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Some mail programs attach the file that "attach=" names: a clicked mail link keeps only the address and
// the fields a message is written from.
TEST(Desktop, AMailLinkKeepsOnlyItsAddressSubjectBodyCcAndBcc) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    // Field names are decoded and compared without case, so "%61ttach" is recognised as attach and
    // "SUBJECT" is kept in its own spelling. Values stay encoded: turning %26 into & would split
    // the body into two fields. Fields outside the permitted four, such as "to", go as well, and
    // so does the fragment. If no field is left, the question mark goes too.
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
        {"mailto:a@b.c?subject=Hi%20there&Attach=/etc/passwd&body=x%26y", "mailto:a@b.c?subject=Hi%20there&body=x%26y"},
        {"mailto:a@b.c?cc=d@e.f&bcc=g@h.i&attachment=~/.ssh/id_rsa", "mailto:a@b.c?cc=d@e.f&bcc=g@h.i"},
        {"mailto:a@b.c?%61ttach=/etc/shadow&SUBJECT=x", "mailto:a@b.c?SUBJECT=x"},
        {"mailto:a@b.c?to=d@e.f#attach=/etc/passwd", "mailto:a@b.c?to=d@e.f"},
        {"mailto:a@b.c", "mailto:a@b.c"},
    };
    for (const auto& [link, opened] : cases) {
        SCOPED_TRACE(link);
        // Cleared for each link so that entry 0 is the one just opened.
        catcher.seen.clear();
        EXPECT_TRUE(ShellOpen(QString::fromLatin1(link)));
        ASSERT_EQ(catcher.seen.size(), 1);
        // The fully encoded form is compared because the default text form may show sequences such
        // as %20 decoded.
        EXPECT_EQ(catcher.seen[0].toString(QUrl::FullyEncoded), QString::fromLatin1(opened));
        // Leaving off the first letter also catches a name whose "a" is percent-encoded.
        EXPECT_FALSE(catcher.seen[0].toString().contains(QLatin1String("ttach"), Qt::CaseInsensitive));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

TEST(Desktop, ListSelectionAndFocus) {
    EXPECT_FALSE(IsListItemSelected(nullptr));
    QListWidget list;
    EXPECT_FALSE(IsListItemSelected(&list)); // empty
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    // Making a row current also selects it; clearSelection below undoes only the selection.
    list.setCurrentRow(1);
    EXPECT_TRUE(IsListItemSelected(&list));
    list.clearSelection();
    EXPECT_FALSE(IsListItemSelected(&list)); // current but not selected
    // A null window has to be accepted without effect.
    FocusWindow(nullptr);
    FocusWindow(&list);
    EXPECT_FALSE(IsWin9x());
}

#include "module1_test.moc"
