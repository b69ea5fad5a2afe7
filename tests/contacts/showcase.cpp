// Shows a grouped contact list (online, away, offline and waiting rows, a collapsed group, the
// "Not In List" group and a selected header) and saves a picture of the screen to the path given.
// Run on a display of its own (Xvfb).
#include "tests/support/showcase.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: contacts_showcase <picture.png>\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));

    BuddyList list;
    list.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    list.setGeometry(0, 0, 240, 420);
    list.Start();
    list.Timer.stop(); // a still picture: every waiting icon in its shown phase
    list.setShowInGroups(true);
    list.AddUser(QStringLiteral("alice:Work"), true, true, true);
    list.AddUser(QStringLiteral("bob:Work"), true, true, true);
    list.AddUser(QStringLiteral("carol:Work"), true, true);
    list.AddUser(QStringLiteral("dave:Friends"), true, true, true);
    list.AddUser(QStringLiteral("erin:Friends"), true, true);
    list.AddUser(QStringLiteral("fay:Family"), true, true, true);
    list.Contact(QStringLiteral("bob"))->setStatus(2);
    list.Contact(QStringLiteral("bob"))->setAway(QStringLiteral("at lunch"));
    list.Contact(QStringLiteral("alice"))->IsOper = true;
    list.ExpandedGroups << QStringLiteral("Work") << QStringLiteral("Friends");
    list.AddEvent(QStringLiteral("dave"), QStringLiteral("dave PRIVMSG jane :hello"));
    list.AddEvent(QStringLiteral("visitor"), QStringLiteral("visitor INVITE #lobby"));
    list.SelectedHeaderKey = QStringLiteral("Friends");
    list.BlinkPhase = true;
    list.Refresh(false);
    list.show();
    if (!zzshow::WaitUntilShownAndActive(&list)) return 3;
    const QImage shot = zzshow::SettledPicture([] { return QGuiApplication::primaryScreen()->grabWindow(0); });
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 5;
    return 0;
}
