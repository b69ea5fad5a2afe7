/*
 * Drives an IRCSender with synthetic key events and direct calls, then checks what the edit box
 * holds, what codes its text turns into and what its signals report. The fixture resets the shared
 * program state, replaces the beep with a counter and records Submit, so key handling, sending,
 * recall and limits can be judged from plain values. Key events go to the inner box through
 * sendEvent, which runs synchronously, so results can be checked on the next line. The delayed
 * font size after a paste is the exception and is polled for. The last test covers the free
 * functions that split typed text into lines and drop its first word.
 */
#include "tests/chattext/runs.h"
#include "tests/support/testenv.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/chattext/rtf.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The codes stand apart from the text on purpose: in one literal, "\x02ab" would read a and b as
// further hex digits of the escape.
const QString B = QStringLiteral("\x02");
const QString K = QStringLiteral("\x03");
const QString I = QStringLiteral("\x16");

// Submit passes its arguments by reference, so the handler copies them here to be checked after
// the signal has returned.
struct Sent {
    QString text;
    int type;
};

class SenderTest : public ::testing::Test {
protected:
    // The state is reset first, so a line length or font set by one test cannot leak into the
    // next, and the values are in place before the sender is built.
    void SetUp() override {
        zz::ResetProgramState();
        zz::State().UiFontName = QStringLiteral("Arial");
        zz::State().MaxLineLength = 512;
        // The beep hook belongs to the class, not to one sender, so senders that a test builds for
        // itself count into the same number.
        IRCSender::SetBeepForTesting([this] { ++beeps; });
        sender = std::make_unique<IRCSender>();
        QObject::connect(sender.get(), &IRCSender::Submit, [this](QString& text, int& type, bool& keep) {
            sent.append(Sent{text, type});
            // Written back through the reference: false lets the box empty itself after sending,
            // true leaves the text in place.
            keep = keepText;
        });
    }
    // The sender goes first, while the members its Submit handler writes to still exist. The hook
    // is then cleared because it captures this fixture, which is about to be destroyed.
    void TearDown() override {
        sender.reset();
        IRCSender::SetBeepForTesting(nullptr);
    }

    // One key as the window system delivers it: a press and a release, with its modifiers.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(sender->Box(), &e);
    }
    void release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(sender->Box(), &e);
    }
    void click(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        press(key, mods, text);
        release(key, mods);
    }
    void type(const QString& text) {
        for (QChar ch : text) {
            // Qt numbers its letter keys from Key_A in alphabetical order, so 'h' gives Key_A + 7,
            // which is Key_H. Other characters use their own code, which for digits and the space
            // equals the Qt key. Letters outside A to Z would give a wrong key.
            const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - u'A') : ch.unicode();
            click(key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
        }
    }
    // A key with Ctrl or Alt: the modifier goes down first and up last.
    void chord(Qt::Key modifier, int key) {
        const Qt::KeyboardModifiers mods = modifier == Qt::Key_Control ? Qt::ControlModifier : Qt::AltModifier;
        press(modifier, mods);
        // With Alt the letter arrives with its lower-case text, with Ctrl it arrives with none.
        // The Alt case therefore also shows that the box does not type that text.
        press(key, mods, modifier == Qt::Key_Alt ? QString(QChar(key).toLower()) : QString());
        release(key, mods);
        release(modifier, Qt::NoModifier);
    }

    std::unique_ptr<IRCSender> sender;
    QList<Sent> sent;
    bool keepText = false;
    int beeps = 0;
};

} // namespace

