/*
 * Tests the transcript control as its host sees it: coded text goes in through Text, and the
 * document of its QTextBrowser is read back as runs of equal look or as text with numbered
 * pictures. Further tests cover the bound on the length, pausing, events handled during an add,
 * clicks on addresses, RTF, the menu and saving. File dialogs and message boxes are answered by a
 * BoxAnswerer, and addresses are caught by a recorder, so nothing waits for a user or leaves the
 * program. State, settings and clock are global and are set again before each test of the fixture.
 */
#include "tests/chattext/runs.h"
#include "tests/support/answerer.h"
#include "tests/support/testenv.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/irchistoryemoticons.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>

using zztest::TextRun;

namespace {

const QString B = QStringLiteral("\x02");
const QString K = QStringLiteral("\x03");
const QString O = QStringLiteral("\x0F");
const QString I = QStringLiteral("\x16");
const QString U = QStringLiteral("\x1F");

// Milliseconds since 1970 UTC of a day and time in UTC (the tests run in UTC).
int64_t utcMs(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// Records the addresses handed to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt finds the slot by its name at run time, so the class needs Q_OBJECT and the moc include
    // at the end of the file.
    UrlRecorder() {
        // Schemes that must not open are caught as well: an address wrongly let through is then
        // recorded, not handed to the machine.
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file", "javascript", "smb"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are registered for the whole program and point to this object, so they go
    // before it does. The list must match the one in the constructor.
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file", "javascript", "smb"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// Prepares global state and turns documents into plain values that can be compared. The helpers
// read through View(), so they see what the user would see.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TZ", "UTC");
        tzset();
        zz::ResetProgramState();
        // Must come after the reset, which would undo it. The font test expects this name in lines
        // of ordinary text.
        zz::State().UiFontName = QStringLiteral("Arial");
        zz::AppSettings = zz::AppSettingsRecord();
        // Pictures are switched on for the tests; those that want the typed forms switch them off
        // again.
        zz::AppSettings.GestIcons = true;
        setClock(utcMs(2026, 12, 16, 12, 34, 5));
    }
    void TearDown() override { zz::SetUtcClockForTesting(nullptr); }

    // The time is copied into the function, so it stays the same until the next call.
    static void setClock(int64_t ms) {
        zz::SetUtcClockForTesting([ms] { return ms; });
    }

    // The document's text with pictures as [n] and line breaks as "\n".
    static QString shown(IRCHistory& h) {
        QString out;
        const QTextDocument* doc = h.View()->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b != doc->begin()) out += QLatin1Char('\n');
            // A block is one line, and its fragments are stretches of one format. A picture is a
            // fragment with an image format, whose name leads back to the picture's number: "hi
            // :)" comes out as "hi [3]".
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().isImageFormat())
                    out += QStringLiteral("[%1]").arg(
                        emoticons::FromResourceName(QUrl(f.charFormat().toImageFormat().name())));
                else
                    out += f.text();
            }
        }
        return out;
    }

    // The runs with their looks, without fonts and sizes.
    static QList<TextRun> looks(IRCHistory& h) {
        // Line breaks are runs of their own in this list, so three plain lines give five runs,
        // with the texts at 0, 2 and 4.
        QList<TextRun> runs = zztest::runsOf(*h.View()->document());
        for (TextRun& r : runs) {
            r.size = 0;
            r.font.clear();
        }
        return runs;
    }

    // The defaults are the plain look, black on white, so a case names just what differs from it.
    static TextRun run(const QString& text, QColor fg = Qt::black, QColor bg = Qt::white, bool b = false,
                       bool i = false, bool u = false) {
        TextRun r(text);
        r.colour = fg;
        r.highlight = bg;
        r.bold = b;
        r.italic = i;
        r.underline = u;
        return r;
    }

    // Latin-1 keeps each byte as one character. A file that cannot be opened reads as empty.
    static QString readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromLatin1(f.readAll());
    }
};

} // namespace

