// The conversation window signed on to the scripted server: what a submit sends and shows, the
// offline memo, the typing notice, the conversation files and the window's settings, keys, status
// picture and flashing.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace zztest;

namespace {

using Lines = QList<QByteArray>;

// A file that cannot be opened gives a marker text instead of empty bytes, so a missing file and
// an empty one fail a comparison differently.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Signs the program on as jane to a server without memos and puts a second, raw client named bob
// on the same server.
class PlainConversationTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
        // A failed ASSERT inside signOn returns from signOn alone, so SetUp has to look for it
        // before it goes on to connect bob.
        if (HasFatalFailure()) return;
        // bob is on the server, so lines to bob reach bob and no 401 comes back.
        ASSERT_TRUE(bob.connectTo(server.port()));
        ASSERT_TRUE(bob.registerAs("bob"));
    }
    // A member and not a local of SetUp, so that bob stays connected for the whole test.
    RawIrcClient bob;
};

TEST_F(PlainConversationTest, ASubmitSendsEachLineInTheFormOfItsTypeAndShowsIt) {
    // bob is not on the scripted server; its 401 replies would put the undelivered line in the window.
    server.addRule(regex(QStringLiteral("^(PRIVMSG|whois) [Bb]ob ")), {});
    frmMessage* w = open(QStringLiteral("bob"));
    ASSERT_TRUE(w);
    // type is the way of sending: 1 says, 2 thinks, 3 emotes. sent holds the exact lines the
    // server must get, in order.
    struct Case {
        QString text;
        int type;
        Lines sent;
    };
    // The literals are split after \x01 and \x03 because a hex escape takes in every hex digit
    // that follows: the A of ACTION or the 4 of a colour would become part of the character.
    const QList<Case> cases = {
        {QStringLiteral("hi"), 1, {"PRIVMSG bob :hi"}},
        {QStringLiteral("one\r\ntwo"), 2, {"PRIVMSG bob :\x01" "ACTION .oO(one)\x01", "PRIVMSG bob :\x01" "ACTION .oO(two)\x01"}},
        {QStringLiteral("waves\r\nagain"), 3, {"PRIVMSG bob :\x01" "ACTION waves\x01", "PRIVMSG bob :\x01" "ACTION again\x01"}},
        {QStringLiteral("/me waves"), 1, {"PRIVMSG bob :\x01" "ACTION waves\x01"}},
        // Typed once, encoded once.
        {QStringLiteral("/me caf\u00e9"), 1, {"PRIVMSG bob :\x01" "ACTION caf\xc3\xa9\x01"}},
        {QStringLiteral("/msg Bob :hi"), 1, {"PRIVMSG Bob :hi"}},
        {QStringLiteral("/whois Bob"), 1, {"whois Bob"}},
        // A colour typed ahead of a command reaches the text, not the command word.
        {QStringLiteral("\x03" "4/msg Bob :hi"), 1, {"PRIVMSG Bob :\x03" "4hi"}},
        {QStringLiteral("caf\u00e9"), 1, {"PRIVMSG bob :caf\xc3\xa9"}},
        // A carriage return alone breaks the line as well, never reaching the server inside one.
        {QStringLiteral("one\rtwo"), 1, {"PRIVMSG bob :one", "PRIVMSG bob :two"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed(w, c.text, c.type), c.sent) << c.text.toStdString();

    // The own lines are shown with the says form, the emote with the name in front.
    typed(w, QStringLiteral("hello"), 1);
    // Just the end is compared, which leaves open what stands in front of the name. \x02 is bold,
    // \x03 with a number sets the colour and \x0F resets both.
    EXPECT_TRUE(w->history()->LastMessage().endsWith(QStringLiteral("\x02\x03" "12jane \x0F\x03" "1says \"hello\x0F\"")))
        << w->history()->LastMessage().toStdString();
    EXPECT_EQ(w->LastMessage, QByteArray("hello"));
    // Two seconds are allowed between the submit and this reading of the clock.
    EXPECT_NEAR(w->TimeLastMessage, zz::UnixTimeNow(), 2);
    typed(w, QStringLiteral("grins"), 3);
    EXPECT_TRUE(w->history()->LastMessage().endsWith(QStringLiteral("\x02\x03" "12jane \x0F\x03" "1grins")));
    // Line breaks alone send nothing and show nothing, but count as the last message.
    const QString before = w->history()->TextPlain();
    EXPECT_EQ(typed(w, QStringLiteral("\r\n\r\n"), 1), Lines{});
    EXPECT_EQ(w->history()->TextPlain(), before);
    EXPECT_EQ(w->LastMessage, QByteArray("\r\n\r\n"));
    // A command never becomes the last message.
    typed(w, QStringLiteral("/whois bob"), 1);
    EXPECT_EQ(w->LastMessage, QByteArray("\r\n\r\n"));
}

TEST_F(PlainConversationTest, KeysTypedIntoTheInputBoxSendAndAltTThinks) {
    frmMessage* w = open(QStringLiteral("bob"));
    // The keys must go to the text edit inside the sender, since that is the widget that receives
    // real key events.
    QWidget* box = w->sender()->findChild<QTextEdit*>();
    ASSERT_TRUE(box);
    box->setFocus();
    EXPECT_EQ(sentBy([&] {
                  QTest::keyClicks(box, QStringLiteral("hi"));
                  QTest::keyClick(box, Qt::Key_Return);
              }),
              Lines{"PRIVMSG bob :hi"});
    // The input is emptied by the send; otherwise the next text would go out as hihmm.
    EXPECT_TRUE(w->sender()->TextPlain().isEmpty());
    EXPECT_EQ(sentBy([&] {
                  QTest::keyClicks(box, QStringLiteral("hmm"));
                  // Alt+T gives the same line as a submit of type 2.
                  QTest::keyClick(box, Qt::Key_T, Qt::AltModifier);
              }),
              Lines{"PRIVMSG bob :\x01" "ACTION .oO(hmm)\x01"});
    EXPECT_FALSE(w->cmdSay->isEnabled()) << "an empty input disables the send buttons";
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_TRUE(w->cmdSay->isEnabled());
}

TEST_F(PlainConversationTest, OfflineContactsOnAServerWithoutMemosGetPrivateText) {
    // The third argument is the contact's status, 0 being offline. Where the server takes memos
    // the same submit becomes one MEMO, as the last test here shows.
    frmMessage* w = open(QStringLiteral("bob"), true, 0);
    EXPECT_EQ(typed(w, QStringLiteral("are you there?")), Lines{"PRIVMSG bob :are you there?"});
    // A name with a slash and a dot goes out unchanged as the target.
    frmMessage* d = open(QStringLiteral("carol/example.org"), true, 0);
    EXPECT_EQ(typed(d, QStringLiteral("hi")), Lines{"PRIVMSG carol/example.org :hi"});
}

TEST_F(PlainConversationTest, AnAwayContactIsProbedOnceHoweverManyLinesGo) {
    frmMessage* w = open(QStringLiteral("bob"), true, 2);
    typed(w, QStringLiteral("one\r\ntwo"));
    typed(w, QStringLiteral("three"));
    EXPECT_EQ(w->TheContact->Status(), 2);
    // Three lines in two submits leave one entry, kept under ID and the name, and sending does not
    // alter the away status.
    EXPECT_EQ(zz::State().AwayProbeList.Count(), 1);
    EXPECT_TRUE(zz::State().AwayProbeList.Contains("IDbob"));
}

TEST_F(PlainConversationTest, LinesAreShownInTheFormTheSettingAndTheRequestChoose) {
    frmMessage* w = open(QStringLiteral("bob"));
    // format is the value of MessageFormat: 1 puts the name in angle brackets, 0 writes says with
    // a colon, and -1 writes says with quotes.
    struct Case {
        int format;
        QString message;
        QString shown;
    };
    // In the row with two\\nlines the message holds a backslash and an n, two characters, which
    // come out as a real line break. A memo joins its lines in that same form.
    const QList<Case> cases = {
        {1, QStringLiteral("hi"), QStringLiteral("\x02\x03" "12<bob>\x0F hi")},
        {0, QStringLiteral("hi"), QStringLiteral("\x02\x03" "12bob \x0F\x03" "1says: hi")},
        {-1, QStringLiteral("hi"), QStringLiteral("\x02\x03" "12bob \x0F\x03" "1says \"hi\x0F\"")},
        {-1, QStringLiteral("\x01" "ACTION waves at you\x01"), QStringLiteral("\x02\x03" "12bob \x0F\x03" "1waves at you")},
        // Without its closing delimiter the last character goes.
        {-1, QStringLiteral("\x01" "ACTION waves"), QStringLiteral("\x02\x03" "12bob \x0F\x03" "1wave")},
        {-1, QStringLiteral("\x01SOUND ding\x01"), QStringLiteral("\x02\x16\x03" "12bob \x0F\x03" "1ding")},
        {1, QStringLiteral("two\\nlines"), QStringLiteral("\x02\x03" "12<bob>\x0F two\r\nlines")},
        // Text arrives as bytes in the code page.
        {1, QStringLiteral("caf\u00e9"), QStringLiteral("\x02\x03" "12<bob>\x0F caf\u00e9")},
    };
    for (const Case& c : cases) {
        // The setting is changed between calls on one window, so it has to be read for each line
        // and not kept from when the window opened.
        zz::AppSettings.MessageFormat = c.format;
        w->TextToDisplay(QStringLiteral("bob"), c.message, true, false, false);
        EXPECT_EQ(w->history()->LastMessage(), c.shown) << c.message.toStdString();
    }
    // An operator's name is purple.
    w->TheContact->IsOper = true;
    // The format is still 1 from the last case, hence the angle brackets; just the colour differs,
    // 6 in place of 12.
    w->TextToDisplay(QStringLiteral("bob"), QStringLiteral("hi"), true, false, false);
    EXPECT_EQ(w->history()->LastMessage(), QStringLiteral("\x02\x03" "6<bob>\x0F hi"));
    w->TheContact->IsOper = false;

    // The typing notice shows nothing and does not flash; a line flashes unless told not to.
    const QString before = w->history()->LastMessage();
    // Cleared first, so that a value left by the lines above cannot decide the checks below.
    w->FlashPending = false;
    // The notice is an ordinary ACTION whose text is exactly typing. with the full stop, the same
    // line this program sends to others.
    w->TextToDisplay(QStringLiteral("bob"), QStringLiteral("\x01" "ACTION typing.\x01"), false, false, false);
    EXPECT_EQ(w->history()->LastMessage(), before);
    EXPECT_TRUE(w->TypingShown);
    EXPECT_FALSE(w->FlashPending);
    w->TextToDisplay(QStringLiteral("bob"), QString(), false, false, false);
    EXPECT_TRUE(w->TypingShown) << "an empty line changes nothing";
    w->TextToDisplay(QStringLiteral("bob"), QStringLiteral("done"), false, false, false);
    // The next real line ends the typing state, as the contact has now sent what was being typed.
    EXPECT_FALSE(w->TypingShown);
    EXPECT_TRUE(w->FlashPending);
}

TEST_F(PlainConversationTest, TheTypingNoticeGoesOnceAfterItsDelay) {
    zz::AppSettings.Typing = true;
    frmMessage* w = open(QStringLiteral("bob"));
    // The notice goes just to contacts that are online, so without this the waits below would fail
    // for an unrelated reason.
    ASSERT_TRUE(main->BuddyList->IsUserOnline(QStringLiteral("bob")));
    // Stands in for a key press: the text is put in directly and the signal then tells the window
    // that something was typed. The signal takes its code by reference, so it needs a variable.
    auto key = [&](const QString& text) {
        w->sender()->TextToInsert(text);
        int k = 'x';
        emit w->sender()->KeyPress(k);
    };
    // Counts over the whole connection, so the expected numbers add up through the test: 1 after
    // the first text, 2 after the third letter.
    auto notices = [&] {
        return server.received(0).count(QByteArray("PRIVMSG bob :\x01" "ACTION typing.\x01"));
    };
    // The typing timer's ticks pass (it sends from them), then a mark behind what they sent reaches the server.
    int marks = 0;
    // Makes it possible to check that nothing was sent. Lines on one connection arrive in order,
    // so once the mark is there, a notice from the ticks before it would be there too. The number
    // keeps an earlier mark from matching.
    auto ticksPass = [&](int ticks) {
        EXPECT_TRUE(waitForTicks(w->TimerTypingSend, ticks));
        const QByteArray mark = "PING :typing-mark-" + QByteArray::number(++marks);
        main->IRCChat()->Send(mark);
        EXPECT_TRUE(server.expectLine(0, exact(mark)));
    };
    // More than 15 characters: the notice leaves at the third tick even without more typing.
    key(QStringLiteral("a long line of typing"));
    EXPECT_TRUE(w->TimerTypingSend->isActive());
    EXPECT_GT(w->sender()->Length(), 15);
    EXPECT_TRUE(waitFor([&] { return notices() == 1; }, 4000));
    key(QStringLiteral(" more"));
    // One tick more than a long text needs, so a second notice would have left by now.
    ticksPass(4);
    EXPECT_EQ(notices(), 1) << "one notice between two submits";
    // The submit opens the way for the next notice; without it the one for the short text would be
    // held back.
    typed(w, QStringLiteral("sent"));

    // Two letters that stop changing wait for a change.
    w->sender()->Clear();
    key(QStringLiteral("ab"));
    // Five ticks with two unchanged letters are more than the three that were enough for the 21
    // characters above.
    ticksPass(5);
    EXPECT_EQ(notices(), 1);
    // The text changes from ab to abc, and that change releases the notice although the length is
    // far below 15.
    key(QStringLiteral("c"));
    EXPECT_TRUE(waitFor([&] { return notices() == 2; }, 4000));

    // A contact that is offline gets none.
    typed(w, QStringLiteral("x"));
    w->TheContact->setStatus(0);
    key(QStringLiteral("a long line of typing"));
    // The same text to an online contact sent its notice at the third tick, so four silent ticks
    // are down to the status.
    ticksPass(4);
    EXPECT_EQ(notices(), 2);
}

TEST_F(PlainConversationTest, TheConversationComesBackWithTheWindow) {
    const QString history = frmMessage::HistoryFile(QStringLiteral("bob"));
    const QString input = frmMessage::InputFile(QStringLiteral("bob"));
    // The name of the file is the contact's name in hex, byte by byte: b is 62 and o is 6F. The
    // input file adds a Z, which is no hex digit, so it cannot equal the history file of another
    // contact.
    EXPECT_TRUE(history.endsWith(QStringLiteral("/logs/626F62.rtf"))) << history.toStdString();
    EXPECT_TRUE(input.endsWith(QStringLiteral("/logs/626F62Z.rtf")));
    // The slash becomes 2F, so a name cannot lead into another folder.
    EXPECT_TRUE(frmMessage::HistoryFile(QStringLiteral("a/b")).endsWith(QStringLiteral("/612F62.rtf")));
    // Must hold before the first window opens, or the check for the created folder further down
    // would prove nothing.
    ASSERT_FALSE(QDir(logDir.path() + QStringLiteral("/logs")).exists());

    // The window is deleted some time after Unload returns. The QPointer turns null at that
    // moment, which is what the wait looks for.
    QPointer<frmMessage> w = open(QStringLiteral("bob"));
    typed(w, QStringLiteral("remember this"));
    w->sender()->TextToInsert(QStringLiteral("half typed"));
    EXPECT_TRUE(w->Unload());
    EXPECT_TRUE(waitFor([&] { return !w; }));
    // The log folder is made for the first file.
    ASSERT_TRUE(QFile::exists(history));
    ASSERT_TRUE(QFile::exists(input));
    EXPECT_TRUE(fileBytes(history).startsWith("{\\rtf"));

    frmMessage* again = open(QStringLiteral("bob"));
    // The text is back in the transcript while IsEmpty() below is still true: IsEmpty tells about
    // new lines, not about visible text.
    EXPECT_TRUE(again->history()->TextPlain().contains(QStringLiteral("remember this")));
    EXPECT_EQ(again->sender()->TextPlain(), QStringLiteral("half typed"));
    // Reading the file back is no new line.
    EXPECT_TRUE(again->history()->IsEmpty());

    // Emptied transcript and input: both files go.
    again->history()->Clear();
    again->sender()->Clear();
    QPointer<frmMessage> g(again);
    again->CloseByUser();
    EXPECT_TRUE(waitFor([&] { return !g; }));
    EXPECT_FALSE(QFile::exists(history));
    EXPECT_FALSE(QFile::exists(input));
}

TEST_F(PlainConversationTest, ClearingOnCloseKeepsTheFilesOfATabSwitch) {
    zz::AppSettings.ClearMessageBoxes = true;
    const QString history = frmMessage::HistoryFile(QStringLiteral("bob"));
    frmMessage* w = open(QStringLiteral("bob"));
    typed(w, QStringLiteral("kept for the tab"));
    // Set just around Unload, which uses it to tell a tab switch from a real close. It is put back
    // so that the second Unload counts as a close.
    zz::State().MessageTabSwitching = true;
    w->Unload();
    zz::State().MessageTabSwitching = false;
    EXPECT_TRUE(QFile::exists(history));
    // The row belongs to the contact list and outlives the window, so the same pointer serves for
    // both checks: WindowTab stays set after a switch and is cleared by a close.
    IRCContact* row = main->BuddyList->Contact(QStringLiteral("bob"));
    EXPECT_TRUE(row->WindowTab);

    frmMessage* again = open(QStringLiteral("bob"));
    EXPECT_TRUE(again->history()->TextPlain().contains(QStringLiteral("kept for the tab")));
    again->Unload();
    EXPECT_FALSE(QFile::exists(history));
    EXPECT_FALSE(row->WindowTab);
}

TEST_F(PlainConversationTest, AnUnreadableHistoryOpensEmptyAndIsKeptUntilSomethingIsWritten) {
    const QString history = frmMessage::HistoryFile(QStringLiteral("bob"));
    // Opening a file for writing does not create its folder, and no window has made the log folder
    // yet.
    QDir().mkpath(QFileInfo(history).absolutePath());
    {
        // The inner block closes the file, so its bytes are on disk before the window reads it.
        QFile f(history);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a saved conversation");
    }
    QPointer<frmMessage> w = open(QStringLiteral("bob"));
    EXPECT_FALSE(w->history()->TextPlain().contains(QStringLiteral("not a saved conversation")));
    EXPECT_TRUE(w->history()->TextPlain().contains(QStringLiteral("could not be read")));
    w->CloseByUser();
    EXPECT_TRUE(waitFor([&] { return !w; }));
    // The message about the unreadable file is in the transcript but does not count as something
    // to save, so the old bytes survive the close.
    EXPECT_EQ(fileBytes(history), QByteArray("not a saved conversation"));

    w = open(QStringLiteral("bob"));
    typed(w, QStringLiteral("a new start"));
    w->CloseByUser();
    EXPECT_TRUE(waitFor([&] { return !w; }));
    // Once a line has been written, closing replaces the old content with a saved conversation.
    EXPECT_TRUE(fileBytes(history).startsWith("{\\rtf"));
}

TEST_F(PlainConversationTest, TheWindowSettingsAreReadWithTheirLimitsAndWritten) {
    // Stored before the window opens, because that is when it reads them. The width of 1000 and
    // the height of 0 both lie below the lower limit and come out as 2500 twips.
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MessageWidth"), QStringLiteral("1000"));
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MessageHeight"), QStringLiteral("0"));
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MessageToolbar"), QStringLiteral("0"));
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MessageColor"), QStringLiteral("4"));
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MessageHighlight"), QStringLiteral("8"));
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("MessageBold"), QStringLiteral("1"));
    frmMessage* w = open(QStringLiteral("bob"));
    // The window has a size in whole pixels, so converting it back to twips is not exact; 20
    // covers the rounding.
    EXPECT_NEAR(frmMessage::ToTwips(w->width()), 2500, 20);
    EXPECT_NEAR(frmMessage::ToTwips(w->height()), 2500, 20);
    EXPECT_FALSE(w->FormatBarVisible());
    EXPECT_TRUE(w->sender()->Bold());
    EXPECT_EQ(w->sender()->Color(), 4);

    // Text and highlight alike: the stored pair stays.
    w->sender()->setColor(2);
    w->sender()->setSelHColor(zz::ColorFromIndex(2));
    w->SaveFormSettings();
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MessageColor"), QString()), QStringLiteral("4"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MessageHighlight"), QString()), QStringLiteral("8"));
    // Now text 5 and highlight 2 differ, so both are written, including the 2 that was held back
    // before.
    w->sender()->setColor(5);
    w->SaveFormSettings();
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MessageColor"), QString()), QStringLiteral("5"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MessageHighlight"), QString()), QStringLiteral("2"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("MessageToolbar"), QString()), QStringLiteral("0"));
}

