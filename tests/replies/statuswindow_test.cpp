// The status window: typed raw commands and slash commands, operator broadcasts, the separator
// rule, the refusal of raw JOIN and CREATE, its keys, splitter and toolbar, and the settings it
// keeps.
#include "tests/replies/replyfixture.h"
#include "tests/support/fakemedia.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace zztest;
using zz::State;

namespace {

// Feeds the status window text through Submit, keys through KeyPress and splitter moves through
// DragSplitter, then compares what the scripted server received, the window's own lines, its
// layout in twips and the stored settings. Tests that look at traffic call signOn first and use
// typed, which returns only after the settling exchange; tests of the window alone start the
// program without signing on. State() and AppSettings are shared between the program and the
// tests, so a test can set a condition there directly instead of having the server bring it about.
const QString notConnected = QStringLiteral("\x02\x03") + QStringLiteral("4You are not connected");

// The lines the program sent for one typed input, up to the settling answer.
QList<QByteArray> sentFor(ReplyTest& t, FakeIrcServer& server, const std::function<void()>& type,
                          const std::function<void()>& settle) {
    // The server's list holds the whole session, so the count taken before typing marks where this
    // input's lines begin. The answers to the settling PINGs are left out below, as the test
    // itself caused them.
    const qsizetype before = server.received(0).size();
    type();
    settle();
    QList<QByteArray> out;
    for (const QByteArray& line : server.received(0).mid(before))
        if (!line.startsWith("PONG :settle")) out << line;
    (void)t;
    return out;
}

class StatusWindowTest : public ReplyTest {
protected:
    // Needs signOn first, since settling waits for an answer from the connected client.
    QList<QByteArray> typed(const QString& text) {
        // Twice: what the server answers to the typed line is handled too.
        return sentFor(
            *this, server, [&] { StatusForm()->Submit(text); },
            [&] {
                settle();
                settle();
            });
    }
};

TEST_F(StatusWindowTest, TypedCommandsAndBroadcasts) {
    signOn();
    struct Case {
        const char* what;
        QString text;
        QList<QByteArray> sent;
    };
    // The cases share one session and their order matters. "hello ops" is the first broadcast and
    // sends MODE +w ahead of it; "again" and the two rows find the mode set and send WALLOPS
    // alone. "/two\r\n\r\nrows" splits into "/two", an empty row and "rows": the empty one is
    // skipped, and with several rows the slash is plain text and not a command.
    const QList<Case> cases = {
        {"a raw command goes without its slash", "/whois bob", {"whois bob"}},
        {"formatting before the slash moves behind the colon", "\x02/msg ann :hi", {"PRIVMSG ann :\x02hi"}},
        {"/QUOTE sends any other line as typed", "/quote PING :x", {"PING :x"}},
        {"a CTCP request", "/ctcp bob version", {"PRIVMSG bob :\x01VERSION\x01"}},
        {"a lone slash does nothing", "/", {}},
        {"plain text is broadcast, +w first", "hello ops", {"MODE jane +w", "WALLOPS :hello ops"}},
        {"then only the broadcast", "again", {"WALLOPS :again"}},
        {"two rows are two lines even after a slash; an empty row is skipped",
         "/two\r\n\r\nrows",
         {"WALLOPS :/two", "WALLOPS :rows"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(typed(c.text), c.sent);
    }
    EXPECT_TRUE(State().OwnUserModes.w);
    // /JOIN is checked and sent (the channel window that opens asks for more).
    EXPECT_EQ(typed(QStringLiteral("/join #room")).value(0), QByteArray("join #room"));

    // A typed command's replies are shown as text, not in the information windows.
    typed(QStringLiteral("/whois bob"));
    EXPECT_FALSE(State().ShowReplies);
}

TEST_F(StatusWindowTest, LocalCommandsSendNothing) {
    signOn();
    // Created after sign-on, so the list holds only what the typed commands cause.
    RecordingMedia media;
    EXPECT_TRUE(typed(QStringLiteral("/Stop")).isEmpty());
    EXPECT_EQ(media.commands(), QStringList{QStringLiteral("close all")}) << "/STOP silences every sound";
    // /CREATE goes out like /JOIN, through the rating check, as the line typed without its slash.
    EXPECT_EQ(typed(QStringLiteral("/create #new")).value(0), QByteArray("create #new"));

    // The say button sends what the input line holds, as Enter does.
    frmStatus* status = StatusForm();
    status->IRCSender->TextToInsert(QStringLiteral("/whois ann"));
    // Clicking a disabled button does nothing in Qt, so without this check a failure would only
    // show up as an empty list of sent lines.
    ASSERT_TRUE(status->cmdSay->isEnabled());
    const QList<QByteArray> sent = sentFor(
        *this, server, [&] { status->cmdSay->click(); },
        [&] {
            settle();
            settle();
        });
    EXPECT_EQ(sent, QList<QByteArray>{"whois ann"});
}

TEST_F(StatusWindowTest, RawJoinAndCreateAreRefused) {
    signOn();
    // The two texts differ in case as well, so the check on the command word must ignore case.
    for (const QString& text : {QStringLiteral("/quote JOIN #room"), QStringLiteral("/quote create #new")}) {
        SCOPED_TRACE(text.toStdString());
        // Boxes pile up over the rows; cleared here, the count of 1 below belongs to this text
        // alone.
        answerer.clear();
        EXPECT_TRUE(typed(text).isEmpty());
        ASSERT_EQ(answerer.boxes().size(), 1);
        EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Please use the /JOIN or /CREATE commands instead."));
    }
}

TEST_F(StatusWindowTest, SeparatorBeforeEachCommandAndClear) {
    signOn();
    frmStatus* status = StatusForm();
    // Makes sure the last line is not already a "-", so /CLEAR has to add one.
    status->Text(QStringLiteral("a line"));
    status->Submit(QStringLiteral("/CLEAR"));
    EXPECT_TRUE(status->IRCHistory->TextPlain().isEmpty()) << "the transcript is emptied after the -";
    // The window's list of lines is kept apart from the transcript: clearing empties the
    // transcript, while the list still ends in the separator. That is how the next command knows
    // not to add another.
    EXPECT_EQ(status->lines().last(), QStringLiteral("-"));
    const qsizetype count = status->lines().size();
    status->Submit(QStringLiteral("/clear"));
    EXPECT_EQ(status->lines().size(), count) << "a second command in a row adds no second -";

    // With time stamps on the last line carries one; it still counts as the separator.
    zz::AppSettings.TimeStamp = true;
    status->Text(QStringLiteral("stamped"));
    status->AddSeparator();
    EXPECT_TRUE(status->LastMessage().endsWith(QLatin1String("-")));
    // The stamp makes the line longer than a bare "-", so a test for equality would miss it and
    // add a second separator.
    EXPECT_NE(status->LastMessage(), QStringLiteral("-"));
    const qsizetype stamped = status->lines().size();
    status->AddSeparator();
    EXPECT_EQ(status->lines().size(), stamped);
    // AppSettings belongs to the whole process, so the stamp is switched off again and not left on
    // for a later test.
    zz::AppSettings.TimeStamp = false;
}

TEST_F(StatusWindowTest, NothingGoesOutWhileNotConnected) {
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")}});
    ASSERT_TRUE(start());
    frmStatus* status = StatusForm();
    for (const QString& text : {QStringLiteral("hello"), QStringLiteral("/whois bob")}) {
        status->Submit(text);
        // Plain text and a slash command both end in the same message, so neither is dropped
        // silently.
        EXPECT_EQ(status->lines().last(), notConnected);
    }
    // With the prompt flag but no connection, typed text goes nowhere either.
    State().ServerPromptActive = true;
    status->Submit(QStringLiteral("4711"));
    EXPECT_EQ(status->lines().last(), notConnected);
}

TEST_F(StatusWindowTest, PromptAnswerAfterSignOn) {
    signOn();
    // Set by hand in place of a prompt from the server. While it is set, plain text goes out as an
    // AB line and not as a broadcast; it is set once here and still holds for the second input.
    State().ServerPromptActive = true;
    EXPECT_EQ(typed(QStringLiteral("my answer")), QList<QByteArray>{"AB my answer"});
    // Typed on two rows, it goes as one line without the break.
    EXPECT_EQ(typed(QStringLiteral("my\r\nanswer\r\n")), QList<QByteArray>{"AB myanswer"});
}

TEST_F(StatusWindowTest, TextThatCannotBeSentIsToldInRed) {
    signOn();
    frmStatus* status = StatusForm();
    // The literal is cut after the colour code because a hex escape takes in the hex digits that
    // follow it, so a 4 written in the same literal would become part of the escape.
    const QString told = QStringLiteral("\x02\x03") +
                         QStringLiteral("4This text was not sent: it holds a character that cannot go to the server");
    // The null character is tried on three ways out: a message with text after a colon, a raw
    // command and a broadcast.
    for (const QString& text : {QStringLiteral("/msg ann :a") + QChar(0) + QStringLiteral("b"),
                                QStringLiteral("/whois a") + QChar(0), QStringLiteral("hi") + QChar(0)}) {
        SCOPED_TRACE(text.toStdString());
        // The window keeps the notices of earlier rows, so the check below is for exactly one
        // more.
        const qsizetype before = status->lines().count(told);
        const QList<QByteArray> sent = typed(text);
        // The list need not be empty, since a harmless line may go out as well; what must not
        // appear is a line with the null character in it.
        for (const QByteArray& line : sent) EXPECT_FALSE(line.contains('\0'));
        EXPECT_EQ(status->lines().count(told), before + 1);
    }
}

TEST_F(StatusWindowTest, KeysStyleTheInputAndToggleTheToolbar) {
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")}});
    ASSERT_TRUE(start());
    frmStatus* status = StatusForm();
    status->resize(500, 400);
    status->show();
    // Lets the pending show and resize events run, so the positions read below are those of the
    // final layout.
    QCoreApplication::processEvents();
    const int gapBefore = status->XGap;
    const int barBefore = status->place(frmStatus::CtlSplitter).Top;
    int key = 11; // Ctrl+K
    status->KeyPress(key);
    // KeyPress takes the code by reference and sets it to 0 once it has used the key; a key it
    // does not handle keeps its value, as the letter "a" shows below.
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(status->ToolbarShown());
    EXPECT_FALSE(status->FormatToolbar->isHidden());
    // The toolbar takes its room from the transcript: the splitter moves up by exactly the
    // toolbar's height.
    EXPECT_EQ(status->place(frmStatus::CtlSplitter).Top, barBefore - status->place(frmStatus::CtlToolbar).Height);
    key = 6; // Ctrl+F
    status->KeyPress(key);
    EXPECT_FALSE(status->ToolbarShown());
    // Hiding the toolbar gives the room back exactly, so switching it on and off does not make the
    // splitter creep.
    EXPECT_EQ(status->XGap, gapBefore);
    EXPECT_EQ(status->place(frmStatus::CtlSplitter).Top, barBefore);

    // Control codes are the letter's place in the alphabet: 2 is Ctrl+B, 21 is Ctrl+U and 9 is
    // Ctrl+I, for bold, underline and italic.
    for (int code : {2, 21, 9}) {
        key = code;
        status->KeyPress(key);
        EXPECT_EQ(key, 0);
    }
    EXPECT_TRUE(status->IRCSender->Bold());
    EXPECT_TRUE(status->IRCSender->Underline());
    EXPECT_TRUE(status->IRCSender->Italic());
    // A colour other than the default, so that the return to 1 after Ctrl+O can be seen.
    status->IRCSender->setColor(4);
    key = 15; // Ctrl+O: plain
    status->KeyPress(key);
    EXPECT_FALSE(status->IRCSender->Bold());
    EXPECT_FALSE(status->IRCSender->Italic());
    EXPECT_EQ(status->IRCSender->Color(), 1);
    key = int('a');
    status->KeyPress(key);
    EXPECT_EQ(key, int('a')) << "other keys pass";

    // The say button follows the input.
    EXPECT_FALSE(status->cmdSay->isEnabled());
    status->IRCSender->TextToInsert(QStringLiteral("x"));
    EXPECT_TRUE(status->cmdSay->isEnabled());
}

TEST_F(StatusWindowTest, SplitterKeepsTheInputAreaAndHalfThePanel) {
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")}});
    ASSERT_TRUE(start());
    frmStatus* status = StatusForm();
    status->resize(600, 600);
    status->show();
    QCoreApplication::processEvents();
    // Taken before any drag, as the upper limit checked below is worked out from the panel's size.
    const frmStatus::Twips panel = status->place(frmStatus::CtlMain);
    // Far past the bottom of a window 600 pixels high, which is 9000 twips at 96 dpi, so the limit
    // decides where the bar stops.
    status->DragSplitter(10000);
    EXPECT_NEAR(status->XGap, 585, 20) << "the input area keeps 585 twips";
    status->DragSplitter(0);
    // The other limit: the bar cannot go above the middle of the panel, less the panel's own
    // offset. The tolerance of 30 twips is two pixels at 96 dpi.
    EXPECT_NEAR(status->place(frmStatus::CtlSplitter).Top, panel.Height / 2 - panel.Top, 30)
        << "the transcript keeps about half";
    status->DragSplitter(350);
    const frmStatus::Twips bar = status->place(frmStatus::CtlSplitter);
    // Wherever the bar ends up, the areas must meet without gap or overlap: the transcript ends
    // where the bar begins, and the input frame begins where the bar ends.
    EXPECT_EQ(status->place(frmStatus::CtlHistory).Height, bar.Top);
    EXPECT_EQ(status->place(frmStatus::CtlChatFrame).Top, bar.Top + bar.Height);
}

TEST_F(StatusWindowTest, SettingsKeptAtCloseAndRestored) {
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")},
                   {QStringLiteral("Settings/StatusWidth"), QStringLiteral("1000")},
                   {QStringLiteral("Settings/StatusHeight"), QStringLiteral("6000")}});
    ASSERT_TRUE(start());
    frmStatus* status = StatusForm();
    // The panel is narrower than the window by 105 twips on each side, so a panel of 2290 plus 210
    // makes the 2500.
    EXPECT_NEAR(status->place(frmStatus::CtlMain).Width + 2 * 105, 2500, 20)
        << "a stored width of 1000 opens 2500 wide";
    status->IRCSender->setColor(4);
    // The sender holds the highlight as a colour value, while the setting stores its index; hence
    // the conversion here and the plain "0" expected below.
    status->IRCSender->setSelHColor(zz::ColorFromIndex(0));
    status->IRCSender->setBold(true);
    int key = 11;
    status->KeyPress(key);
    status->show();
    status->close();
    EXPECT_TRUE(status->isHidden());
    // Compares the pointer, so a window that was destroyed and built again would not pass for one
    // that was hidden.
    EXPECT_EQ(StatusForm(), status) << "closing only hides the window";
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("StatusColor"), QString()),
              QStringLiteral("4"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("StatusHighlight"), QString()),
              QStringLiteral("0"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("StatusBold"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("StatusToolbar"), QString()),
              QStringLiteral("1"));
    // The gap is stored as it stands with the toolbar open, since the toolbar was switched on
    // before closing.
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("StatusPannel"), QString()),
              QString::number(status->XGap));

    // Text colour equal to the highlight colour stores neither.
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("StatusColor"), QStringLiteral("9"));
    // The highlight is still index 0 from above, so text and background now match. The 9 written
    // beforehand is in use nowhere, so finding it again shows that closing did not store the
    // colour.
    status->IRCSender->setColor(0);
    status->close();
    EXPECT_EQ(zz::ReadSetting(QStringLiteral("Settings"), QStringLiteral("StatusColor"), QString()),
              QStringLiteral("9"));

    // A new run restores red text on white, bold, with the toolbar.
    zz::WriteSetting(QStringLiteral("Settings"), QStringLiteral("StatusColor"), QStringLiteral("4"));
    // The old window is gone (the new one may well take its freed address).
    QPointer<frmStatus> old(status);
    UnloadStatusForm();
    // No event loop runs here, so the pending deletion is carried out by hand before a new window
    // is asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // Builds a new window, which must take its style from the stored settings and not from the old
    // object.
    frmStatus* again = StatusForm();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->IRCSender->Color(), 4);
    EXPECT_EQ(zz::IndexFromColor(again->IRCSender->SelHColor()), 0);
    EXPECT_TRUE(again->IRCSender->Bold());
    EXPECT_TRUE(again->ToolbarShown());
}

TEST_F(StatusWindowTest, LoadedHiddenByTheSettingsAndCollectingFromTheStart) {
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")},
                   {QStringLiteral("Display/FontSize"), QStringLiteral("2")}});
    ASSERT_TRUE(start());
    frmStatus* status = StatusForm();
    // Loaded and hidden are separate: the object exists and is set up although the settings keep
    // it from view.
    EXPECT_TRUE(status->isHidden());
    // The stored "2" is a step on the program's size scale, not a size; for the transcript it
    // means 11.5.
    EXPECT_EQ(status->IRCHistory->SizeMode(), 11.5) << "the settings' font size reached the window";
    EXPECT_EQ(status->IRCHistory->MyIdent(), QStringLiteral("Status"));
    // The menu command shows it.
    choose(QStringLiteral("Status"));
    // Waits because the window need not be visible yet when the menu command returns.
    ASSERT_TRUE(waitFor([&] { return !status->isHidden(); }));
}

} // namespace