// Each case gets a new control, so no look carries over from one to the next.
TEST_F(HistoryTest, FormattingCodesBecomeTheRunsOfTheView) {
    const QColor red(0xFF, 0, 0), yellow(0xFF, 0xFF, 0), blue(0, 0, 0xC0), green(0, 0x80, 0);
    struct Case {
        QString message;
        QList<TextRun> runs;
    };
    // At most two digits belong to a colour: in "123" the 12 is the colour and the 3 is shown.
    // Numbers above 15 are accepted too. A new colour without a highlight part keeps the highlight
    // in force, as the yellow behind the blue shows, and a code with no text after it leaves no
    // run.
    const QList<Case> cases = {
        {K + "04,08x", {run("x", red, yellow)}},
        {K + "4x", {run("x", red)}},
        {K + "123", {run("3", blue)}},
        {K + "16x", {run("x", Qt::white)}},
        {K + "99x", {run("x", green)}},
        // A comma before any digit closes the code; the comma is shown.
        {K + ",5x", {run(",5x")}},
        // The comma that began an empty highlight part is given back.
        {K + "04,,x", {run(",,x", red)}},
        {K + "04,08" + K + "12x", {run("x", blue, yellow)}},
        {K + "4" + B + "x", {run("x", red, Qt::white, true)}},
        {K + "4" + O + "x", {run("x")}},
        {"abc" + K + "4", {run("abc")}},
        {B + "b" + U + "u" + I + "i" + B + "n" + O + "p",
         {run("b", Qt::black, Qt::white, true), run("u", Qt::black, Qt::white, true, false, true),
          run("i", Qt::black, Qt::white, true, true, true), run("n", Qt::black, Qt::white, false, true, true),
          run("p")}},
        {K + "04,08a" + O + " b", {run("a", red, yellow), run(" b")}},
        // Characters outside the ANSI code page (from UTF-8 channels) keep their form.
        {QStringLiteral("é€") + QChar(0x03A9) + QStringLiteral("中"),
         {run(QStringLiteral("é€") + QChar(0x03A9) + QStringLiteral("中"))}},
    };
    for (const Case& c : cases) {
        IRCHistory h;
        h.Text(c.message);
        EXPECT_EQ(looks(h), c.runs) << c.message.toStdString();
    }
}

TEST_F(HistoryTest, ReadsCodedTextAsTheProgramsReaderDoes) {
    // Random coded texts: the view shows exactly the runs of the shared reader.
    zz::AppSettings.GestIcons = false;
    // Thirteen characters, five of them codes, so that codes, digits and commas often meet and
    // form complete, cut-off and empty colour codes.
    const QString alphabet = QStringLiteral("ab ,019") + QChar(0x02) + QChar(0x03) + QChar(0x0F) + QChar(0x16) +
                             QChar(0x1F) + QStringLiteral("\xe9");
    // The fixed seed makes a failure repeat exactly.
    uint32_t seed = 12345;
    // The upper bits are used because the low bits of such a generator repeat after a short
    // period.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int n = 0; n < 300; ++n) {
        QString text;
        // Between 1 and 24 characters.
        const int length = 1 + static_cast<int>(next() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(static_cast<qsizetype>(next() % alphabet.size()));
        IRCHistory h;
        h.Text(text);
        QList<TextRun> expected;
        for (const zz::FormattedRun& r : zz::ReadFormatCodes(text)) {
            TextRun run(r.Text);
            run.bold = r.Format.Bold;
            run.italic = r.Format.Italic;
            run.underline = r.Format.Underline;
            run.colour = zz::ToQColor(r.Format.TextColor);
            run.highlight = zz::ToQColor(r.Format.Highlight);
            // The document joins neighbouring text of the same look, while the reader may return
            // it in pieces. The expected runs are joined likewise before comparing.
            if (!expected.isEmpty() && expected.last().sameLook(run))
                expected.last().text += run.text;
            else if (!run.text.isEmpty())
                expected.append(run);
        }
        // Control characters that a closing code gives back are not shown here.
        for (TextRun& r : expected)
            r.text.remove(QRegularExpression(QStringLiteral("[\\x01-\\x1f]")));
        // A run made of control characters alone is empty by now. With it gone, the runs on either
        // side may look alike, so they are joined once more below.
        expected.removeIf([](const TextRun& r) { return r.text.isEmpty(); });
        // Going backwards, a removal shifts just the entries already visited.
        for (qsizetype i = expected.size() - 1; i > 0; --i) {
            if (expected[i - 1].sameLook(expected[i])) {
                expected[i - 1].text += expected[i].text;
                expected.removeAt(i);
            }
        }
        // The text is printed as hex bytes, since its codes would not be visible in the message.
        ASSERT_EQ(looks(h), expected) << QString::fromLatin1(text.toLatin1().toHex(' ')).toStdString();
    }
}

// An empty message counts as one for IsEmpty but adds no line and no character.
TEST_F(HistoryTest, LinesOfOneMessageShareTheFormatsAndSeparateMessagesStartPlain) {
    IRCHistory h;
    EXPECT_TRUE(h.IsEmpty());
    h.Text(QString());
    EXPECT_FALSE(h.IsEmpty());
    EXPECT_EQ(h.Length(), 0);
    EXPECT_TRUE(h.LastMessage().isEmpty());

    h.Text(B + "one\r\ntwo");
    h.Text("three");
    EXPECT_EQ(shown(h), QStringLiteral("one\ntwo\nthree"));
    const QList<TextRun> runs = looks(h);
    // "one", break, "two", break, "three".
    ASSERT_EQ(runs.size(), 5);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_TRUE(runs[2].bold) << "a bold code left open carries over to the next line";
    EXPECT_FALSE(runs[4].bold) << "a new message starts plain";
    EXPECT_EQ(h.LastMessage(), QStringLiteral("three"));
    // 3 + 1 + 3 + 1 + 5: each line break counts as one character.
    EXPECT_EQ(h.Length(), 13);
    EXPECT_EQ(h.TextPlain(), QStringLiteral("one\ntwo\nthree"));
}