TEST_F(PlainConversationTest, FormattingKeysAndTheSplitterKeepTheInputArea) {
    frmMessage* w = open(QStringLiteral("bob"));
    // Given in twips, so that the panel has room for the toolbar and the splitter whatever the
    // size the window opened with.
    w->resize(frmMessage::ToPixels(6960), frmMessage::ToPixels(4920));
    ASSERT_TRUE(w->FormatBarVisible());
    const int inputHeight = w->placeOf(w->ChatFrame).height();
    // Control keys arrive as the letter's place in the alphabet, F being 6. The handler sets the
    // code to 0 when it has used the key, so the character does not reach the input.
    int k = 6; // Ctrl+F
    emit w->sender()->KeyPress(k);
    EXPECT_EQ(k, 0);
    EXPECT_FALSE(w->FormatBarVisible());
    // Hiding the toolbar gives its space to something other than the input area, whose height must
    // stay as it was.
    EXPECT_NEAR(w->placeOf(w->ChatFrame).height(), inputHeight, 2);
    k = 11; // Ctrl+K shows it again
    emit w->sender()->KeyPress(k);
    EXPECT_TRUE(w->FormatBarVisible());
    EXPECT_NEAR(w->placeOf(w->ChatFrame).height(), inputHeight, 2);
    k = 2;
    emit w->sender()->KeyPress(k);
    EXPECT_TRUE(w->sender()->Bold());
    // Ctrl+O resets the format: bold goes off and the colour returns to 1, although it was Ctrl+B
    // that had just changed something.
    k = 15;
    emit w->sender()->KeyPress(k);
    EXPECT_FALSE(w->sender()->Bold());
    EXPECT_EQ(w->sender()->Color(), 1);
    // An ordinary letter must come back unchanged, or it could not be typed.
    k = 'a';
    emit w->sender()->KeyPress(k);
    EXPECT_EQ(k, 'a');

    // Dragged above half the panel the splitter stops at half; below the lowest place it stops there.
    const QRect main = w->placeOf(w->Main);
    w->DragImageX(0);
    EXPECT_NEAR(w->placeOf(w->ImageX).top(), main.height() / 2 - main.top(), 30);
    w->DragImageX(frmMessage::ToPixels(main.top() + main.height()));
    // The lowest place leaves room below the splitter for the toolbar and a fixed strip of 585
    // twips.
    const int lowest = main.height() - 585 - w->placeOf(w->formatToolbar()).height();
    EXPECT_NEAR(w->placeOf(w->ImageX).top(), lowest, 30);
}

