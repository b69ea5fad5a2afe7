#include "tests/support/testenv.h"
#include "zuriziziz/chattext/morse.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string bits(const QVector<bool>& v) {
    std::string s;
    for (bool b : v)
        s += b ? '1' : '0';
    return s;
}

// The columns at which an on square starts (every square is two pixels wide at an even column).
std::set<int> marks(const Morse& m) {
    std::set<int> on;
    const QImage& img = m.surface();
    for (int x = 0; x + 1 < img.width(); x += 2)
        if (img.pixelColor(x, 0) == zz::ToQColor(m.ForeColor()) &&
            img.pixelColor(x + 1, 1) == zz::ToQColor(m.ForeColor()))
            on.insert(x);
    return on;
}

struct Line {
    Morse m;
    explicit Line(int width) {
        m.setForeColor(0x800000);
        m.resize(width, 30);
    }
};

} // namespace

TEST(Morse, LetterTimingsAndTheUnknownCharacterRule) {
    struct Case {
        const char* text;
        const char* ticks;
    };
    const std::vector<Case> cases = {
        {"E", "100"
              "00"},
        {"T", "1111100"
              "00"},
        {"A", "100"
              "1111100"
              "00"},
        {"n", "1111100"
              "100"
              "00"},
        {"SOS", "100100100"
                "00"
                "111110011111001111100"
                "00"
                "100100100"
                "00"},
        {"5", "100100100100100"
              "00"},
        {"0", "11111001111100111110011111001111100"
              "00"},
        {"E E", "10000"
                "00000000"
                "10000"},
        {".", "100111110010011111001001111100"
              "00"},
        {",", "111110011111001001001111100111110000"},
        {"?", "100100111110011111001001000" // ..--..
              "0"},
        {"+", "0"},
        {"E+E", "10000"
                "0"
                "10000"},
        {"!", ""},
        {"#", ""},
        {"\xc3\xa9", ""}, // a letter outside the plain Latin ones
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits(Morse::TextToMorse(QString::fromUtf8(c.text))), c.ticks) << c.text;
    EXPECT_EQ(Morse::TextToMorse(QStringLiteral("hello world")), Morse::TextToMorse(QStringLiteral("HELLO WORLD")));
    EXPECT_EQ(Morse::TextToMorse(QStringLiteral("a!b")), Morse::TextToMorse(QStringLiteral("ab")));
}

TEST(Morse, ASingleDotEntersRunsAcrossAndLoops) {
    Line t(10);
    t.m.setText(QStringLiteral("E"));
    EXPECT_TRUE(t.m.running());
    EXPECT_EQ(bits(t.m.pattern()), "100000"); // E plus the final off entry
    // One row per tick: the columns at which an on square starts.
    const std::vector<std::set<int>> ticks = {
        {},   {},  {},  {},  {},  // the off entries enter first
        {0},  {2}, {4}, {6}, {8}, // the dot has entered; the block moves on 2 pixels a tick
        {10},                     // drawn beyond the visible line
        {},                       // its left end passed the right edge: a new pass
        {},   {},  {},  {},  {},  // the next pass enters
        {2},  {4},                // and its block starts one step on, as the offset was already advanced
    };
    for (size_t i = 0; i < ticks.size(); ++i) {
        t.m.Step();
        EXPECT_EQ(marks(t.m), ticks[i]) << "tick " << i + 1;
    }
    EXPECT_TRUE(t.m.running());
}

TEST(Morse, ADashIsFiveTicksAndLettersAreFourOffTicksApart) {
    Line t(40);
    t.m.setText(QStringLiteral("TE"));
    // T E: 1111100 00 100 00, plus the final off entry; the 15th tick brings the last of it in.
    for (int i = 0; i < 15; ++i)
        t.m.Step();
    const QImage& img = t.m.surface();
    std::string line;
    for (int x = 0; x < 32; x += 2)
        line += img.pixelColor(x, 0) == zz::ToQColor(t.m.ForeColor()) ? '1' : '0';
    EXPECT_EQ(line, "1111100001000000");
}

TEST(Morse, AnEmptyTextNeverPaintsTheForeColour) {
    Line t(12);
    t.m.setText(QString());
    for (int i = 0; i < 40; ++i) {
        t.m.Step();
        ASSERT_TRUE(marks(t.m).empty()) << i;
    }
    EXPECT_TRUE(t.m.running()); // it loops, showing nothing
}

TEST(Morse, ATextLongerThanTheLineIsCutAtItsEdgeAndStillRunsOut) {
    Line t(6);
    const QString text = QStringLiteral("TTTT");
    t.m.setText(text);
    const int entries = int(Morse::TextToMorse(text).size());
    for (int i = 0; i < entries + 1; ++i) {
        t.m.Step();
        for (int x : marks(t.m))
            ASSERT_LE(x, 6) << "nothing starts beyond W";
    }
    t.m.Shutdown();
    int ticks = 0;
    while (t.m.running() && ticks < 1000) {
        t.m.Step();
        ++ticks;
    }
    EXPECT_FALSE(t.m.running());
    // From offset 2 the block moves on until its left end passes the right edge: x = 2, 4, 6, then 8.
    EXPECT_EQ(ticks, 6 / 2 + 1);
    EXPECT_TRUE(marks(t.m).empty());
    EXPECT_TRUE(t.m.text().isEmpty());
}