TEST_F(HistoryTest, EmoticonFormsAndWhereTheyMayStand) {
    struct Case {
        QString message;
        QString shown;
    };
    // The number in brackets is the picture's. A form needs a blank or a quote before it and must
    // not run into a letter after it; a format code may follow directly. One blank can end one
    // form and begin the next, as in "a :) :) b". At the very start of an unstamped message a form
    // stays text, which is why the long case begins with "all".
    const QList<Case> cases = {
        {":) at the start", ":) at the start"},
        {"hi :)", "hi [3]"},
        {"hi :-)", "hi [11]"},
        {"hi :-)x", "hi :-)x"},
        {"hi o:-) O:)", "hi [1] [1]"},
        {"say \":P\" now", "say \"[10]\" now"},
        {"a :) :) b", "a [3] [3] b"},
        {"x:) no blank before", "x:) no blank before"},
        {"hi :)" + B + "bold", "hi [3]bold"},
        {"all ;-x ;-* :-X :-* :( :-( :-o :~/ :P :-P ;) ;-) }:[ :@ :'( :D",
         "all [5] [5] [6] [6] [7] [7] [8] [9] [10] [10] [12] [12] [2] [2] [4] [3]"},
    };
    for (const Case& c : cases) {
        IRCHistory h;
        h.Text(c.message);
        EXPECT_EQ(shown(h), c.shown) << c.message.toStdString();
    }

    IRCHistory bold;
    bold.Text("hi :)" + B + "bold");
    const QList<TextRun> runs = looks(bold);
    ASSERT_EQ(runs.size(), 3);
    // The code right behind the form is still obeyed: the runs are "hi ", the picture and the bold
    // word.
    EXPECT_TRUE(runs[2].bold);

    zz::AppSettings.GestIcons = false;
    IRCHistory off;
    off.Text("hi :) ;-)");
    EXPECT_EQ(shown(off), QStringLiteral("hi :) ;-)"));
}

// Without an identity there is no stamp, even with the setting on.
TEST_F(HistoryTest, TimeStampsGoBeforeLinesOfConversationsWithAnIdentity) {
    zz::AppSettings.TimeStamp = true;
    IRCHistory noIdent;
    noIdent.Text("hello");
    EXPECT_EQ(noIdent.LastMessage(), QStringLiteral("hello"));

    IRCHistory h;
    h.setMyIdent("#chat");
    h.Text("hello");
    // The stamp is part of the message, in bold, and O ends its look so that the message itself
    // starts plain.
    EXPECT_EQ(h.LastMessage(), B + "[12:34] " + O + "hello");
    EXPECT_EQ(looks(h), (QList<TextRun>{run("[12:34] ", Qt::black, Qt::white, true), run("hello")}));
    // After the stamp an emoticon may stand at the message's start.
    h.Text(":)");
    EXPECT_EQ(shown(h), QStringLiteral("[12:34] hello\n[12:34] [3]"));
    // An empty message does not leave a line holding nothing but a stamp.
    h.Text(QString());
    EXPECT_EQ(shown(h), QStringLiteral("[12:34] hello\n[12:34] [3]"));
}

TEST_F(HistoryTest, OldestTextIsTrimmedOnceTheViewHoldsMoreThan40000Characters) {
    IRCHistory h;
    const QString line(99, QLatin1Char('x'));
    QString expected;
    int n = 0;
    while (h.Length() <= IRCHistory::MaxLength) {
        // Five digits and 99 letters make 104 characters. The running number makes the lines
        // differ, so a cut at the wrong place shows in the comparison.
        const QString l = QString::number(n++).rightJustified(5, QLatin1Char('0')) + line;
        h.Text(l);
        expected += (expected.isEmpty() ? QString() : QStringLiteral("\n")) + l;
        // Checked for each line, so a trim made before the bound is passed would be noticed.
        ASSERT_EQ(h.TextPlain(), expected);
    }
    // 381 lines of 104 characters and their breaks.
    EXPECT_EQ(h.Length(), 381 * 105 - 1);
    // The trim comes before the new line is added. 40004 characters lose 5000, and the break and
    // "next" add 5, which gives 35009.
    h.Text("next");
    expected = expected.mid(IRCHistory::TrimLength) + QStringLiteral("\nnext");
    EXPECT_EQ(h.TextPlain(), expected);
    EXPECT_EQ(h.Length(), 381 * 105 - 1 - 5000 + 5);
    // Held at about 40000 characters from then on.
    for (int i = 0; i < 500; ++i)
        h.Text(line);
    // As the trim precedes the add, the view may exceed the bound by up to one line and its break.
    EXPECT_LE(h.Length(), IRCHistory::MaxLength + 105);
    // A cut takes place above 40000 characters and removes 5000, so more than 35000 remain.
    EXPECT_GT(h.Length(), IRCHistory::MaxLength - IRCHistory::TrimLength);
}

