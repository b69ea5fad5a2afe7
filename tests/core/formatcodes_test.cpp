/*
 * Checks how chat text with embedded control codes is turned into plain text and formatted runs,
 * and how it is written from formatted characters. Tables fix the colour palette, the stripper and
 * the reader, then the writer's exact output is compared for small inputs. A last randomized test
 * joins the parts: whatever the writer produces must strip to the characters put in and read back
 * with the same formats. The helpers at the top let expectations be given as ordinary RGB numbers.
 */
#include "tests/core/printers.h"
#include "zuriziziz/core/formatcodes.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace zz;

namespace {

// Colour values hold red in the low byte.
constexpr int32_t value(uint32_t rgb) {
    // Swaps the outer bytes and leaves green in place: 0xFF8000 becomes 0x0080FF. The result stays
    // within 24 bits, so the cast cannot turn it negative.
    return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}
// Blue and green are the palette's own entries 12 and 3, not 0x0000FF and 0x00FF00, because the
// reader hands out palette values.
const int32_t kWhite = value(0xFFFFFF), kBlack = 0, kRed = value(0xFF0000), kYellow = value(0xFFFF00),
              kBlue = value(0x0000C0), kGreen = value(0x008000);

// The defaults, black on white and not bold, are the state the reader starts in and the one for
// which the writer puts out no code.
CharFormat fmt(int32_t fg = kBlack, int32_t bg = kWhite, bool bold = false) {
    CharFormat f;
    f.TextColor = fg;
    f.Highlight = bg;
    f.Bold = bold;
    return f;
}

QString q(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace

TEST(Palette, IndexesColoursAndNames) {
    struct Case {
        int index;
        uint32_t rgb;
        const char* name;
    } cases[] = {{0, 0xFFFFFF, "White"},  {1, 0x000000, "Black"},    {2, 0x000080, "Navy"},   {3, 0x008000, "Green"},
                 {4, 0xFF0000, "Red"},    {5, 0x400000, "Maroon"},   {6, 0x800080, "Purple"}, {7, 0xFF8000, "Orange"},
                 {8, 0xFFFF00, "Yellow"}, {9, 0x00FF00, "Lime"},     {10, 0x008080, "Teal"},  {11, 0x00FFFF, "Aqua"},
                 {12, 0x0000C0, "Blue"},  {13, 0xFF00FF, "Fuchsia"}, {14, 0x808080, "Gray"},  {15, 0xC0C0C0, "Silver"}};
    // Both directions are checked, as number and as QColor, so a red and blue mix-up in either
    // conversion shows on rows such as Red and Navy.
    for (const Case& c : cases) {
        EXPECT_EQ(ColorFromIndex(c.index), value(c.rgb)) << c.name;
        EXPECT_EQ(IndexFromColor(value(c.rgb)), c.index) << c.name;
        EXPECT_EQ(ColorName(c.index), q(c.name));
        EXPECT_EQ(ToQColor(ColorFromIndex(c.index)), QColor::fromRgb(c.rgb)) << c.name;
        EXPECT_EQ(IndexFromColor(QColor::fromRgb(c.rgb)), c.index) << c.name;
    }
    // An index outside 0 to 15 gives black. In the other direction a colour without an exact
    // palette match gives 1, the index of black; nothing is matched to the nearest entry.
    EXPECT_EQ(ColorFromIndex(16), kBlack);
    EXPECT_EQ(ColorFromIndex(-1), kBlack);
    EXPECT_EQ(IndexFromColor(value(0x800000)), 1); // not the palette's Maroon
    EXPECT_EQ(IndexFromColor(value(0x0000FF)), 1); // not the palette's Blue
    EXPECT_EQ(IndexFromColor(QColor()), 1);
    // 16761024 is 0xFFC0C0: blue 255 in the high byte, green and red 192 below it.
    EXPECT_EQ(FromQColor(QColor(192, 192, 255)), 16761024);
    // A system colour is looked up in the application's palette instead of being split into bytes.
    EXPECT_EQ(ToQColor(SystemButtonFace), QGuiApplication::palette().color(QPalette::Button));
}

TEST(StripFormatCodes, Table) {
    // The literals are broken after \x03 because a hex escape takes in every hex digit that
    // follows. A colour takes at most two digits, so 3 survives from "123". The stripper drops a
    // comma straight after a colour number even when no highlight number follows; without a colour
    // number before it, the comma is text.
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"\x03"
         "04,08x",
         "x"},
        {"\x03"
         "4x",
         "x"},
        {"\x03"
         "123",
         "3"},
        {"\x03"
         "16x",
         "x"},
        {"\x03"
         ",5x",
         ",5x"},
        {"\x03"
         "04,,x",
         ",x"},
        {"\x03"
         "04,x",
         "x"},
        {"\x03"
         "04,0812",
         "12"},
        {"\x03"
         "4\x02x",
         "x"},
        {"\x03"
         "4\x0f"
         "5",
         "5"},
        {"abc\x03"
         "4",
         "abc"},
        {"\x03x", "x"},
        {"\x02"
         "bold\x02 \x16it\x16 \x1fun\x1f\x0f",
         "bold it un"},
        {"a\x03"
         "04b\x03"
         "c",
         "abc"},
        {"", ""},
        // Bytes outside the codes come through unchanged, 0x80..0x9F included.
        {"caf\xe9 \x80\x85\x9f\x02!\x03"
         "04\xc3\xa9",
         "caf\xe9 \x80\x85\x9f!\xc3\xa9"},
    };
    // Latin-1 maps each byte to the character of the same number, so one table serves the byte
    // form and the text form.
    for (const Case& c : cases) {
        EXPECT_EQ(StripFormatCodes(c.in), c.out) << c.in.toPercentEncoding().constData();
        EXPECT_EQ(StripFormatCodes(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
    // The text form keeps every character, whatever its code page.
    EXPECT_EQ(StripFormatCodes(QStringLiteral("\u4e2d\x03"
                                              "04\u20AC\u0178\U0001F600\x0f")),
              QStringLiteral("\u4e2d\u20AC\u0178\U0001F600"));
}

TEST(ReadFormatCodes, Table) {
    CharFormat redBold = fmt(kRed);
    redBold.Bold = true;
    // Colour numbers wrap around the sixteen entries in the reader: 16 gives 0, white, and 99
    // gives 99 - 6 * 16 = 3, green. A bare \x03 changes nothing here, so b and c share one red
    // run. A code with no text after it makes no run. Unlike the stripper, the reader keeps a
    // comma that no highlight number follows.
    struct Case {
        const char* in;
        QList<FormattedRun> runs;
    } cases[] = {
        {"\x03"
         "04,08x",
         {{q("x"), fmt(kRed, kYellow)}}},
        {"\x03"
         "4x",
         {{q("x"), fmt(kRed)}}},
        {"\x03"
         "123",
         {{q("3"), fmt(kBlue)}}},
        {"\x03"
         "16x",
         {{q("x"), fmt(kWhite)}}},
        {"\x03"
         "99x",
         {{q("x"), fmt(kGreen)}}},
        {"\x03"
         "04,99x",
         {{q("x"), fmt(kRed, kGreen)}}},
        {"\x03"
         ",5x",
         {{q(",5x"), fmt()}}},
        {"\x03"
         "04,,x",
         {{q(",,x"), fmt(kRed)}}}, // the first comma is given back
        {"\x03"
         "04,x",
         {{q(",x"), fmt(kRed)}}},
        {"\x03"
         "4\x02x",
         {{q("x"), redBold}}},
        {"\x03"
         "4\x0fx",
         {{q("x"), fmt()}}},
        {"abc\x03"
         "4",
         {{q("abc"), fmt()}}},
        {"a\x03"
         "04b\x03"
         "c",
         {{q("a"), fmt()}, {q("bc"), fmt(kRed)}}},
        {"\x02"
         "a\x02"
         "b",
         {{q("a"), fmt(kBlack, kWhite, true)}, {q("b"), fmt()}}},
        {"\x03"
         "04a\r\nb",
         {{q("a\r\nb"), fmt(kRed)}}}, // the state carries over lines
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFormatCodes(q(c.in)), c.runs) << QByteArray(c.in).toPercentEncoding().constData();
    // Codes add up: underline starts a new run but leaves italic on.
    const QList<FormattedRun> italic = ReadFormatCodes(QStringLiteral("\x16i\x1fu"));
    ASSERT_EQ(italic.size(), 2);
    EXPECT_TRUE(italic[0].Format.Italic && !italic[0].Format.Underline);
    EXPECT_TRUE(italic[1].Format.Italic && italic[1].Format.Underline);
}

TEST(FormatCodeWriter, Writes) {
    {
        FormatCodeWriter w;
        w.AddText(QStringLiteral("hi"), fmt());
        EXPECT_EQ(w.Text(), QStringLiteral("hi")); // default colours: no codes
    }
    {
        // The same \x02 switches bold on and off, so b stands between two of them.
        FormatCodeWriter w;
        w.AddChar(u'a', fmt());
        w.AddChar(u'b', fmt(kBlack, kWhite, true));
        w.AddChar(u'c', fmt());
        EXPECT_EQ(w.Text(), QStringLiteral("a\x02"
                                           "b\x02"
                                           "c"));
    }
    {
        // A text colour alone is enough while the highlight stays white. Going from yellow back to
        // plain needs both numbers, 01,00, since 01 alone would leave the yellow highlight on.
        FormatCodeWriter w;
        w.AddChar(u'r', fmt(kRed));
        w.AddChar(u'y', fmt(kRed, kYellow));
        w.AddChar(u'p', fmt());
        EXPECT_EQ(w.Text(), QStringLiteral("\x03"
                                           "04r\x03"
                                           "04,08y\x03"
                                           "01,00p"));
    }
    {
        FormatCodeWriter w; // one black-on-black code at the first character: written without colours
        w.AddText(QStringLiteral("abc"), fmt(kBlack, kBlack));
        EXPECT_EQ(w.Text(), QStringLiteral("abc"));
    }
    {
        FormatCodeWriter w; // ... but not when it comes later
        w.AddChar(u'a', fmt());
        w.AddChar(u'b', fmt(kBlack, kBlack));
        EXPECT_EQ(w.Text(), QStringLiteral("a\x03"
                                           "01b"));
    }
    {
        FormatCodeWriter w; // a line break returns to plain
        w.AddChar(u'a', fmt(kRed, kWhite, true));
        w.AddLineBreak();
        w.AddChar(u'b', fmt(kRed, kWhite, true));
        EXPECT_EQ(w.Text(), QStringLiteral("\x02\x03"
                                           "04a\r\n\x02\x03"
                                           "04b"));
    }
    {
        FormatCodeWriter w; // a comma after a colour code is text, not a highlight separator
        // Written as 04 and then ",5", the text would be read as red on highlight 5. The explicit
        // white highlight 00 uses up the separator, so the second comma stays text.
        w.AddText(QStringLiteral(",5"), fmt(kRed));
        EXPECT_EQ(w.Text(), QStringLiteral("\x03"
                                           "04,00,5"));
        EXPECT_EQ(StripFormatCodes(w.Text()), QStringLiteral(",5"));
    }
    {
        FormatCodeWriter w; // a colour outside the palette counts as black
        w.AddChar(u'x', fmt(value(0x123456)));
        EXPECT_EQ(w.Text(), QStringLiteral("x"));
    }
}

TEST(FormatCodeWriter, ReadsBackTheSameInReaderAndStripper) {
    // The fixed seed makes a failing line come up again on the next run.
    QRandomGenerator rng(7);
    for (int n = 0; n < 300; ++n) {
        FormatCodeWriter w;
        QString plain;
        QList<CharFormat> looks;
        const int len = 1 + static_cast<int>(rng.bounded(12));
        for (int i = 0; i < len; ++i) {
            // About two in three highlights are white, index 0, so changes to and from the default
            // highlight are frequent.
            CharFormat f = fmt(ColorFromIndex(static_cast<int>(rng.bounded(16))),
                               ColorFromIndex(rng.bounded(3) ? 0 : static_cast<int>(rng.bounded(16))), rng.bounded(2));
            f.Italic = rng.bounded(4) == 0;
            f.Underline = rng.bounded(4) == 0;
            if (f.TextColor == kBlack && f.Highlight == kBlack)
                f.Highlight = kWhite; // black on black is written specially
            // Digits and commas are chosen because they can be mistaken for part of a code. Red
            // before the character 1 must be written as 04, since "4" and "1" together would read
            // as colour 41.
            const QChar ch = QChar(static_cast<char16_t>(u"a1,9 "[rng.bounded(5)]));
            w.AddChar(ch, f);
            plain += ch;
            looks.append(f);
        }
        const QString coded = w.Text();
        ASSERT_EQ(StripFormatCodes(coded), plain) << coded.toStdString();
        QString read;
        // Counts characters across all runs, because the reader may join neighbours of equal
        // format into one run.
        int i = 0;
        for (const FormattedRun& run : ReadFormatCodes(coded)) {
            for (QChar ch : run.Text) {
                // Stops before looks is read past its end if the reader returns more characters
                // than were written; too few are caught by the comparison after the loops.
                ASSERT_LT(i, looks.size());
                EXPECT_EQ(run.Format, looks[i]) << "char " << i << " of " << coded.toStdString();
                read += ch;
                ++i;
            }
        }
        EXPECT_EQ(read, plain);
    }
}
