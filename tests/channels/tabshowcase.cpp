// Shows three tabbed channel windows in one shared frame (one of them with unread text) and saves a
// picture of the shown window to the path given. Run on a display of its own (Xvfb).
#include "tests/support/showcase.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: channeltabs_showcase <picture.png>\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    zz::AppSettings.TabMessages = true;
    zz::AppSettings.TimeStamp = false;
    zz::State().SkinColor = 0xF0E0D0;

    const char* names[] = {"#lobby", "#news", "#help"};
    frmChannel* windows[3] = {};
    for (int i = 0; i < 3; ++i) {
        auto* w = new frmChannel;
        windows[i] = w;
        zz::ChannelSlot& s = zz::State().ChannelSlots[i + 1];
        s.InUse = true;
        s.ChannelName = names[i];
        s.Window = w;
        w->MyName = names[i];
        w->setWindowTitle(QString::fromLatin1(names[i]));
        w->Load();
        w->resize(560, 380);
        w->move(0, 0);
        w->members()->Join("jane", 0);
        w->members()->Join("bob", 2);
        w->members()->Join("carl", 1);
        w->members()->SortList();
        w->IsActive = true;
    }
    windows[0]->history()->Text(QStringLiteral("\x03"
                                               "3--Info-- You are now in the channel."));
    windows[0]->history()->Text(QStringLiteral("\x02\x03"
                                               "10bob \x0F\x03"
                                               "1says: good morning"));
    windows[1]->setNewMsg(true);
    zz::ChannelTab("#lobby", false);
    frmChannel* lobby = windows[0];
    if (!zzshow::WaitUntilShownAndActive(lobby)) return 3;
    // The input line's cursor blinks, and so would the view's: the picture is taken with the focus on
    // the member list, and with every line given reaching the view.
    QApplication::setCursorFlashTime(0);
    lobby->members()->setFocus();
    lobby->history()->View();
    const QImage shot = zzshow::SettledPicture([lobby] { return lobby->grab(); });
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 5;
    for (frmChannel* w : windows)
        w->close();
    return 0;
}