// One line of 65536 characters is already over the bound, and a single cut of 5000 would leave
// 60536. Cutting has to go on until the view is back within 40000.
TEST_F(HistoryTest, LongLinesAreTrimmedUntilTheViewIsBackUnderItsBound) {
    IRCHistory h;
    const int longLine = 64 * 1024;
    for (int i = 0; i < 40; ++i) {
        // Neighbouring lines use different letters.
        h.Text(QString(longLine, QLatin1Char('a' + i % 26)));
        // Before each line the view is cut back to the bound: it holds at most that and the line.
        ASSERT_LE(h.Length(), IRCHistory::MaxLength + longLine + 1) << "after line " << i;
    }
    h.Text(QStringLiteral("short"));
    // The bound plus the break and the five letters of "short".
    EXPECT_LE(h.Length(), IRCHistory::MaxLength + 6);
    EXPECT_TRUE(h.TextPlain().endsWith(QStringLiteral("\nshort")));
}

TEST_F(HistoryTest, AViewThatCatchesUpLaterShowsWhatLineByLineAddingShows) {
    // One transcript is read after every line, the other only now and then; trims fall inside
    // runs, pictures and line breaks alike.
    const QStringList lines = {
        B + "<alice>" + B + " good morning :) and " + K + "04,08red" + O + " text",
        QString(137, QLatin1Char('w')) + " ;-) end",
        K + "12blue " + U + "under\r\nsecond line :D",
        "short",
    };
    IRCHistory eager, lazy;
    eager.resize(400, 300);
    lazy.resize(400, 300);
    // Just one of the two is shown, so being on screen must make no difference either.
    lazy.show();
    for (int n = 0; n < 2500; ++n) {
        const QString& line = lines[n % lines.size()];
        eager.Text(line);
        lazy.Text(line);
        // Asking for the text makes the view catch up with the lines added so far.
        eager.TextPlain();
        // 97 leaves 1 when divided by 4, so the catch-ups fall behind each of the four sample
        // lines in turn.
        if (n % 97 == 0) lazy.TextPlain();
        // The length must be right even while the view lags behind.
        ASSERT_EQ(lazy.Length(), eager.Length()) << n;
    }
    EXPECT_EQ(lazy.TextPlain(), eager.TextPlain());
    EXPECT_EQ(looks(lazy), looks(eager));
    EXPECT_EQ(shown(lazy), shown(eager));
    EXPECT_EQ(lazy.View()->textCursor().position(), lazy.Length());
}

// A trim moves all positions back by 5000, so a selection beyond the cut can be kept. One that
// began at 12000 then begins at 7000.
TEST_F(HistoryTest, ASelectionSurvivesATrimAndOtherwiseTheCaretGoesToTheEnd) {
    struct Case {
        int start;
        int length;
        int expectStart; // -1: the caret is at the end with nothing selected
    };
    const QList<Case> cases = {
        {12000, 5, 7000}, // moved 5000 back with its length
        {100, 5, -1},     // it lay in the deleted part
        {10000, 5, -1},   // a moved start of exactly 5000 goes to the end
        {12000, 0, -1},
    };
    for (const Case& c : cases) {
        IRCHistory h;
        // Fills the view just past the bound, so that the next Text trims.
        while (h.Length() <= IRCHistory::MaxLength)
            h.Text(QString(99, QLatin1Char('y')));
        QTextCursor sel(h.View()->document());
        sel.setPosition(c.start);
        // The first setPosition places both ends; KeepAnchor then moves the caret alone. With
        // length 0 nothing is selected.
        sel.setPosition(c.start + c.length, QTextCursor::KeepAnchor);
        h.View()->setTextCursor(sel);
        h.Text("after the trim");
        const QTextCursor now = h.View()->textCursor();
        if (c.expectStart < 0) {
            EXPECT_FALSE(now.hasSelection()) << c.start;
            EXPECT_EQ(now.position(), h.Length()) << c.start;
        } else {
            EXPECT_EQ(now.selectionStart(), c.expectStart);
            EXPECT_EQ(now.selectionEnd() - now.selectionStart(), c.length);
        }
    }
    // Without a trim a selection gives way to the newest line.
    IRCHistory h;
    h.Text("first line");
    QTextCursor sel(h.View()->document());
    sel.setPosition(0);
    sel.setPosition(5, QTextCursor::KeepAnchor);
    h.View()->setTextCursor(sel);
    h.Text("second");
    EXPECT_FALSE(h.View()->textCursor().hasSelection());
}