TEST_F(PlainConversationTest, TheStatusPictureFollowsPresenceTypingAndTheCaptionFlashes) {
    frmMessage* w = open(QStringLiteral("bob"));
    // The ticks are called directly, so each picture can be checked after an exact number of
    // steps. 9 is online, 8 away, 10 offline and 29 typing.
    w->StatusTick();
    EXPECT_EQ(w->StatusPicture(), 9);
    w->TheContact->setStatus(2);
    w->StatusTick();
    EXPECT_EQ(w->StatusPicture(), 8);
    w->TheContact->setStatus(1);
    w->TextToDisplay(QStringLiteral("bob"), QStringLiteral("\x01" "ACTION typing.\x01"), false, false, false);
    w->StatusTick();
    EXPECT_EQ(w->StatusPicture(), 29);
    // The typing picture blinks with the presence picture.
    w->StatusTick();
    // The pictures alternate with each tick: 29, 9, 29.
    EXPECT_EQ(w->StatusPicture(), 9);
    w->StatusTick();
    EXPECT_EQ(w->StatusPicture(), 29);
    // The contact going offline ends the typing picture.
    w->TheContact->setStatus(0);
    w->StatusTick();
    EXPECT_FALSE(w->TypingShown);
    EXPECT_EQ(w->StatusPicture(), 10);

    // An unread line blinks the caption every 21 ticks while the window is not active.
    zz::AppSettings.Flash = true;
    // The window's own timer would add ticks to the 21 counted by hand.
    w->Timer2->stop();
    w->TextToDisplay(QStringLiteral("bob"), QStringLiteral("hi"), false, false, false);
    ASSERT_TRUE(w->FlashPending);
    // Whether the window is active depends on the desktop the test runs on, and an active window
    // does not blink.
    if (!w->isActiveWindow()) {
        const bool before = w->CaptionFlashed();
        for (int i = 0; i < 21; ++i)
            w->FlashTick();
        EXPECT_NE(w->CaptionFlashed(), before);
    }
}

