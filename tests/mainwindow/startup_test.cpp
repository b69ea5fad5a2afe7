// Start-up and shutdown of the main window: single instance, the settings name from the command line,
// the first-run hand-off, geometry in twips, saved contacts and pending events, the stored status.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "platform/commandline.h"
#include "platform/settingsstore.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/options/frmoptions.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include "pembrook/scrollbox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTcpServer>

using namespace zztest;

namespace {

using StartupTest = MainWindowTest;

// Each case seeds one settings file, runs a whole start and exit against it, and deletes it again,
// so a case can pass only by using the name its own command line chose.
TEST_F(StartupTest, DebugCommandLineKeepsSeparateSettings) {
    struct Case {
        const char* line;
        const char* app;
    };
    // The pairs fix three rules: the switch is read in either letter case, -OVERRIDE takes back
    // the effect of -DEBUG, and an empty command line gives the plain name.
    const Case cases[] = {{"-debug", "VarnelIRC Zuriziziz Debug"},
                          {"-DEBUG", "VarnelIRC Zuriziziz Debug"},
                          {"-DEBUG -OVERRIDE", "VarnelIRC Zuriziziz"},
                          {"", "VarnelIRC Zuriziziz"}};
    for (const Case& c : cases) {
        const QString app = QString::fromLatin1(c.app);
        SCOPED_TRACE(c.line);
        // A server is configured under the chosen name only, at a port where nothing listens.
        writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("General/Port"), QStringLiteral("1")},
                       {QStringLiteral("Settings/Status"), QStringLiteral("D")}},
                      app);
        // This has to come before start(), because the settings name is settled during the
        // start-up; set later, the window would already have opened the settings of the other
        // name.
        platform::setCommandLineForTesting(QString::fromLatin1(c.line));
        ASSERT_TRUE(start());
        EXPECT_EQ(zz::State().SettingsAppName, app);
        EXPECT_EQ(answerer.modalCount(), 0) << "a configured server: no first-run dialog";
        // The exit is what stores the geometry. ContactWidth was not among the seeded keys, so a
        // value found under it now proves that the exit wrote to this name as well.
        main->CloseRequest(3);
        EXPECT_FALSE(storedValue(QStringLiteral("Settings/ContactWidth"), app).isEmpty());
        // The order matters: the window goes first, then its file, then the shared program state.
        // Otherwise the next case would start beside a living first copy or inherit this one's
        // settings name.
        main.reset();
        QFile::remove(platform::SettingsStore::defaultFilePath(app));
        zz::ResetProgramState();
    }
    // The last two cases ran under the plain name after the debug file had been deleted, so a
    // debug file found here would mean that one of them wrote to the wrong place.
    EXPECT_FALSE(settingsFileExists(QStringLiteral("VarnelIRC Zuriziziz Debug")));
}

TEST_F(StartupTest, SecondCopyEndsAtOnceWithoutWritingSettings) {
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")}});
    ASSERT_TRUE(start());
    // Built by hand and not through start(), so that the fixture's main stays alive beside it; the
    // two windows must exist at the same time for the check to mean anything.
    auto second = std::make_unique<frmMain>();
    // A false result together with Ended() is how a refused start shows itself. No message box may
    // come up either, so the user gets no notice from the second copy.
    EXPECT_FALSE(second->Initialize());
    EXPECT_TRUE(second->Ended());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(answerer.boxes().size(), 0);
    second.reset();
    // The first copy still runs.
    EXPECT_FALSE(main->Ended());
}