TEST_F(SenderTest, ColourAndFormatRunsBecomeTheExactCodes) {
    struct Case {
        const char* name;
        std::function<void(IRCSender&)> build;
        QString coded;
    };
    // Colours are written with two digits after the code, the back colour following a comma.
    // setColor takes a palette index, while setSelHColor takes a colour value, hence
    // ColorFromIndex.
    const QList<Case> cases = {
        {"default colours", [](IRCSender& s) { s.TextToInsert("ab"); }, "ab"},
        {"text colour 4",
         [](IRCSender& s) {
             s.setColor(4);
             s.TextToInsert("ab");
         },
         K + "04ab"},
        {"4 on 8",
         [](IRCSender& s) {
             s.setColor(4);
             s.setSelHColor(zz::ColorFromIndex(8));
             s.TextToInsert("ab");
         },
         K + "04,08ab"},
        {"bold",
         [](IRCSender& s) {
             s.setBold(true);
             s.TextToInsert("ab");
         },
         B + "ab"},
        {"bold then plain then italic",
         [](IRCSender& s) {
             // Bold is a toggle in the coded text: the second code switches it off before "b".
             // Italic is still on at the end and gets no closing code.
             s.setBold(true);
             s.TextToInsert("a");
             s.setBold(false);
             s.TextToInsert("b");
             s.setItalic(true);
             s.TextToInsert("c");
         },
         B + "a" + B + "b" + I + "c"},
        {"black on a back colour that reads 1",
         [](IRCSender& s) {
             // Text and back colour both read as 1 here, and a text that stays like this to its
             // end gets no colour code.
             s.setSelHColor(zz::ColorFromIndex(1));
             s.TextToInsert("dark");
         },
         "dark"},
        {"the same start, then red",
         [](IRCSender& s) {
             // The later change to red makes the difference: the first run now gets its own 01,
             // still without a back colour, and the red run follows as 04.
             s.setSelHColor(zz::ColorFromIndex(1));
             s.TextToInsert("dark");
             s.setColor(4);
             s.TextToInsert("red");
         },
         K + "01dark" + K + "04red"},
        {"a colour outside the palette reads 1",
         [](IRCSender& s) {
             s.setSelHColor(0x123456);
             s.TextToInsert("x");
         },
         "x"},
    };
    for (const Case& c : cases) {
        // A fresh sender for each case, so styles left on by one do not colour the next.
        IRCSender s;
        c.build(s);
        EXPECT_EQ(s.Text(), c.coded) << c.name;
    }
}