// Lines added during a pause keep the time of their arrival: the clock stands at 12:42 on release,
// yet "one" shows 12:40.
TEST_F(HistoryTest, PauseHoldsLinesBackLogsThemAtOnceAndReleasesThemTogether) {
    QTemporaryDir logs;
    zz::AppSettings.TimeStamp = true;
    IRCHistory h;
    h.setMyIdent("#chat");
    h.setLogPath(logs.path());
    h.Text("before");
    h.setFreeze(true);
    setClock(utcMs(2026, 12, 16, 12, 40));
    h.Text("one");
    setClock(utcMs(2026, 12, 16, 12, 41));
    h.Text("two");
    setClock(utcMs(2026, 12, 16, 12, 42));
    h.Text("three");
    EXPECT_EQ(shown(h), QStringLiteral("[12:34] before"));
    // LastMessage already gives the newest line, though the view does not show it yet.
    EXPECT_EQ(h.LastMessage(), B + "[12:42] " + O + "three");
    // Read before the release, to prove that the log does not wait for it.
    const QString log = readFile(h.LogFile());
    EXPECT_TRUE(log.contains(B + "[12:41] " + O + "two\r\n"));

    h.setFreeze(false);
    EXPECT_EQ(shown(h), QStringLiteral("[12:34] before\n[12:40] one\n[12:41] two\n[12:42] three"));
    EXPECT_FALSE(h.Freeze());

    // Releasing a transcript that was not paused opens its log and clears IsEmpty.
    IRCHistory fresh;
    fresh.setMyIdent("#other");
    fresh.setLogPath(logs.path());
    fresh.setFreeze(false);
    EXPECT_FALSE(fresh.IsEmpty());
    EXPECT_TRUE(QFile::exists(fresh.LogFile()));
    EXPECT_EQ(fresh.Length(), 0);
}

// Text handles events while it adds the lines of a message, so other code may run in the middle of
// the call.
TEST_F(HistoryTest, HandlersRunningInsideTheAddPutTheirLinesAtTheEndAndMayEndTheControl) {
    IRCHistory h;
    bool once = false;
    // Fires after "a" has been added. Its two lines go to the end at that moment, and the outer
    // call then adds "b" and "c" behind them.
    QTimer::singleShot(0, &h, [&] {
        once = true;
        h.Text("inner\r\nlines");
        h.setFreeze(true); // does not stop the outer call
    });
    h.Text("a\r\nb\r\nc");
    EXPECT_TRUE(once);
    EXPECT_EQ(shown(h), QStringLiteral("a\ninner\nlines\nb\nc"));
    h.setFreeze(false);

    // A handler that ends the control while it adds lines.
    auto* doomed = new IRCHistory;
    // Becomes null when the control is deleted. Several lines are given so that some are still
    // left at that point; Text must then return without touching the control.
    QPointer<IRCHistory> watch(doomed);
    QTimer::singleShot(0, [doomed] { delete doomed; });
    doomed->Text("x\r\ny\r\nz");
    EXPECT_TRUE(watch.isNull());
}

