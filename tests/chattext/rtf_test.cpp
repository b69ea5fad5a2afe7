/*
 * Checks the rich text reader and writer against each other and against fixed input. Documents are
 * built or read through a QTextCursor, written with rtf::Write, read into a fresh document, and
 * compared as the runs that runsOf extracts or as plain text. Pictures pass through two callbacks,
 * one that supplies PNG bytes when writing and one that gives a name back when reading. The later
 * tests feed in text the writer did not produce: other writers' dialects, odd font names and
 * damaged input.
 */
#include "tests/chattext/runs.h"
#include "zuriziziz/chattext/irchistoryemoticons.h"
#include "zuriziziz/chattext/rtf.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

using zztest::runsOf;
using zztest::TextRun;

namespace {

// An invalid colour leaves the brush property unset, which runsOf reports as "none set"; setting a
// default colour instead would make the run differ after a round trip. Weight, size and family are
// set each time, so they do not depend on the document's default font.
QTextCharFormat fmt(bool b, bool i, bool u, QColor fg = QColor(), QColor bg = QColor(), double size = 9,
                    const QString& font = QStringLiteral("Arial")) {
    QTextCharFormat f;
    f.setFontWeight(b ? QFont::Bold : QFont::Normal);
    f.setFontItalic(i);
    f.setFontUnderline(u);
    if (fg.isValid()) f.setForeground(fg);
    if (bg.isValid()) f.setBackground(bg);
    f.setFontPointSize(size);
    f.setFontFamilies(QStringList{font});
    return f;
}

// Read must report success here, so this helper suits only input that is recognised as rich text.
// The document dies on return; the runs are copies and outlive it.
QList<TextRun> readBack(const QString& rtfText, const rtf::ReadOptions& options = {}) {
    QTextDocument doc;
    QTextCursor c(&doc);
    EXPECT_TRUE(rtf::Read(rtfText, c, options));
    return runsOf(doc);
}

// Read's result is ignored, so damaged input can pass through too. Only the paragraph separator
// U+2029 becomes "\n"; a line break stays U+2028, and tests can tell the two apart.
QString plainOf(const QString& rtfText) {
    QTextDocument doc;
    QTextCursor c(&doc);
    rtf::Read(rtfText, c);
    // The raw text keeps line separators and no-break spaces as they are.
    return doc.toRawText().replace(QChar(0x2029), QLatin1Char('\n'));
}

} // namespace

TEST(Rtf, WhatIsWrittenReadsBackToTheSameRuns) {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Arial"), 9));
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("plain "), fmt(false, false, false));
    c.insertText(QStringLiteral("bold "), fmt(true, false, false));
    c.insertText(QStringLiteral("italic "), fmt(false, true, false));
    c.insertText(QStringLiteral("under "), fmt(false, false, true));
    c.insertText(QStringLiteral("all three"), fmt(true, true, true));
    c.insertBlock(QTextBlockFormat(), fmt(false, false, false));
    c.insertText(QStringLiteral("red on yellow"), fmt(false, false, false, Qt::red, Qt::yellow));
    // 11.5 points tests half sizes: rich text counts font size in half points, so this is \fs23,
    // while a writer that rounded to whole points would lose the half.
    c.insertText(QStringLiteral(" maroon"), fmt(true, false, false, QColor(0x40, 0, 0), Qt::white, 11.5));
    c.insertText(QStringLiteral(" small fixed"),
                 fmt(false, false, false, QColor(0, 0, 0xC0), QColor(), 8, QStringLiteral("Fixedsys")));
    // This block gets no text, so an empty paragraph stands between two others. It must survive as
    // two "\n" runs in a row.
    c.insertBlock(QTextBlockFormat(), fmt(true, false, false));
    c.insertBlock(QTextBlockFormat(), fmt(false, false, false));
    // Characters the rich text must escape or write by number.
    c.insertText(QStringLiteral("a\\b{c}d\te") + QChar(0x2028) + QStringLiteral("é € ß 中 ") +
                     QString::fromUtf16(u"\U0001F600") + QChar(0x00A0) + QChar(0x0001),
                 fmt(false, false, false, Qt::black, Qt::white));

    const QString written = rtf::Write(doc);
    EXPECT_TRUE(written.startsWith(QLatin1String("{\\rtf1\\ansi")));
    // Characters outside ASCII have to appear as escapes, so a single raw one means the output
    // would depend on the encoding it is stored in.
    for (QChar ch : written)
        ASSERT_LT(ch.unicode(), 0x80) << "rich text is 7-bit";
    // Runs are compared, not fragments, because the reader may split text of one look into several
    // insertions; runsOf joins them again.
    EXPECT_EQ(readBack(written), runsOf(doc));

    // Reading and writing again gives the very same text.
    QTextDocument again;
    // Both documents share one default font, so it cannot be the cause of a difference in the
    // exact text comparison below.
    again.setDefaultFont(doc.defaultFont());
    QTextCursor c2(&again);
    rtf::Read(written, c2);
    EXPECT_EQ(rtf::Write(again), written);
}