TEST_F(SenderTest, LineBreaksResetTheFormatsOfTheNextLine) {
    sender->setAllowEnter(true);
    sender->setBold(true);
    type("one");
    click(Qt::Key_Return, Qt::NoModifier, "\r");
    type("two");
    // Bold was never switched off, yet its code is repeated after the break and no closing code
    // stands before it. The break itself is written as CR LF.
    EXPECT_EQ(sender->Text(), B + "one\r\n" + B + "two");
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(SenderTest, EnterSendsSayAndCtrlOrAltLettersChooseTheMessageType) {
    // An empty box: Submit with an empty text; nothing is remembered.
    click(Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text, QString());
    EXPECT_EQ(sent[0].type, 1);
    EXPECT_EQ(sender->BufferCount(), 0);

    struct Case {
        Qt::Key modifier;
        int key;
        int typeExpected;
    };
    const QList<Case> cases = {
        {Qt::Key_Control, Qt::Key_S, 1}, {Qt::Key_Control, Qt::Key_T, 2}, {Qt::Key_Control, Qt::Key_E, 3},
        {Qt::Key_Control, Qt::Key_W, 4}, {Qt::Key_Alt, Qt::Key_S, 1},     {Qt::Key_Alt, Qt::Key_T, 2},
        {Qt::Key_Alt, Qt::Key_E, 3},     {Qt::Key_Alt, Qt::Key_W, 4},
    };
    for (const Case& c : cases) {
        sent.clear();
        type("hello");
        // The steps of chord() are written out here, because the checks have to run between the
        // press of the letter and its release.
        const Qt::KeyboardModifiers mods = c.modifier == Qt::Key_Control ? Qt::ControlModifier : Qt::AltModifier;
        press(c.modifier, mods);
        press(c.key, mods, c.modifier == Qt::Key_Alt ? QString(QChar(c.key).toLower()) : QString());
        EXPECT_EQ(sender->TextPlain(), QStringLiteral("hello")) << "the letter is not typed";
        EXPECT_TRUE(sent.isEmpty()) << "sent at the letter's release";
        release(c.key, mods);
        release(c.modifier);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].text, QStringLiteral("hello"));
        EXPECT_EQ(sent[0].type, c.typeExpected);
        // With keepText false the box is empty after sending, which also lets the next case start
        // from "hello" alone.
        EXPECT_EQ(sender->Length(), 0);
    }
    // The shortcuts need Ctrl or Alt alone.
    sent.clear();
    type("x");
    press(Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
    click(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(SenderTest, AHostMayKeepTheTextOrEndTheBoxInSubmit) {
    keepText = true;
    type("keep me");
    QTextCursor sel = sender->Box()->textCursor();
    // The anchor is set at 0 and the caret moved to 4, which selects "keep". Sending must leave
    // this selection alone, not only the text.
    sel.setPosition(0);
    sel.setPosition(4, QTextCursor::KeepAnchor);
    sender->Box()->setTextCursor(sel);
    click(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("keep me"));
    EXPECT_EQ(sender->Box()->textCursor().selectedText(), QStringLiteral("keep"));
    EXPECT_FALSE(sender->Box()->isHidden());

    // Held by a bare pointer because the Submit handler deletes it; an owning pointer would delete
    // it a second time. The QPointer turns null once the object is gone, and SendCommand has to
    // return without using its own object after the signal.
    auto* doomed = new IRCSender;
    QPointer<IRCSender> watch(doomed);
    QObject::connect(doomed, &IRCSender::Submit, [doomed](QString&, int&, bool&) { delete doomed; });
    doomed->TextToInsert("bye");
    doomed->SendCommand(1);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SenderTest, RecallKeepsTenDistinctEntriesAndStepsThroughThem) {
    sender->setBuffer(true);
    // Sending the same text twice in a row leaves one entry.
    for (const char* t : {"same", "same"}) {
        type(QString::fromLatin1(t));
        click(Qt::Key_Return, Qt::NoModifier, "\r");
    }
    EXPECT_EQ(sender->BufferCount(), 1);
    // Eleven more texts, t0 to t10, follow "same". Only ten entries are kept and the oldest go
    // first, so "same" and t0 drop out and t1 becomes the first.
    for (int i = 0; i < 11; ++i) {
        type(QStringLiteral("t%1").arg(i));
        click(Qt::Key_Return, Qt::NoModifier, "\r");
    }
    ASSERT_EQ(sender->BufferCount(), 10);
    // Entries are stored as RTF, so each is read into a scratch document to compare its plain
    // text.
    auto plainOf = [](const QString& rtfText) {
        QTextDocument d;
        QTextCursor c(&d);
        rtf::Read(rtfText, c);
        return d.toPlainText();
    };
    EXPECT_EQ(plainOf(sender->GetBuffer(1)), QStringLiteral("t1"));
    EXPECT_EQ(plainOf(sender->GetBuffer(10)), QStringLiteral("t10"));
    // Positions run from 1, the oldest, to BufferCount(), the newest; either side of that throws.
    EXPECT_THROW(sender->GetBuffer(11), std::out_of_range);
    EXPECT_THROW(sender->GetBuffer(0), std::out_of_range);
    // After a send the position stands one past the newest entry, 10 + 1, so the first Up lands on
    // entry 10.
    EXPECT_EQ(sender->RecallPosition(), 11);

    click(Qt::Key_Up);
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("t10"));
    click(Qt::Key_Up);
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("t9"));
    // From t9 the first Down returns to t10 and the second steps past it.
    click(Qt::Key_Down);
    click(Qt::Key_Down);
    EXPECT_EQ(sender->TextPlain(), QString()) << "past the newest the box empties";
    EXPECT_EQ(beeps, 0);
    click(Qt::Key_Down);
    EXPECT_EQ(beeps, 1) << "and with the box empty it beeps";

    // Down on a typed, unsent text stashes it as the newest entry; Up brings it back.
    type("draft");
    // Typing takes the box out of the list; -1 marks a text that is not a recalled entry.
    EXPECT_EQ(sender->RecallPosition(), -1);
    click(Qt::Key_Down);
    EXPECT_EQ(sender->TextPlain(), QString());
    EXPECT_EQ(plainOf(sender->GetBuffer(sender->BufferCount())), QStringLiteral("draft"));
    click(Qt::Key_Up);
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("draft"));

    // Beyond the oldest: a beep, and the oldest stays.
    for (int i = 0; i < 12; ++i)
        click(Qt::Key_Up);
    EXPECT_EQ(sender->RecallPosition(), 1);
    EXPECT_GE(beeps, 2);

    // AddToBuffer knows no equality rule and no limit.
    sender->AddToBuffer(sender->GetBuffer(1));
    EXPECT_EQ(sender->BufferCount(), 11);
}