// LinkOver gets a mouse message and the range of a link in the text. Here it is called directly,
// without the view's own detection, so that texts it might not take for links are tried as well.
TEST_F(HistoryTest, OnlyWebAndMailAddressesOpenAndOnlyOnALeftButtonRelease) {
    UrlRecorder desktop;
    IRCHistory h;
    h.SafeStartURL();
    EXPECT_TRUE(h.AutoURLDetect());
    struct Case {
        QString text;
        QString opened; // empty: nothing opens
    };
    const QList<Case> cases = {
        {"http://intranet.example/wiki?a=1", "http://intranet.example/wiki?a=1"},
        {"https://secure.example/", "https://secure.example/"},
        {"www.example.org", "http://www.example.org"},
        {"ftp://files.example/pub", "ftp://files.example/pub"},
        {"mailto:bob@example.org", "mailto:bob@example.org"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/etc/passwd", ""},
        {"smb://share/x", ""},
        {"http://", ""},
    };
    for (const Case& c : cases) {
        // Each address must start at position 0, as the range passed to LinkOver runs from there
        // to the end of the text.
        h.Clear();
        h.Text(c.text);
        desktop.opened.clear();
        h.LinkOver(0x0205, 0, static_cast<int32_t>(c.text.size())); // right button: never
        // 0x0202 is the Windows message for the release of the left button.
        h.LinkOver(0x0202, 0, static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(desktop.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened}) << c.text.toStdString();
    }
}

TEST_F(HistoryTest, AClickOnADetectedAddressReachesTheDesktopThroughTheLinkNotification) {
    UrlRecorder desktop;
    IRCHistory h;
    h.resize(500, 300);
    h.show();
    h.SafeStartURL();
    h.Text("see http://intranet.example/page, then come back");
    QTextBrowser* view = h.View();
    QTextCursor at(view->document());
    // The address covers positions 4 to 32, so 10 lies well inside it. The comma behind it is not
    // part of it.
    at.setPosition(10);
    // cursorRect gives viewport coordinates, so the clicks below go to the viewport and not to the
    // view.
    const QPoint onLink = view->cursorRect(at).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, onLink);
    EXPECT_TRUE(desktop.opened.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    EXPECT_EQ(desktop.opened, QStringList{"http://intranet.example/page"});

    // A click beside the address opens nothing.
    at.setPosition(1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cursorRect(at).center());
    EXPECT_EQ(desktop.opened.size(), 1);

    // A notification from another window, or after the links were stopped, opens nothing.
    QObject stranger;
    LinkNotification n;
    // Range and message are those of a genuine click on the address; the sender alone is wrong.
    n.hdr.hwndFrom = &stranger;
    n.hdr.code = WindowMessages::EnLink;
    n.msg = WindowMessages::WmLButtonUp;
    n.cpMin = 4;
    n.cpMax = 32;
    SendWindowMessage(&h, WindowMessages::WmNotify, 0, reinterpret_cast<qintptr>(&n));
    EXPECT_EQ(desktop.opened.size(), 1);
    // Takes the hook off the control. The same click that opened the address above must now do
    // nothing.
    h.SafeKill();
    EXPECT_FALSE(IsSubclassed(&h));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST_F(HistoryTest, DisabledAddressesStayPlainText) {
    UrlRecorder desktop;
    zz::AppSettings.DisableURLs = true;
    IRCHistory h;
    // The setting is looked at when the links are started: no detection is switched on and the
    // control is not hooked.
    h.SafeStartURL();
    EXPECT_FALSE(h.AutoURLDetect());
    EXPECT_FALSE(IsSubclassed(&h));
}

TEST_F(HistoryTest, MouseAndKeyEventsReachTheHost) {
    IRCHistory h;
    h.resize(400, 200);
    h.show();
    h.Text("some text to click on");
    QList<QList<double>> ups;
    int clicks = 0, doubles = 0;
    QList<int> keys;
    QObject::connect(&h, &IRCHistory::MouseUp, [&](int16_t& b, int16_t& s, float& x, float& y) {
        // Button and shift state go into one list with the position, so a release can be checked
        // as a whole.
        ups << QList<double>{double(b), double(s), x, y};
    });
    QObject::connect(&h, &IRCHistory::Click, [&] { ++clicks; });
    QObject::connect(&h, &IRCHistory::DblClick, [&] { ++doubles; });
    QObject::connect(&h, &IRCHistory::KeyDown, [&](int16_t& k, int16_t& s) { keys << k << s; });
    // Releases are stored as negative numbers, so one list shows the order of presses and
    // releases.
    QObject::connect(&h, &IRCHistory::KeyUp, [&](int16_t& k, int16_t&) { keys << -k; });
    QWidget* vp = h.View()->viewport();
    QTest::mouseClick(vp, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 5));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    // The double click brings releases of its own, so just the first two are looked at.
    ASSERT_GE(ups.size(), 2);
    // Button 2 is the right one, and shift state 1 is the Shift key.
    EXPECT_EQ(ups[0][0], 2);
    EXPECT_EQ(ups[0][1], 1);
    // The click is made in viewport coordinates but reported in those of the view, so the point is
    // converted. 1440 twips to the inch at 96 dots give 15 per pixel.
    const QPoint inView = vp->mapTo(h.View(), QPoint(10, 5));
    EXPECT_DOUBLE_EQ(ups[0][2], inView.x() * 15.0); // twips at 96 dots per inch
    EXPECT_DOUBLE_EQ(ups[0][3], inView.y() * 15.0);
    EXPECT_EQ(ups[1][0], 1);
    EXPECT_GE(clicks, 1);
    EXPECT_EQ(doubles, 1);
    // One press and release each, as the window system delivers them.
    for (const auto& [type, key] : {std::pair{QEvent::KeyPress, Qt::Key_Control},
                                    {QEvent::KeyPress, Qt::Key_C},
                                    {QEvent::KeyRelease, Qt::Key_C},
                                    {QEvent::KeyRelease, Qt::Key_Control}}) {
        QKeyEvent e(type, key, Qt::ControlModifier);
        QApplication::sendEvent(h.View(), &e);
    }
    // 17 is the code of the Control key, 67 that of C, and the 2 behind each press is the Control
    // state.
    EXPECT_EQ(keys, (QList<int>{17, 2, 67, 2, -67, -17}));
}

TEST_F(HistoryTest, SizeModesApplyToAllTextAndToNewLines) {
    IRCHistory h;
    EXPECT_EQ(h.SizeMode(), 0);
    h.Text("before");
    // Called between two lines, to see that the size reaches text already there as well as what
    // follows.
    h.LargeFont();
    h.Text("after");
    for (const TextRun& r : zztest::runsOf(*h.View()->document())) {
        // Line breaks are runs too, but their size is of no interest.
        if (r.text != QLatin1String("\n")) {
            EXPECT_EQ(r.size, 11.5) << r.text.toStdString();
        }
    }
    h.SmallFont();
    EXPECT_EQ(h.SizeMode(), 8);
    h.Clear();
    EXPECT_TRUE(h.IsEmpty());
    h.Text("new");
    // Clearing the text leaves the size mode as it was.
    EXPECT_EQ(zztest::runsOf(*h.View()->document()).first().size, 8);

    // A fixed-pitch line takes the size mode too, and the next line is in the program's font again.
    h.Text(B + "fixed", true);
    h.Text("plain");
    const QList<TextRun> runs = zztest::runsOf(*h.View()->document());
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[2].text, QStringLiteral("fixed"));
    EXPECT_EQ(runs[2].font, QStringLiteral("Fixedsys"));
    EXPECT_TRUE(runs[2].bold);
    EXPECT_EQ(runs[2].size, 8);
    EXPECT_EQ(runs[4].text, QStringLiteral("plain"));
    EXPECT_EQ(runs[4].font, QStringLiteral("Arial"));
    EXPECT_FALSE(runs[4].bold);

    // GotoTop and Unselect put the caret at the start with nothing selected.
    QTextCursor all(h.View()->document());
    all.select(QTextCursor::Document);
    h.View()->setTextCursor(all);
    ASSERT_TRUE(h.IsTextSel());
    // Unselect and GotoTop are each tried on a full selection, so the caret has to move from the
    // end.
    h.Unselect();
    EXPECT_FALSE(h.IsTextSel());
    EXPECT_EQ(h.View()->textCursor().position(), 0);
    h.View()->setTextCursor(all);
    h.GotoTop();
    EXPECT_FALSE(h.IsTextSel());
    EXPECT_EQ(h.View()->textCursor().position(), 0);
    EXPECT_EQ(h.ReadClearText(), QStringLiteral("new\nfixed\nplain"));
}

