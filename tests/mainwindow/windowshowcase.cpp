// Shows one window of the program as a new user first meets it and saves its picture:
//   windows_showcase <scene> <picture.png>
// with scene "popup" (the alert pop-up in the saved default colour), "channel" (a channel window with
// text typed, a member chosen and the operator panel), "tabs" (the second of two tabbed channels after
// the shared frame was made larger), "main" (the main window at its first-run size, channel list
// shown) or "whois" (user details with a CTCP answer). Run on a display of its own (Xvfb, with a
// window manager). Ends with 0, or another number with a line on stderr when the window is wrong.
#include "tests/support/showcase.h"

#include "platform/commandline.h"
#include "platform/machinepolicy.h"
#include "platform/netstate.h"
#include "platform/settingsstore.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/serverviews/frmwhois.h"
#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/serverviews/ircwho.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

bool settle(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

// The picture once the window has settled; focusing `quiet` keeps blinking carets out of it.
int save(QWidget* w, const char* path, QWidget* quiet = nullptr) {
    if (!zzshow::WaitUntilShownAndActive(w)) return 3;
    QApplication::setCursorFlashTime(0);
    (quiet ? quiet : w)->setFocus();
    const QImage shot = zzshow::SettledPicture([w] { return w->grab(); });
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(path)) ? 0 : 5;
}

int popup(const char* path) {
    zz::AppSettings.KeepOpen = true;
    auto* pop = new frmNotice;
    pop->Label1[0]->setText(QStringLiteral("You have received a"));
    pop->Label1[1]->setText(QStringLiteral("message from"));
    pop->Label1[2]->setText(QStringLiteral("bob"));
    pop->setNameBold(false);
    pop->show();
    if (!settle([&] { return pop->CurrentHeightTwips() == frmNotice::HeightTwips; })) return 6;
    // The pop-up never takes the focus, so it is never the active window.
    if (!QTest::qWaitForWindowExposed(pop, zzshow::kSettleLimitMs)) return 3;
    const QImage shot = zzshow::SettledPicture([pop] { return pop->grab(); });
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(path)) ? 0 : 5;
}

frmChannel* openChannel(int slot, const char* name) {
    auto* w = new frmChannel;
    zz::ChannelSlot& s = zz::State().ChannelSlots[slot];
    s.InUse = true;
    s.ChannelName = name;
    s.Window = w;
    w->MyName = name;
    w->setWindowTitle(QString::fromLatin1(name));
    w->Load();
    w->members()->Join("jane", 2);
    w->members()->Join("bob", 2);
    w->members()->Join("carl", 1);
    w->members()->Join("dora", 0);
    w->members()->SortList();
    w->IsActive = true;
    w->history()->Text(QStringLiteral("\x03"
                                      "3--Info-- You are now in the channel."));
    w->history()->Text(QStringLiteral("\x02\x03"
                                      "10bob \x0F\x03"
                                      "1says: good morning"));
    w->history()->View();
    return w;
}

int channel(const char* path) {
    zz::AppSettings.TabMessages = false;
    frmChannel* w = openChannel(1, "#lobby");
    w->fraControls->show();
    w->show();
    w->Layout();
    w->sender()->TextToInsert(QStringLiteral("Good morning, everyone"));
    w->members()->SelectOnly("carl");
    w->UpdateButtons();
    return save(w, path, w->members());
}

int tabs(const char* path) {
    zz::AppSettings.TabMessages = true;
    frmChannel* lobby = openChannel(1, "#lobby");
    zz::ChannelTab("#lobby", false);
    if (!zzshow::WaitUntilShownAndActive(lobby)) return 3;
    // The user made the shared frame larger before entering a second channel.
    lobby->resize(660, 440);
    if (!settle([&] { return lobby->size() == QSize(660, 440); })) return 6;
    const QRect before = lobby->geometry();
    frmChannel* news = openChannel(2, "#news");
    zz::ChannelTab("#news", false);
    if (!QTest::qWaitForWindowExposed(news, 5000)) return 3;
    // Back and forth: the frame keeps its place and size.
    zz::ChannelTab("#lobby", false);
    if (!QTest::qWaitForWindowExposed(lobby, 5000)) return 3;
    zz::ChannelTab("#news", false);
    if (!QTest::qWaitForWindowExposed(news, 5000)) return 3;
    // The window manager may still be placing the frame: give it the time to come to rest where it was.
    settle([&] { return news->geometry() == before && !lobby->isVisible(); }, 2000);
    if (news->geometry() != before || lobby->isVisible()) {
        std::fprintf(stderr, "the frame moved: %d,%d %dx%d became %d,%d %dx%d\n", before.x(), before.y(),
                     before.width(), before.height(), news->x(), news->y(), news->width(), news->height());
        return 7;
    }
    return save(news, path, news->members());
}

int mainWindow(const char* path) {
    platform::setCommandLineForTesting(QString());
    platform::setInternetConnectedForTesting(true);
    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(QDir::homePath() + QStringLiteral("/policy.conf")));
    frmMain::setEndProgramHandler([] {});
    // A configured user who starts offline, with no window size saved yet.
    const QString file = platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz"));
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 4;
    f.write(platform::formatSettingsText({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                                          {QStringLiteral("General/Port"), QStringLiteral("1")},
                                          {QStringLiteral("General/Nickname"), QStringLiteral("jane")},
                                          {QStringLiteral("General/IdentdServer"), QStringLiteral("0")},
                                          {QStringLiteral("Settings/Status"), QStringLiteral("D")}}));
    f.close();
    auto* m = new frmMain;
    if (!m->Initialize()) return 4;
    m->TabStrip->setCurrentIndex(1);
    m->channelList->AddChannel("#lobby", 12, "Welcome to the lobby", "tn", 0);
    m->channelList->AddChannel("#news", 4, "What happened today", "tn", 0);
    m->channelList->EndList();
    return save(m, path);
}

int whois(const char* path) {
    auto* w = new frmWhois;
    IRCWho* list = w->whoList();
    list->AddItem("bob", 311, "~bob host.example * :Bob Jones");
    list->AddItem("bob", 319, ":@#lobby #news");
    list->AddItem("bob", 312, "irc.example :The chat server", false, true);
    list->EndList("bob");
    w->MyIdent = "bob";
    w->setWindowTitle(QStringLiteral("bob's User Details"));
    w->ShowMain();
    w->show();
    w->lblInfo->setText(QStringLiteral("VERSION A chat program of some other kind, version 1.2.3 (a long answer "
                                       "that goes on past the frame)"));
    return save(w, path);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: windows_showcase popup|channel|tabs|main|whois <picture.png>\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    zz::AppSettings.TimeStamp = false;
    // The settings catalogue's saved default skin colour: the system button face.
    zz::State().SkinColor = zz::SystemButtonFace;
    const QString scene = QString::fromLatin1(argv[1]);
    if (scene == QLatin1String("popup")) return popup(argv[2]);
    if (scene == QLatin1String("channel")) return channel(argv[2]);
    if (scene == QLatin1String("tabs")) return tabs(argv[2]);
    if (scene == QLatin1String("main")) return mainWindow(argv[2]);
    if (scene == QLatin1String("whois")) return whois(argv[2]);
    std::fprintf(stderr, "unknown scene %s\n", argv[1]);
    return 2;
}