TEST_F(SenderTest, UpWithNothingToRecallBeepsAndBufferOffLeavesTheArrowsToTheBox) {
    sender->setBuffer(true);
    click(Qt::Key_Up);
    EXPECT_EQ(beeps, 1);
    // The same rule as after a send: one past the newest of zero entries is 1.
    EXPECT_EQ(sender->RecallPosition(), 1);

    // This sender never gets setBuffer(true). The insert leaves the caret at 3, and the Left key
    // must reach the box and move it to 2.
    IRCSender plain;
    plain.TextToInsert("abc");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(plain.Box(), &up);
    EXPECT_EQ(plain.Box()->textCursor().position(), 2);
    EXPECT_EQ(plain.BufferCount(), 0);
}

TEST_F(SenderTest, EnterVariantsAndHostAnswersToKeyPress) {
    type("a");
    click(Qt::Key_Return, Qt::ControlModifier, "\n");
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("a")) << "Ctrl+Enter without multi-line mode does nothing";
    EXPECT_TRUE(sent.isEmpty());
    sender->setMultiLineMode(true);
    click(Qt::Key_Return, Qt::ControlModifier, "\n");
    type("b");
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("a\nb"));

    // The host sees every character first and may change or cancel it.
    QObject::connect(sender.get(), &IRCSender::KeyPress, [](int& ascii) {
        if (ascii == 'q')
            ascii = 0;
        else if (ascii == 'z')
            ascii = 'Z';
    });
    type("qz");
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("a\nbZ"));

    // A locked box takes no typing, neither line breaks nor characters the host changed; Enter
    // still sends.
    sender->setLocked(true);
    sender->setAllowEnter(true);
    click(Qt::Key_Return, Qt::NoModifier, "\r");
    click(Qt::Key_Return, Qt::ControlModifier, "\n");
    // The handler above is still connected, so x comes back unchanged and z comes back as Z. Both
    // ways of inserting must respect the lock.
    type("zx");
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("a\nbZ"));
    // While Enter is allowed as a line break it does not send, even in a locked box. Only after
    // this does it submit, which is why exactly one message is expected.
    sender->setAllowEnter(false);
    click(Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().type, 1);
}

TEST_F(SenderTest, RecordKeyFollowsRDownAndItsReleaseWithTheModifierHeld) {
    QList<bool> record;
    QObject::connect(sender.get(), &IRCSender::RecordKey, [&](bool& stop) { record << stop; });
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_R, Qt::ControlModifier);
    press(Qt::Key_R, Qt::ControlModifier); // the key repeats
    release(Qt::Key_R, Qt::ControlModifier);
    release(Qt::Key_Control);
    // The press and its repeat each report false, the release of R reports true, and letting go of
    // Ctrl adds nothing.
    EXPECT_EQ(record, (QList<bool>{false, false, true}));
    EXPECT_EQ(sender->Length(), 0);
}

TEST_F(SenderTest, CtrlAOnAnEmptyBoxSelectsABlankThatGoesAwayWithoutAChange) {
    int changes = 0;
    QObject::connect(sender.get(), &IRCSender::Change, [&] { ++changes; });
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sender->TextPlain(), QStringLiteral(" "));
    EXPECT_TRUE(sender->Box()->textCursor().hasSelection());
    release(Qt::Key_A, Qt::ControlModifier);
    release(Qt::Key_Control);
    EXPECT_EQ(sender->Length(), 0);
    // Neither putting the blank in nor taking it out may raise Change, or the host would see an
    // edit the user never made.
    EXPECT_EQ(changes, 0);

    // Ctrl let go before A: the blank goes too.
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_A, Qt::ControlModifier);
    release(Qt::Key_Control);
    release(Qt::Key_A);
    EXPECT_EQ(sender->Length(), 0);
    EXPECT_EQ(changes, 0);

    // On a box with text Ctrl+A selects it all.
    type("abc");
    chord(Qt::Key_Control, Qt::Key_A);
    EXPECT_EQ(sender->Box()->textCursor().selectedText(), QStringLiteral("abc"));
}