TEST_F(PlainConversationTest, ASoundRequestGoesThroughTheServerAndShowsWhetherItPlayed) {
    frmMessage* w = open(QStringLiteral("bob"));
    // Plays the part of the sound dialog: it leaves the choice in the program state and accepts.
    // The answer runs later, when the parameters of choose are gone, so it captures copies.
    auto choose = [&](const QString& file, const QString& message) {
        answerer.onModal([=](QDialog*) {
            zz::State().ChosenSoundFile = file;
            zz::State().ChosenSoundMessage = message;
            return int(QDialog::Accepted);
        });
    };
    zz::AppSettings.SoundRequests = false;
    choose(QStringLiteral("door bell.wav"), QStringLiteral("ding"));
    // A file name with a blank is put in quotes; nothere.wav below has none and goes without them.
    EXPECT_EQ(sentBy([&] { w->SoundRequest(); }), Lines{"PRIVMSG bob :\x01SOUND \"door bell.wav\" ding\x01"});
    EXPECT_EQ(w->history()->LastMessage(),
              QStringLiteral("\x02\x16\x03" "12jane \x0F\x03" "1\x16" "ding \x0F\x16\x02\x03" "3,0(door bell.wav)"));
    // Played here too when sound requests are on: a file that is not there is shown in red.
    zz::AppSettings.SoundRequests = true;
    // With no message the request ends right after the file name, without a trailing blank.
    choose(QStringLiteral("nothere.wav"), QString());
    EXPECT_EQ(sentBy([&] { w->SoundRequest(); }), Lines{"PRIVMSG bob :\x01SOUND nothere.wav\x01"});
    EXPECT_TRUE(w->history()->LastMessage().endsWith(QStringLiteral("\x03" "4,0(nothere.wav)")));
    // Cancelled: nothing.
    answerer.onModal([](QDialog*) { return int(QDialog::Rejected); });
    // The state still holds nothere.wav from the last choice, so the dialog's result has to
    // decide, not the stored name.
    EXPECT_EQ(sentBy([&] { w->SoundRequest(); }), Lines{});
}