// Text with colours, looks and pictures goes through RTF into a second control, which must show
// the same and write the same RTF again.
TEST_F(HistoryTest, TextRtfReadsBackToTheSameRunsAndPictures) {
    IRCHistory a;
    a.NormalFont();
    a.Text(K + "04,08red" + O + " and " + B + "bold :) " + U + "under");
    a.Text(I + "italic ;-)" + K + "12 blue");
    const QString rtfText = a.TextRTF();
    EXPECT_TRUE(rtfText.startsWith(QLatin1String("{\\rtf1")));

    IRCHistory b;
    b.setTextRTF(rtfText);
    EXPECT_EQ(zztest::runsOf(*b.View()->document()), zztest::runsOf(*a.View()->document()));
    EXPECT_EQ(shown(b), shown(a));
    EXPECT_EQ(b.TextRTF(), rtfText);
    // Right after loading the caret is at the start. It moves to the end later, when events are
    // handled, hence the wait.
    EXPECT_EQ(b.View()->textCursor().position(), 0);
    EXPECT_TRUE(zztest::waitFor([&] { return b.View()->textCursor().position() == b.Length(); }, 2000));
}

TEST_F(HistoryTest, MenuCopiesSavesAndClears) {
    IRCHistory h;
    h.Text("copy this text");
    QMenu* menu = h.PopupMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The order matters below, where items are triggered by position: 0 copies, 2 saves and 3
    // clears.
    EXPECT_EQ(items, (QStringList{"&Copy", "-", "Save History...", "&Clear History"}));

    QTextCursor sel(h.View()->document());
    // Positions 5 to 9 of "copy this text" hold "this".
    sel.setPosition(5);
    sel.setPosition(9, QTextCursor::KeepAnchor);
    h.View()->setTextCursor(sel);
    EXPECT_TRUE(h.IsTextSel());
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("this"));
    h.EnCopy(false);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    // Save History... suggests a name built from the nickname given to the menu.
    QTemporaryDir dir;
    zztest::BoxAnswerer answers;
    QString suggested;
    // Stands in for the user: it notes the name the dialog proposes, then picks another file and
    // accepts.
    answers.onModal([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        suggested = dialog->selectedFiles().value(0);
        dialog->selectFile(dir.filePath("saved.txt"));
        return static_cast<int>(QDialog::Accepted);
    });
    // The nickname is remembered for the save item, which is triggered after the menu has been
    // hidden.
    h.ShowPopupMenu("bob|away");
    EXPECT_EQ(h.PopupNickname(), QStringLiteral("bob|away"));
    menu->hide();
    menu->actions()[2]->trigger();
    // The bar is dropped from the nickname, and the date comes from the fixture's clock.
    EXPECT_EQ(QFileInfo(suggested).fileName(), QStringLiteral("bobaway_16 Dec 2026.rtf"));
    EXPECT_EQ(readFile(dir.filePath("saved.txt")), QStringLiteral("copy this text"));

    menu->actions()[3]->trigger();
    EXPECT_EQ(h.Length(), 0);
    EXPECT_TRUE(h.IsEmpty());
}