TEST_F(SenderTest, TheLimitStopsTypingOneCharacterPastTheLongestLine) {
    // Set after the sender was built, so the limit has to be read while typing, not once at
    // construction.
    zz::State().MaxLineLength = 20;
    type(QString(20, QLatin1Char('x')));
    EXPECT_EQ(sender->MaxLength(), IRCSender::DefaultLimit);
    // The 21st character is still accepted, and taking it pulls MaxLength down from the default to
    // 20. The next one is refused with a beep.
    type("y");
    EXPECT_EQ(sender->Length(), 21);
    EXPECT_EQ(sender->MaxLength(), 20);
    type("z");
    EXPECT_EQ(sender->Length(), 21);
    EXPECT_EQ(beeps, 1);
    // Deleting brings the line back to 20, so one more character fits again and the length returns
    // to 21.
    click(Qt::Key_Backspace, Qt::NoModifier, "\b");
    type("w");
    EXPECT_EQ(sender->Length(), 21);

    // Pasting obeys the limit as well.
    QApplication::clipboard()->setText("pasted text");
    sender->Box()->paste();
    EXPECT_EQ(sender->Length(), 21);
    zz::State().MaxLineLength = 5000;
    IRCSender roomy;
    // 4995 characters leave room for five more before 5000, so of "pasted text" only "paste" gets
    // in.
    roomy.TextToInsert(QString(4995, QLatin1Char('r')));
    roomy.Box()->paste();
    EXPECT_EQ(roomy.TextPlain(), QString(4995, QLatin1Char('r')) + QStringLiteral("paste")) << "cut to the room left";

    // With a line break the text may grow to the box's own limit; a single line past the
    // longest one cannot take a line break any more.
    zz::State().MaxLineLength = 20;
    IRCSender multi;
    multi.setAllowEnter(true);
    multi.TextToInsert("a");
    // Built by hand, because press() sends to the fixture's sender and not to this one.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(multi.Box(), &enter);
    multi.TextToInsert(QString(60, QLatin1Char('b')));
    EXPECT_EQ(multi.MaxLength(), IRCSender::DefaultLimit);
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(multi.Box(), &c);
    // One a, one line break, sixty b and the c make 63. The second line is far longer than 20, yet
    // typing goes on because the text has a break.
    EXPECT_EQ(multi.Length(), 63);
}

TEST_F(SenderTest, StylesOfTheSelectionAndTheirReport) {
    sender->setBold(true);
    sender->setColor(4);
    sender->TextToInsert("bold");
    sender->setBold(false);
    sender->setColor(12);
    sender->setSelHColor(zz::ColorFromIndex(8));
    // The box now holds "boldplain": positions 0 to 4 are bold in colour 4, and 4 to 9 are plain
    // in 12 on 8. The selections below are chosen against these borders.
    sender->TextToInsert("plain");

    struct Report {
        bool b, i, u;
        int fg, bg;
    };
    QList<Report> reports;
    QObject::connect(sender.get(), &IRCSender::SelectChange, [&](bool& b, bool& i, bool& u, int& fg, int& bg) {
        reports << Report{b, i, u, fg, bg};
    });
    QTextCursor c = sender->Box()->textCursor();
    c.setPosition(0);
    c.setPosition(9, QTextCursor::KeepAnchor);
    sender->Box()->setTextCursor(c);
    // A selection across both runs has no single answer for bold, so the getter throws, while
    // italic is off throughout and can be read. The signal does not throw and reports false
    // instead.
    EXPECT_THROW(sender->Bold(), std::runtime_error);
    EXPECT_FALSE(sender->Italic());
    EXPECT_EQ(sender->Color(), 1) << "a mixed colour reads 1";
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_FALSE(reports.last().b) << "a mixed style is reported as false";
    EXPECT_EQ(reports.last().fg, 1);

    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    sender->Box()->setTextCursor(c);
    EXPECT_TRUE(sender->Bold());
    EXPECT_EQ(sender->Color(), 4);
    EXPECT_TRUE(reports.last().b);
    EXPECT_EQ(reports.last().fg, 4);
    // This run was inserted before a back colour was set, and that is reported as 0.
    EXPECT_EQ(reports.last().bg, 0);

    // Positions 5 to 8 lie wholly inside the second run, so both of its colours are reported
    // unmixed.
    c.setPosition(5);
    c.setPosition(8, QTextCursor::KeepAnchor);
    sender->Box()->setTextCursor(c);
    EXPECT_EQ(reports.last().fg, 12);
    EXPECT_EQ(reports.last().bg, 8);
    EXPECT_EQ(sender->SelHColor(), zz::ColorFromIndex(8));
    // The selection's style changes as it is set.
    sender->setUnderline(true);
    EXPECT_TRUE(sender->Underline());
}