TEST(Rtf, EmptyDocumentAndPlainTextInput) {
    QTextDocument doc;
    const QString empty = rtf::Write(doc);
    EXPECT_TRUE(plainOf(empty).isEmpty());

    QTextDocument target;
    QTextCursor c(&target);
    // Input without the rich text header returns false, yet its text is inserted as it stands, so
    // a caller need not insert it again after a false result.
    EXPECT_FALSE(rtf::Read(QStringLiteral("just words\nand a line"), c));
    EXPECT_EQ(target.toPlainText(), QStringLiteral("just words\nand a line"));
}

TEST(Rtf, PicturesTravelAsPngAndComeBackUnderTheirNames) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("hi "));
    QTextImageFormat img;
    img.setName(emoticons::ResourceName(emoticons::Wink).toString());
    c.insertImage(img);
    c.insertText(QStringLiteral(" there"));

    rtf::WriteOptions wopt;
    // The writer asks this callback for each picture's data, as the format itself holds only a
    // name. The number found from the name gives the PNG bytes and the size in pixels, from which
    // the goal size is derived.
    wopt.picture = [](const QTextImageFormat& f) {
        const int n = emoticons::FromResourceName(QUrl(f.name()));
        return rtf::Picture{emoticons::Png(n), emoticons::Image(n).size()};
    };
    const QString written = rtf::Write(doc, wopt);
    EXPECT_TRUE(written.contains(QLatin1String("{\\pict\\pngblip")));
    // Goal sizes are in twips, 1440 to the inch, so a pixel at 96 dpi is 15 twips and 19 * 15 =
    // 285.
    EXPECT_TRUE(written.contains(QLatin1String("\\picwgoal285\\pichgoal285"))); // 19 pixels at 96 dpi

    rtf::ReadOptions ropt;
    // The naming rule recognises an emoticon by its PNG bytes, so the bytes must come through the
    // hex text unchanged. An unknown picture gets an empty name.
    ropt.pictureName = [](const QByteArray& png, const QImage&) {
        const int n = emoticons::FromPng(png);
        return n ? emoticons::ResourceName(n).toString() : QString();
    };
    const QList<TextRun> runs = readBack(written, ropt);
    // The runs are indexed below, so a wrong count must end the test first.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1].text, QStringLiteral("[picture emoticon:12]"));
    EXPECT_EQ(runs[2].text, QStringLiteral(" there"));

    // Without a naming rule the picture becomes a resource of the document, pixels intact.
    QTextDocument target;
    QTextCursor c2(&target);
    rtf::Read(written, c2);
    QTextCursor probe(&target);
    // charFormat() describes the character before the cursor. "hi " fills places 0 to 2 and the
    // picture place 3, so the cursor has to stand at 4.
    probe.setPosition(4);
    const QTextImageFormat got = probe.charFormat().toImageFormat();
    ASSERT_TRUE(got.isValid());
    const QImage back = target.resource(QTextDocument::ImageResource, QUrl(got.name())).value<QImage>();
    // Both sides are converted to one pixel format, because the image read back may be stored
    // differently from the original though its colours are equal.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32),
              emoticons::Image(emoticons::Wink).convertToFormat(QImage::Format_ARGB32));
}