// The same window on a server that takes memos. No bob is connected here, and the contact's status
// is set by hand.
class IrcxConversationTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(varnelIrcScript());
    }
};

TEST_F(IrcxConversationTest, AnOfflineSavedContactGetsOneMemoAndNoPrivateText) {
    // The server's kind becomes known some time after sign-on, and until then a submit would not
    // be sent as a memo.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->IRCX(); }));
    ASSERT_EQ(zz::State().ServerLevel, 2);
    frmMessage* w = open(QStringLiteral("bob"), true, 0);
    // A value to recognise later: a memo must leave LastMessage alone, unlike private text.
    w->LastMessage = "earlier";
    // Three lines become one MEMO, joined by a backslash and an n, since a real line break would
    // end the command.
    EXPECT_EQ(typed(w, QStringLiteral("one\r\ntwo\r\nthree")), Lines{"MEMO SEND bob :one\\ntwo\\nthree"});
    // The name and the joined text are kept together with the pending flag while the server's
    // answer to the memo is outstanding.
    EXPECT_EQ(zz::State().LastSentNick, QByteArray("bob"));
    EXPECT_EQ(zz::State().LastSentText, QByteArray("one\\ntwo\\nthree"));
    EXPECT_TRUE(zz::State().MemoSendPendingFlag);
    EXPECT_EQ(w->LastMessage, QByteArray("earlier"));
    // The own window still shows three separate lines, although a single one was sent.
    EXPECT_EQ(w->history()->TextPlain().count(QStringLiteral("jane says")), 3);

    // A dynamic row, or one online, gets private text.
    frmMessage* d = open(QStringLiteral("dan"), false, 0);
    EXPECT_EQ(typed(d, QStringLiteral("hi")), Lines{"PRIVMSG dan :hi"});
    // The same window and contact as for the memo: the status is looked up at each submit, so
    // going online switches it to private text.
    w->TheContact->setStatus(1);
    EXPECT_EQ(typed(w, QStringLiteral("hi")), Lines{"PRIVMSG bob :hi"});
}

} // namespace