TEST_F(SenderTest, TextRtfReplacesTheContentAndIsRemembered) {
    IRCSender source;
    source.setBold(true);
    source.setColor(4);
    source.TextToInsert("formatted");
    const QString rtfText = source.TextRTF();

    sender->setTextRTF(rtfText);
    EXPECT_EQ(sender->TextPlain(), QStringLiteral("formatted"));
    EXPECT_EQ(sender->Box()->textCursor().position(), 9);
    // Remembered although this test never calls setBuffer(true); the position again ends one past
    // the newest entry.
    EXPECT_EQ(sender->BufferCount(), 1);
    EXPECT_EQ(sender->RecallPosition(), 2);
    // The round trip is compared three ways: as coded text, as formatted runs and as the RTF
    // string itself.
    EXPECT_EQ(sender->Text(), source.Text());
    EXPECT_EQ(zztest::runsOf(*sender->Box()->document()), zztest::runsOf(*source.Box()->document()));
    EXPECT_EQ(sender->TextRTF(), rtfText);
}

TEST_F(SenderTest, SizeModesAndClearKeepTheSizeForWhatIsTypedNext) {
    type("abc");
    sender->LargeFont();
    EXPECT_EQ(sender->SizeMode(), 3);
    for (const zztest::TextRun& r : zztest::runsOf(*sender->Box()->document()))
        EXPECT_EQ(r.size, 11.5);
    // Emptying the box removes the text that carried the size, so the "d" typed next shows whether
    // the size was kept apart from it.
    sender->Clear();
    EXPECT_EQ(sender->Length(), 0);
    type("d");
    EXPECT_EQ(zztest::runsOf(*sender->Box()->document()).first().size, 11.5);

    // A paste takes the box's size again shortly after.
    sender->SmallFont();
    // The clipboard takes ownership of the data in setMimeData, so it is not deleted here. The 20
    // point HTML differs from the box's small size, so the later correction can be seen.
    auto* data = new QMimeData;
    data->setHtml("<span style=\"font-size:20pt\">big</span>");
    data->setText("big");
    QApplication::clipboard()->setMimeData(data);
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier); // the box pastes and the size timer starts
    release(Qt::Key_V, Qt::ControlModifier);
    release(Qt::Key_Control);
    EXPECT_TRUE(sender->TextPlain().endsWith(QLatin1String("big")));
    // The pasted text is there at once, but its size is corrected by a timer, so the runs are
    // polled until they all have size 8. That includes the "d" typed earlier in the large font.
    EXPECT_TRUE(zztest::waitFor(
        [&] {
            for (const zztest::TextRun& r : zztest::runsOf(*sender->Box()->document()))
                if (r.size != 8) return false;
            return true;
        },
        2000));
}

// A typed text becomes the lines that go out: a lone carriage return inside a line breaks it, since
// the server could never take it and the line would show as sent.
TEST(TypedText, LinesAndTheRestAfterTheFirstWord) {
    // CR LF counts as one break and a lone CR or LF as another. Empty lines are dropped, so a
    // trailing break adds nothing and a text of breaks alone gives no lines.
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"one", {"one"}},
        {"one\r\ntwo\n", {"one", "two"}},
        {"one\rtwo", {"one", "two"}},
        {"\n\r\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zz::TypedLines(c.text), c.lines) << c.text.toStdString();
    // Leading blanks, the first word and the blanks after it are dropped, which leaves "bob hi". A
    // single word leaves an empty result. Byte arrays and strings are both accepted.
    EXPECT_EQ(zz::RestAfterFirstWord(QByteArray("  /msg  bob hi")), QByteArray("bob hi"));
    EXPECT_EQ(zz::RestAfterFirstWord(QStringLiteral("word")), QString());
}