TEST(Rtf, ReadsRichTextOfOtherWriters) {
    struct Case {
        const char* rtf;
        QString plain;
    };
    const QList<Case> cases = {
        // Font table without inner groups, a stylesheet and info to skip, \'hh in Windows-1252.
        {"{\\rtf1\\ansi\\deff0{\\fonttbl\\f0\\fswiss Arial;\\f1\\fmodern Courier New;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title x}{\\author y}}"
         "\\pard\\plain Caf\\'e9 \\'80 5\\par next}",
         QStringLiteral("Café € 5\nnext")},
        // \uN with its fallback, \uc0, negative \u, and ignorable destinations.
        {"{\\rtf1{\\*\\generator Msftedit 5.41;}\\uc1 a\\u8364?b\\uc0\\u20013 c\\uc1\\u-3913?d}",
         QStringLiteral("a€b中c") + QChar(0xF0B7) + QStringLiteral("d")},
        // Two-byte fallback after \uc2.
        {"{\\rtf1\\uc2\\u1055\\'cf\\'cf!}", QStringLiteral("П!")},
        // Symbols, tabs and line breaks; a hyperlink field shows its result only.
        {"{\\rtf1 x\\tab y\\line z\\~\\{\\}\\\\ \\emdash\\lquote q\\rquote{\\field{\\*\\fldinst HYPERLINK "
         "\"http://a\"}{\\fldrslt link}}}",
         QStringLiteral("x\ty") + QChar(0x2028) + QStringLiteral("z") + QChar(0x00A0) + QStringLiteral("{}\\ ") +
             QChar(0x2014) + QChar(0x2018) + QStringLiteral("q") + QChar(0x2019) + QStringLiteral("link")},
        // Text after the document's own group is not read.
        {"{\\rtf1 inside}outside", QStringLiteral("inside")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainOf(QString::fromLatin1(c.rtf)), c.plain) << c.rtf;
}

TEST(Rtf, ColourTableHighlightAndPlainReset) {
    // The entry before the first ';' of the colour table is empty and has index 0, which makes red
    // 1 and yellow 2. Where two blanks follow a control word, the first ends it and the second is
    // text, hence the leading blank in " auto".
    const QString text = QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}}"
                                        "{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}"
                                        "\\f0\\fs23\\cf1\\highlight2\\b red\\plain\\fs18  auto\\cb1  cb\\cf0  zero}");
    const QList<TextRun> runs = readBack(text);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].text, QStringLiteral("red"));
    EXPECT_TRUE(runs[0].bold);
    EXPECT_EQ(runs[0].colour, QColor(Qt::red));
    EXPECT_EQ(runs[0].highlight, QColor(Qt::yellow));
    // \fs23 is 23 half points, so 11.5.
    EXPECT_EQ(runs[0].size, 11.5);
    EXPECT_EQ(runs[0].font, QStringLiteral("Arial"));
    EXPECT_EQ(runs[1].text, QStringLiteral(" auto"));
    EXPECT_FALSE(runs[1].bold);
    EXPECT_FALSE(runs[1].colour.isValid());
    EXPECT_FALSE(runs[1].highlight.isValid());
    // \cb sets the background; \cf0 is the automatic colour.
    EXPECT_EQ(runs[2].text, QStringLiteral(" cb zero"));
    EXPECT_EQ(runs[2].highlight, QColor(Qt::red));
    EXPECT_FALSE(runs[2].colour.isValid());
}

TEST(Rtf, WhatIsWrittenOfAnyReadTextReadsBackTheSame) {
    const QList<QString> inputs = {
        // Text right after the header must not run into its last control word.
        QStringLiteral("{\\rtf1 rator x;}"),
        // A font name with control characters and a tab.
        QStringLiteral("{\\rtf1{\\fonttbl{\\f1 \\'00\\'01Odd\tName;}}\\f1 text}"),
        QStringLiteral("{\\rtf1{\\fonttbl{\\f1 ;}}\\f1 nameless font}"),
    };
    // Reading may tidy up the input, so the first document, not the input, is the yardstick:
    // writing it, reading that and writing again must reproduce the text exactly.
    for (const QString& in : inputs) {
        QTextDocument first;
        QTextCursor c1(&first);
        rtf::Read(in, c1);
        const QString written = rtf::Write(first);
        QTextDocument second;
        QTextCursor c2(&second);
        rtf::Read(written, c2);
        EXPECT_EQ(rtf::Write(second), written) << in.toStdString();
        EXPECT_EQ(second.toPlainText(), first.toPlainText()) << in.toStdString();
    }
}

TEST(Rtf, DamagedRichTextNeverBreaksTheReader) {
    // Each entry strains another part: groups left open or closed too often, nesting 20000 deep,
    // which could exhaust the stack of a reader that calls itself for each brace, a \bin length
    // far beyond the text, bad hex digits, and indexes or counts out of range.
    const QList<QString> damaged = {
        QStringLiteral("{\\rtf1 unclosed {\\b bold"),
        QStringLiteral("{\\rtf1 }}}} extra closers"),
        QStringLiteral("{\\rtf1 ") + QString(20000, QLatin1Char('{')) + QStringLiteral("deep"),
        QStringLiteral("{\\rtf1 \\bin999999999 xyz}"),
        QStringLiteral("{\\rtf1 {\\pict\\pngblip zzzz0102}after}"),
        QStringLiteral("{\\rtf1 \\u \\'z \\'4 \\fs-5 x\\cf99999 y\\highlight-3 z\\f77 w}"),
        QStringLiteral("{\\rtf1 \\"),
        QStringLiteral("{\\rtf1 \\uc99999999\\u65 abc}"),
        QStringLiteral("{\\rtf1 {\\colortbl\\red999\\green-4;}\\cf0 q}"),
    };
    for (const QString& d : damaged) {
        QTextDocument doc;
        QTextCursor c(&doc);
        // Coming back at all is the check in this loop; whether Read returns true or false is left
        // open for such input.
        rtf::Read(d, c);
        SUCCEED();
    }
    // A broken picture is dropped without taking the text after its group along, and text in
    // groups that are never closed is kept.
    EXPECT_EQ(plainOf(QStringLiteral("{\\rtf1 {\\pict\\pngblip zzzz0102}after}")), QStringLiteral("after"));
    EXPECT_EQ(plainOf(QStringLiteral("{\\rtf1 unclosed {\\b bold")), QStringLiteral("unclosed bold"));
}