TEST_F(StartupTest, FirstRunOpensOptionsAndSignsOnWithWhatWasEntered) {
    FakeIrcServer server;
    server.useScript(plainScript());
    ASSERT_TRUE(server.listen());
    bool sawOptions = false;
    // The handler runs while start() is still waiting on the dialog, so it must be installed
    // beforehand. Dialogs other than the options window keep the result they already have.
    answerer.onModal([&](QDialog* d) {
        auto* options = qobject_cast<frmOptions*>(d);
        if (!options) return int(d->result());
        sawOptions = true;
        EXPECT_TRUE(options->CancelToEnd);
        EXPECT_TRUE(zz::State().OptionsOpenFlag);
        EXPECT_FALSE(main->isVisible()) << "the window shows only after the start-up";
        options->txtServer->setText(QStringLiteral("127.0.0.1"));
        options->txtPort->setText(server.port());
        options->txtNickname->setText(QStringLiteral("newbie"));
        options->accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(start());
    EXPECT_TRUE(sawOptions);
    // The flag was true inside the handler, so false here shows that it is cleared once the dialog
    // closes, not that it was never set.
    EXPECT_FALSE(zz::State().OptionsOpenFlag);
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(server.waitForClient());
    EXPECT_TRUE(server.expectLine(0, exact("NICK newbie")));
    // The sign-on goes on through the event loop after start() has returned, so the status has to
    // be waited for. The selector is read only once the connection has reached status 3.
    EXPECT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Available"));
    // No CloseRequest has run yet, so the server name was stored by accepting the first-run dialog
    // and not by the exit.
    EXPECT_EQ(storedValue(QStringLiteral("General/ServerName")), QStringLiteral("127.0.0.1"));
}

TEST_F(StartupTest, CancelledFirstRunEndsHalfASecondLaterOffline) {
    // No handler is installed here, so the one modal dialog is left to the fixture's default
    // answer, and no server is ever entered.
    ASSERT_TRUE(start()) << "the start-up goes on; the exit timer ends the program";
    EXPECT_EQ(answerer.modalCount(), 1);
    EXPECT_EQ(main->ICList->currentText(), QStringLiteral("Offline"));
    EXPECT_EQ(main->IRCChat()->Status(), 0);
    EXPECT_TRUE(main->TimerEnd->isActive());
    EXPECT_FALSE(main->isVisible());
    // The end comes from TimerEnd, so events must be handled for it to fire. The 2000 ms are only
    // an upper limit, well above the half second, to leave room for a slow machine.
    EXPECT_TRUE(waitFor([&] { return endCalls == 1; }, 2000));
    EXPECT_TRUE(zz::State().ExitingFlag);
}

TEST_F(StartupTest, StartupSwitchEndsAFirstRunQuietly) {
    // Unlike a cancelled first run, where start() succeeds and a timer ends the program, here
    // start() itself fails and no dialog is shown. Both spellings must do the same.
    for (const char* line : {"-STARTUP", "-startup"}) {
        platform::setCommandLineForTesting(QString::fromLatin1(line));
        EXPECT_FALSE(start()) << line;
        EXPECT_TRUE(main->Ended());
        EXPECT_EQ(answerer.modalCount(), 0);
        EXPECT_EQ(answerer.boxes().size(), 0);
        main.reset();
        // Writes still held in memory are forced out first; without this, a file that was about to
        // appear would be missed by the next check.
        flushSettings();
        EXPECT_FALSE(settingsFileExists()) << "nothing is written";
    }
}

TEST_F(StartupTest, GeometryInTwipsIsClampedRestoredAndSaved) {
    SettingsList s = configured(1);
    // The width lies below the 2500 floor and so must be raised, while the height of 2500 must
    // come back as stored. The negative top puts the window above the screen.
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
      << QPair{QStringLiteral("Settings/ContactWidth"), QStringLiteral("1200")}
      << QPair{QStringLiteral("Settings/ContactHeight"), QStringLiteral("2500")}
      << QPair{QStringLiteral("Settings/ContactLeft"), QStringLiteral("1500")}
      << QPair{QStringLiteral("Settings/ContactTop"), QStringLiteral("-3000")};
    writeSettings(s);
    ASSERT_TRUE(start());
    const frmMain::Twips t = main->windowTwips();
    // Pixels are whole, so twips come back within one pixel.
    const int onePixel = main->PixelsToTwips(1);
    // Never narrower than its captions need.
    EXPECT_NEAR(t.Width, std::max(2500, main->FittingWidthTwips()), onePixel);
    // Example with 15 twips to a pixel: 2500 twips are 166.67 pixels, so the window gets 166 or
    // 167, which read back as 2490 or 2505, both within the tolerance of 15.
    EXPECT_NEAR(t.Height, 2500, onePixel);
    EXPECT_NEAR(t.Left, 1500, onePixel);
    EXPECT_NEAR(t.Top, -3000, onePixel) << "a stored place off the screen is used as it stands";
    // The new size differs from both stored values, so the saved numbers can only come from the
    // live window. The left edge is not moved and must be saved as 1500 again.
    main->resize(main->TwipsToPixels(7000), main->TwipsToPixels(6000));
    main->CloseRequest(3);
    EXPECT_NEAR(storedValue(QStringLiteral("Settings/ContactWidth")).toInt(), 7000, onePixel);
    EXPECT_NEAR(storedValue(QStringLiteral("Settings/ContactHeight")).toInt(), 6000, onePixel);
    EXPECT_NEAR(storedValue(QStringLiteral("Settings/ContactLeft")).toInt(), 1500, onePixel);
}

TEST_F(StartupTest, DefaultGeometryStandsNearTheRightEdge) {
    SettingsList s = configured(1);
    // No geometry keys are given, which is what makes the window fall back on its default size and
    // place.
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    const frmMain::Twips t = main->windowTwips();
    const int onePixel = main->PixelsToTwips(1);
    // Wide enough for the channel list's topic column, and for every caption.
    EXPECT_NEAR(t.Width, std::max(IRCChannels::WideControlTwips + 2 * 105 + 30, main->FittingWidthTwips()), onePixel);
    EXPECT_NEAR(t.Height, 5470, onePixel);
    const QRect screen = main->screen()->geometry();
    const int screenW = main->PixelsToTwips(screen.width()), screenH = main->PixelsToTwips(screen.height());
    // The left edge takes 95 percent of the free width. With a screen of 28800 twips and a window
    // of 4000, that is 24800 / 4 * 3.8 = 23560, leaving 1240 on the right. The tolerance is two
    // pixels because the size and the position are each rounded.
    EXPECT_NEAR(t.Left, (screenW - t.Width) / 4.0 * 3.8, 2 * onePixel);
    EXPECT_NEAR(t.Top, (screenH - t.Height) / 2, 2 * onePixel);
}

TEST_F(StartupTest, StoredStatusLetterChoosesTheFirstItem) {
    struct Case {
        const char* letter;
        const char* item;
    };
    // A in either case and a letter without an item of its own, such as X, all end at Available,
    // so an unknown stored value never leaves the selector empty.
    const Case cases[] = {{"G", "Away"},      {"B", "DND"},       {"D", "Offline"},  {"I", "Invisible"},
                          {"a", "Available"}, {"A", "Available"}, {"X", "Available"}};
    // A server that takes the connection and stays silent: a refused connection would put the selector
    // on Offline as soon as an event is handled, and a slow start may handle one before the check.
    QTcpServer silent;
    // No port is named, so the system picks a free one; serverPort() is only meaningful after this
    // call has succeeded.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    for (const Case& c : cases) {
        SettingsList s = configured(silent.serverPort());
        s << QPair{QStringLiteral("Settings/Status"), QString::fromLatin1(c.letter)};
        writeSettings(s);
        ASSERT_TRUE(start());
        EXPECT_EQ(main->ICList->currentText(), QString::fromLatin1(c.item)) << c.letter;
        // The old window must be gone before the next round, since a start beside a living copy
        // ends at once.
        main.reset();
        zz::ResetProgramState();
    }
}

TEST_F(StartupTest, SavedContactsTheOlderFormsAndTheContactFile) {
    // Saved contacts in the settings: the older "/" form is read as ":".
    SettingsList s = configured(1);
    // The count covers the empty third entry, which must be skipped and not become a nameless
    // contact. The slash in the second entry stays, because that entry already has its ":" and the
    // slash belongs to the group name.
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
      << QPair{QStringLiteral("Contacts/Count"), QStringLiteral("3")}
      << QPair{QStringLiteral("Contacts/Nickname1"), QStringLiteral("carol/Work")}
      << QPair{QStringLiteral("Contacts/Nickname2"), QStringLiteral("dave:Home/Lab")}
      << QPair{QStringLiteral("Contacts/Nickname3"), QStringLiteral("")};
    writeSettings(s);
    ASSERT_TRUE(start());
    EXPECT_TRUE(main->HasContacts);
    QStringList list;
    main->BuddyList->GetContactList(list, true);
    EXPECT_EQ(list, (QStringList{QStringLiteral("carol:Work"), QStringLiteral("dave:Home/Lab")}));
    main.reset();
    zz::ResetProgramState();

    // Three empty values: the contacts come from Contacts.dat in the log folder; text after the last
    // line feed is not read.
    const QString logDir = QDir::homePath() + QStringLiteral("/logs/");
    QDir().mkpath(logDir);
    QFile dat(logDir + QStringLiteral("Contacts.dat"));
    ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
    dat.write("alice:Friends\r\nbob");
    dat.close();
    // The count promises three names but no Nickname keys follow, so each reads as empty; that is
    // the condition for turning to the file.
    s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
      << QPair{QStringLiteral("Logging/LogPath"), logDir}
      << QPair{QStringLiteral("Contacts/Count"), QStringLiteral("3")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // Emptied so that names from the first half cannot take part in the comparison.
    list.clear();
    main->BuddyList->GetContactList(list, true);
    EXPECT_EQ(list, QStringList{QStringLiteral("alice:Friends")});
    EXPECT_TRUE(main->HasContacts);
    // The exit writes them back in both places.
    main->CloseRequest(3);
    // The stored count falls from 3 to 1: the exit writes the number of contacts it really has,
    // not the one it read.
    EXPECT_EQ(storedValue(QStringLiteral("Contacts/Count")), QStringLiteral("1"));
    EXPECT_EQ(storedValue(QStringLiteral("Contacts/Nickname1")), QStringLiteral("alice:Friends"));
    // Every name in the copy is closed by a line feed. That matters for the next start, which
    // drops text after the last one, as it did with "bob" above.
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    EXPECT_EQ(dat.readAll(), QByteArray("alice:Friends\r\n\r\n")) << "the copy ends with an empty line";
}

TEST_F(StartupTest, ContactsFileIsTheUsersOwn) {
    // The test creates neither of these two folders, so the program has to make the whole path
    // itself before it can write the file.
    const QString logDir = QDir::homePath() + QStringLiteral("/made/logs/");
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
      << QPair{QStringLiteral("Logging/LogPath"), logDir};
    writeSettings(s);
    ASSERT_TRUE(start());
    main->BuddyList->AddUser(QStringLiteral("alice:Friends"), true, true);
    main->CloseRequest(3);
    // Qt reports the rights of the current user in flags of their own, beside those of the owner.
    // They are masked out so that the comparison sees just owner, group and others; a single group
    // or other bit makes it fail.
    const QFileDevice::Permissions user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFileInfo::exists(logDir + QStringLiteral("Contacts.dat")));
    EXPECT_EQ(QFile::permissions(logDir + QStringLiteral("Contacts.dat")) & ~user, own);
    // A folder needs the execute right as well, or its owner could not open the files inside.
    EXPECT_EQ(QFile::permissions(logDir) & ~user, own | QFileDevice::ExeOwner);
}

TEST_F(StartupTest, PendingEventsAreSavedUpToTenThousandWithoutMemos) {
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    BuddyList* list = main->BuddyList;
    // This memo is the very first event, so if memos were saved it would take the place of
    // Message1. Its text holds a backslash and an n, not a real line break.
    list->AddEvent(QStringLiteral("memo1"), QStringLiteral("memo1 MEMO jane hello\\nthere"), true, true);
    // The events are spread over seven senders, p0 to p6; event 8, for example, comes from p1.
    // 10005 is just past the limit, and the second memo is slipped in after the third event so
    // that one also stands among the ordinary ones.
    for (int i = 1; i <= 10005; ++i) {
        const QString nick = QStringLiteral("p%1").arg(i % 7);
        list->AddEvent(nick, nick + QStringLiteral(" PRIVMSG jane :\x02line\x02 %1").arg(i), true, true);
        if (i == 3) list->AddEvent(QStringLiteral("memo2"), QStringLiteral("memo2 MEMO jane hi"), true, true);
    }
    main->CloseRequest(3);
    EXPECT_EQ(storedValue(QStringLiteral("Messages/Count")), QStringLiteral("10000"));
    const QString first = storedValue(QStringLiteral("Messages/Message1"));
    EXPECT_TRUE(first.startsWith(QStringLiteral("p"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QChar(2))) << "formatting codes are removed";
    // The numbering starts at 1, so the last slot is 10000 itself and the next one must not exist.
    EXPECT_FALSE(storedValue(QStringLiteral("Messages/Message10000")).isEmpty());
    EXPECT_TRUE(storedValue(QStringLiteral("Messages/Message10001")).isEmpty());
}

// A program that is killed keeps the waiting events of its run: they are saved a short while after each
// change, the settings file replaced whole, without waiting for the end.
TEST_F(StartupTest, PendingEventsAreOnDiskSoonAfterAChange) {
    SettingsList s = configured(1);
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // What a killed program leaves: the file as it is now, the store left open.
    auto onDisk = [](const QString& sectionKey) {
        QFile f(platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz")));
        // A file that cannot be opened gives an empty text, which equals no expected count, so a
        // wait simply tries again.
        if (!f.open(QIODevice::ReadOnly)) return QString();
        // The loop keeps the temporary result alive because values is a data member of it; going
        // through a function that returns a reference would not be sure to do so.
        for (const auto& [key, value] : platform::parseSettingsText(f.readAll()).values)
            if (key.compare(sectionKey, Qt::CaseInsensitive) == 0) return value;
        return QString();
    };
    BuddyList* list = main->BuddyList;
    list->AddEvent(QStringLiteral("bob"), QStringLiteral("bob PRIVMSG jane :are you there?"), true, true);
    // Since the file is replaced whole, once the count is there the message read next belongs to
    // the same save or a later one. The ten seconds are a limit, not a delay.
    ASSERT_TRUE(waitFor([&] { return onDisk(QStringLiteral("Messages/Count")) == QLatin1String("1"); }, 10000));
    EXPECT_EQ(onDisk(QStringLiteral("Messages/Message1")), QStringLiteral("bob PRIVMSG jane :are you there?"));
    list->AddEvent(QStringLiteral("ann"), QStringLiteral("ann NOTICE jane :later"), true, true);
    ASSERT_TRUE(waitFor([&] { return onDisk(QStringLiteral("Messages/Count")) == QLatin1String("2"); }, 10000));
    // Answered events leave the file too.
    list->Contact(QStringLiteral("bob"))->DeleteEvents();
    ASSERT_TRUE(waitFor([&] { return onDisk(QStringLiteral("Messages/Count")) == QLatin1String("1"); }, 10000));
    // The remaining event moves up from Message2 to Message1, so the saved list has no gaps.
    EXPECT_EQ(onDisk(QStringLiteral("Messages/Message1")), QStringLiteral("ann NOTICE jane :later"));
}

TEST_F(StartupTest, SavedPendingEventsComeBackAsQueuedOfflineEvents) {
    SettingsList s = configured(1);
    // No contacts are saved and OnlyFromBuddy is on, so the sender is a stranger whom the filter
    // would be expected to hold back. Both events come from the same nickname.
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("D")}
      << QPair{QStringLiteral("General/OnlyFromBuddy"), QStringLiteral("1")}
      << QPair{QStringLiteral("Messages/Count"), QStringLiteral("2")}
      << QPair{QStringLiteral("Messages/Message1"), QStringLiteral("stranger PRIVMSG jane :are you there?")}
      << QPair{QStringLiteral("Messages/Message2"), QStringLiteral("stranger NOTICE jane :ping")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // Two events from one sender must share a single row. The assertion also guards the lookup
    // below, which counts rows from 1.
    ASSERT_EQ(main->BuddyList->TableSize(), 1) << "an unknown sender gets a row even when only contacts may write";
    const IRCContact* row = main->BuddyList->Contact(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Nickname(), QStringLiteral("stranger"));
    EXPECT_FALSE(row->StaticContact);
    EXPECT_EQ(row->Status(), 0) << "offline events leave the presence alone";
    EXPECT_EQ(row->Events().size(), 2u);
    // The events are held twice, in the row and in the program-wide queue of unanswered ones, and
    // both must show two.
    EXPECT_EQ(zz::State().UnansweredEvents.size(), 2);
    // A row made only for a waiting event is not a saved contact, so it must not count as one
    // here.
    EXPECT_FALSE(main->HasContacts);
}

} // namespace
