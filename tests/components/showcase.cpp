// Shows one window holding each interface component, with an icon menu open beside it, and saves
// a picture of the whole screen to the path given. Run on a display of its own (Xvfb).
#include "tests/support/showcase.h"
#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/colorpicker.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/chattext/formattoolbar.h"
#include "zuriziziz/chattext/morse.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/chattext/ucline.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>

// Builds the components at fixed places in one window, opens the menu to its right and saves a
// grab of the screen. Each way to fail has its own exit code: 2 for a missing path, 3 when the
// window does not become active, 4 when the menu is not exposed, 5 when the picture is null or
// cannot be saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: components_showcase <picture.png>\n");
        return 2;
    }
    // Style and font are fixed so that the picture does not follow the desktop's settings.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    CoolMenu::setCommandLineOverride(QString());

    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xF0));
    window.setPalette(pal);
    window.setGeometry(0, 0, 470, 420);

    // The components are children of the window, which deletes them; the window in turn goes
    // before the application object declared above it.
    auto* format = new FormatToolbar(&window);
    format->BackColor(0xFFC0C0);
    format->setBold(true);
    format->setFreeze(true);
    format->setGeometry(10, 10, 300, format->sizeHint().height());

    auto* tabs = new Dovecrest(&window);
    tabs->setBackColor(QColor(0xC0, 0xC0, 0xFF));
    const QColor magenta(0xFF, 0x00, 0xFF);
    tabs->AddButton(QStringLiteral("#lobby"), 1, QPixmap(), QString(), magenta, true, QStringLiteral("#lobby"), true);
    tabs->AddButton(QStringLiteral("#help *"), 1, QPixmap(), QString(), magenta, true, QStringLiteral("#help *"), false,
                    true);
    tabs->AddButton(QStringLiteral("#news"), 1, QPixmap(), QString(), magenta, true, QStringLiteral("#news"), false,
                    true);
    tabs->setAutoSize(true);
    tabs->move(10, 46);

    auto* panel = new Dovecrest(&window);
    panel->setBackColor(QColor(0xC0, 0xC0, 0xFF));
    panel->setButtonGap(3);
    for (const char* c : {"Give Ops", "Voice", "Kick", "Kill"})
        panel->AddButton(QString(), 1, QPixmap(), QString(), magenta, true, QString::fromLatin1(c));
    panel->setButtonEnabled(2, false);
    panel->setButtonVisible(4, false);
    panel->setAutoSize(true);
    panel->move(10, 78);

    const char* texts[] = {"SOS", "Zuriziziz", "E E E"};
    // Each step lets in one entry, two pixels wide. "SOS" has 45 entries plus the final off one,
    // so 40 steps leave it partly entered, covering 80 of the 300 pixels. The other two texts are
    // also still entering when the picture is taken.
    const int steps[] = {40, 90, 25};
    for (int i = 0; i < 3; ++i) {
        auto* line = new Morse(&window);
        line->setGeometry(10, 112 + 6 * i, 300, 2);
        line->setForeColor(i == 1 ? 0x800000 : 0x000000);
        line->setSpeed(1000000); // stepped by hand so the picture does not move
        // This sets the line running, so the long interval has to be in place first.
        line->setText(QString::fromLatin1(texts[i]));
        for (int s = 0; s < steps[i]; ++s)
            line->Step();
    }

    auto* picker = new ColorPicker(&window);
    picker->SetBackColor(0xF0E8E8);
    picker->move(10, 134);
    picker->Start();
    // The events are sent straight to the picker, so no real pointer is needed, and sendEvent
    // handles each before it returns. The first point is in the picker's own coordinates; the
    // second, meant as the global one, simply repeats it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 80), QPointF(60, 80), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(picker, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 80), QPointF(60, 80), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(picker, &release);
    // No release follows this press, so the picker is pictured as it looks with the button still
    // down.
    QMouseEvent bar(QEvent::MouseButtonPress, QPointF(270, 120), QPointF(270, 120), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(picker, &bar);

    auto* across = new ucLine(&window);
    across->setGeometry(320, 140, 130, 2);
    auto* down = new ucLine(&window);
    // Taller than wide, so this one draws downwards.
    down->setGeometry(320, 150, 2, 100);

    auto* caption = new QLabel(QStringLiteral("Zuriziziz components"), &window);
    caption->move(330, 260);

    // The named pictures at list size, and a few at twice that.
    const QStringList boardNames = {
        "person-online",     "person-away",        "person-dnd",       "person-offline",
        "person-invisible",  "person-ircop",       "person-typing",    "person-connecting-1",
        "member-owner",      "member-host",        "member-voice",     "member-spectator",
        "member-idle",       "member-ignored",     "member-speaking",  "member-participant",
        "event-privmsg",     "event-notice",       "event-broadcast",  "event-memo",
        "event-invite",      "event-contacts",     "event-dccsend",    "event-dccvoice",
        "event-dccchat",     "event-request",      "channel",          "channel-enter",
        "channel-new",       "channel-private",    "channel-password", "channel-invite-only",
        "channel-moderated", "channel-auditorium", "channel-full",     "group-closed",
        "group-open",        "group-add",          "view-everyone",    "view-online",
        "view-flat",         "view-groups",        "link-direct",      "link-secure",
        "link-closed",       "send-delivered",     "send-failed",      "speaker-muted"};
    auto* board = new QLabel(&window);
    // The 48 names fill six rows of eight cells, each 18 pixels square with a 16 pixel picture
    // inset by one: 8 * 18 = 144 across and 6 * 18 = 108 down. The large pictures start at 108 and
    // are 32 high, which gives 140. A further row of names would run into them.
    QPixmap boardPicture(144, 140);
    boardPicture.fill(Qt::white);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter p(&boardPicture);
        for (int i = 0; i < boardNames.size(); ++i)
            zz::NamedPicture(boardNames[i]).paint(&p, QRect(1 + (i % 8) * 18, 1 + (i / 8) * 18, 16, 16));
        const char* large[] = {"program", "person-online", "channel-enter", "event-memo"};
        for (int i = 0; i < 4; ++i)
            zz::NamedPicture(QString::fromLatin1(large[i])).paint(&p, QRect(2 + i * 36, 108, 32, 32));
    }
    board->setPixmap(boardPicture);
    // The board ends at 280 + 140 = 420, exactly the window's lower edge.
    board->setGeometry(320, 280, 144, 140);

    auto* menu = new QMenu(&window);
    // This refers to the toolbar's own list, so the toolbar has to outlive the menu's use of it.
    const ImageList& images = format->imageList2();
    menu->addAction(QStringLiteral("&Red"));
    menu->addAction(QStringLiteral("&Green"))->setEnabled(false);
    menu->addSeparator();
    QAction* smile = menu->addAction(QStringLiteral("Smile"));
    // Qt shows the text after the tab in the shortcut column.
    menu->addAction(QStringLiteral("&Copy\tCtrl+C"));
    menu->addAction(QStringLiteral("Wink"))->setEnabled(false);

    window.show();
    if (!zzshow::WaitUntilShownAndActive(&window)) return 3;
    SetCoolMenu(new CoolMenu);
    // Installed before the menu opens, so that the menu is already covered when it is first
    // painted.
    GetCoolMenu()->Install(&window, &images, true, true);
    // popup returns at once, where exec would block until the menu closed. The menu starts 10
    // pixels right of the window's edge at 470, so it hides none of the components.
    menu->popup(QPoint(480, 10));
    // Highlights the row without a pointer resting on it.
    menu->setActiveAction(smile);
    if (!QTest::qWaitForWindowExposed(menu, zzshow::kSettleLimitMs)) return 4;

    // The menu is a window of its own, so the whole screen is grabbed rather than the main window.
    // The grab is passed as a function, which lets the helper decide when to take it.
    const QImage shot = zzshow::SettledPicture([] { return QGuiApplication::primaryScreen()->grabWindow(0); });
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 5;
    menu->close();
    // Detached while the window and the image list still exist, and before the CoolMenu itself is
    // given up on the next line.
    GetCoolMenu()->Install(nullptr, nullptr, true, false);
    SetCoolMenu(nullptr);
    return 0;
}