TEST(Morse, ShutdownBlanksWhatHasNotEnteredExceptTheLastFiveUpToAnOffEntry) {
    struct Case {
        const char* text;
        int stepsFirst;
        const char* after; // the pattern after Shutdown
    };
    const std::vector<Case> cases = {
        // Nothing has entered (m = U): every entry is blanked but, among the last five before the
        // next one, blanking stops at the first entry that is already off.
        {"T", 0, "0000000000"},
        {"TT", 0, "0000000000000000000"},
        {"M", 3, "00000000000000000"},
        // E E = 10000 10000: after 2 steps entry 8 enters next; the last five waiting are 3..7, entry
        // 3 is already off, so blanking stops there and the second dot (entry 5) stays.
        {"EE", 2, "00000100000"},
        // The whole pattern has entered: nothing is blanked.
        {"E", 6, "100000"},
    };
    for (const Case& c : cases) {
        Line t(100);
        t.m.setText(QString::fromLatin1(c.text));
        for (int i = 0; i < c.stepsFirst; ++i)
            t.m.Step();
        t.m.Shutdown();
        EXPECT_EQ(bits(t.m.pattern()), c.after) << c.text;
        EXPECT_TRUE(t.m.ending());
    }
}

TEST(Morse, ShutdownAfterTheWholePatternEnteredLetsTheBlockRunOut) {
    Line t(8);
    t.m.setText(QStringLiteral("E"));
    for (int i = 0; i < 7; ++i) // entered, and moved on one step
        t.m.Step();
    EXPECT_EQ(marks(t.m), std::set<int>{2});
    t.m.Shutdown();
    EXPECT_EQ(bits(t.m.pattern()), "100000");
    const std::vector<std::set<int>> ticks = {{4}, {6}, {8}};
    for (size_t i = 0; i < ticks.size(); ++i) {
        t.m.Step();
        EXPECT_EQ(marks(t.m), ticks[i]) << i;
    }
    EXPECT_TRUE(t.m.running());
    t.m.Step(); // x = 10 > W: the line resets and stops
    EXPECT_TRUE(marks(t.m).empty());
    EXPECT_FALSE(t.m.running());
    EXPECT_TRUE(t.m.text().isEmpty());
    EXPECT_EQ(bits(t.m.pattern()), "0");
}

TEST(Morse, AppendWhileTheBlockMovesOnFillsTheGapAndKeepsTheMarks) {
    Line t(80);
    t.m.setText(QStringLiteral("E"));
    // Five ticks to enter the off entries, one to enter the dot, then ten more: offset 22, dot at 20.
    for (int i = 0; i < 16; ++i)
        t.m.Step();
    EXPECT_EQ(t.m.blockOffset(), 22);
    EXPECT_EQ(marks(t.m), std::set<int>{20});

    t.m.setAppendText(QStringLiteral("T"));
    EXPECT_TRUE(t.m.ending());
    EXPECT_EQ(t.m.blockOffset(), 0);
    // T, eleven "+" (offset 22 / 2), then E.
    EXPECT_EQ(t.m.text(), QStringLiteral("T+++++++++++E"));
    EXPECT_EQ(bits(t.m.pattern()), "111110000"
                                   "00000000000"
                                   "10000"
                                   "0");
    // The old dot keeps moving 2 pixels a tick; the gap entries fill the line to its left.
    t.m.Step();
    EXPECT_EQ(marks(t.m), std::set<int>{22});
    for (int i = 0; i < 8; ++i)
        t.m.Step();
    // Nine ticks: the dot at 38; T's off entries and four of its on entries have entered.
    EXPECT_EQ(marks(t.m), (std::set<int>{0, 2, 4, 6, 38}));
    t.m.Step();
    // All of T is in; the gap of eleven off ticks lies between it and the dot, which kept its pace.
    EXPECT_EQ(marks(t.m), (std::set<int>{0, 2, 4, 6, 8, 40}));
    int ticks = 0;
    while (t.m.running() && ticks < 1000) {
        t.m.Step();
        ++ticks;
    }
    // Appending makes the line run out once and stop.
    EXPECT_FALSE(t.m.running());
    EXPECT_TRUE(marks(t.m).empty());
}

TEST(Morse, AppendWhileTheOldTextStillEntersPutsOneOffTickBetween) {
    Line t(80);
    t.m.setText(QStringLiteral("T"));
    t.m.Step();
    t.m.Step();
    t.m.Step(); // two entries of T's 9 + 1 are on the line
    const int p = t.m.scrollCounter();
    t.m.setAppendText(QStringLiteral("E"));
    EXPECT_EQ(t.m.scrollCounter(), p);
    EXPECT_EQ(t.m.text(), QStringLiteral("E+T"));
    EXPECT_EQ(bits(t.m.pattern()), "10000"
                                   "0"
                                   "111110000"
                                   "0");
}

TEST(Morse, TextWhileRunningOutClearsTheLineAndLoopsAgain) {
    Line t(20);
    t.m.setText(QStringLiteral("E"));
    for (int i = 0; i < 8; ++i)
        t.m.Step();
    t.m.Shutdown();
    t.m.setText(QStringLiteral("T"));
    EXPECT_FALSE(t.m.ending());
    EXPECT_TRUE(marks(t.m).empty());
    EXPECT_EQ(t.m.blockOffset(), 0);
    EXPECT_EQ(t.m.scrollCounter(), 0);
    EXPECT_TRUE(t.m.running());
}

TEST(Morse, KeepsItsHeightAtTwoPixelsAndRunsOnItsTimer) {
    Morse m;
    m.resize(50, 40);
    EXPECT_EQ(m.height(), 2);
    EXPECT_EQ(m.width(), 50);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.Speed(), 40);
    EXPECT_EQ(m.BackColor(), 0xFFFFFF);
    m.setSpeed(5);
    m.setText(QStringLiteral("E"));
    EXPECT_TRUE(zztest::waitFor([&] { return !marks(m).empty(); }, 3000));
    m.Reset();
    EXPECT_FALSE(m.running());
    EXPECT_TRUE(marks(m).empty());
}