TEST_F(HistoryTest, SaveHistoryWritesRichOrPlainTextAndAsksBeforeOverwriting) {
    QTemporaryDir dir;
    IRCHistory h;
    h.Text(B + "first :)");
    h.Text("second");
    zztest::BoxAnswerer answers;
    QString target;
    // target is captured by reference, so the one handler picks whatever file was set last before
    // SaveHistory.
    answers.onModal([&](QDialog* d) {
        qobject_cast<QFileDialog*>(d)->selectFile(target);
        return static_cast<int>(QDialog::Accepted);
    });

    target = dir.filePath("plain.txt");
    h.SaveHistory("bob");
    // In plain text the bold code is gone, the picture is written as its typed form and lines are
    // parted by CR LF.
    EXPECT_EQ(readFile(target), QStringLiteral("first :)\r\nsecond"));

    // The ending decides on rich text, whatever its case.
    target = dir.filePath("rich.RTF");
    h.SaveHistory("bob");
    EXPECT_EQ(readFile(target), h.TextRTF());
    EXPECT_TRUE(answers.boxes().isEmpty());

    // An existing file that is not empty: the question, and No keeps the file.
    answers.queue(platform::MbResultNo);
    target = dir.filePath("plain.txt");
    QFile::remove(target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    h.SaveHistory("bob");
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("Overwrite existing file?"));
    EXPECT_EQ(answers.boxes()[0].style, platform::MbYesNo + platform::MbExclamation);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("plain.txt"));
    EXPECT_EQ(readFile(target), QStringLiteral("keep"));

    // An existing empty file is replaced without a question.
    answers.clear();
    target = dir.filePath("empty.txt");
    QFile e(target);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    h.SaveHistory("bob");
    EXPECT_TRUE(answers.boxes().isEmpty());
    EXPECT_EQ(readFile(target), QStringLiteral("first :)\r\nsecond"));

    // Cancelling ends the save.
    answers.onModal([](QDialog*) { return static_cast<int>(QDialog::Rejected); });
    h.SaveHistory("bob");
    EXPECT_TRUE(answers.boxes().isEmpty());
}

TEST_F(HistoryTest, ASaveThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    IRCHistory h;
    h.Text("text");
    zztest::BoxAnswerer answers;
    answers.onModal([&](QDialog* d) {
        // A folder in the place of the file.
        QDir(dir.path()).mkdir("taken.rtf");
        qobject_cast<QFileDialog*>(d)->selectFile(dir.filePath("taken.rtf"));
        return static_cast<int>(QDialog::Accepted);
    });
    // Answers the overwrite question should it come; the report is therefore looked for in the
    // last box.
    answers.queue(platform::MbResultYes);
    h.SaveHistory("bob");
    ASSERT_FALSE(answers.boxes().isEmpty());
    EXPECT_TRUE(answers.boxes().last().text.startsWith(QLatin1String("The history could not be saved")));
}

// Needs no fixture, since the pictures depend on neither settings nor clock.
TEST(Emoticons, TwelveDistinctPicturesWithStablePng) {
    QList<QImage> seen;
    for (int i = 1; i <= emoticons::Count; ++i) {
        const QImage img = emoticons::Image(i);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(19, 19));
        // Compares with all pictures before it, so no two numbers share one.
        EXPECT_FALSE(seen.contains(img)) << i;
        seen << img;
        EXPECT_EQ(emoticons::Png(i), emoticons::Png(i));
        // PNG data and resource name both lead back to the number. The shown helper of the fixture
        // relies on the latter.
        EXPECT_EQ(emoticons::FromPng(emoticons::Png(i)), i);
        EXPECT_EQ(emoticons::FromResourceName(emoticons::ResourceName(i)), i);
    }
    // Numbers run from 1 to 12; one past the end gives a null image.
    EXPECT_TRUE(emoticons::Image(13).isNull());
    EXPECT_EQ(emoticons::Name(3), QStringLiteral("Big Smile"));
    // Twenty forms share twelve pictures, so several forms lead to the same one.
    EXPECT_EQ(emoticons::Forms().size(), 20);
    // The gesture menu's forms map to their own pictures.
    const QList<std::pair<QString, int>> menu = {{"O:-)", 1}, {"}:[", 2},  {":D", 3},   {":'(", 4},
                                                 {";-x", 5},  {":-x", 6},  {":-(", 7},  {":-o", 8},
                                                 {":~/", 9},  {":-P", 10}, {":-)", 11}, {";-)", 12}};
    for (const auto& [form, pic] : menu)
        EXPECT_EQ(emoticons::PictureOfForm(form), pic) << form.toStdString();
    // The short form shares picture 3 with ":D", while ":-)" has picture 11.
    EXPECT_EQ(emoticons::PictureOfForm(":)"), emoticons::BigSmile);
}

#include "irchistory_test.moc"
