/*
 * Shows WHOIS results in a list and, once ShowMain is called, a CTCP panel with four request
 * buttons below it. layoutControls divides the height between the two at construction, on each
 * resize and when the panel appears. The shared program state records which window awaits a CTCP
 * or profile answer, and a newly built window clears the CTCP record. Signals from the list lead
 * on to a profile request, a channel join or a further WHOIS.
 */
#include "zuriziziz/serverviews/frmwhois.h"

#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/ircwho.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cmath>

using namespace zz;

frmWhois::frmWhois(QWidget* parent) : QWidget(parent), IRCWho_(new IRCWho(this)) {
    setObjectName(QStringLiteral("frmWhois"));
    setAttribute(Qt::WA_DeleteOnClose);
    IRCWho_->setObjectName(QStringLiteral("IRCWho"));
    IRCWho_->setGeometry(px(105), px(90), px(5775), px(2520));
    Main = new QFrame(this);
    Main->setObjectName(QStringLiteral("Main"));
    Main->setGeometry(px(105), px(2610), px(5790), px(1140));
    fraCTCP = new QGroupBox(QStringLiteral("CTCP"), Main);
    fraCTCP->setObjectName(QStringLiteral("fraCTCP"));
    fraCTCP->setGeometry(0, px(75), px(5745), px(1035));
    Main2 = new QFrame(fraCTCP);
    Main2->setObjectName(QStringLiteral("Main2"));
    Main2->setGeometry(px(165), px(555), px(4935), px(345));
    // The position in this array is the index passed to CmdCTCP_Click, so the order must match the
    // request words there: "Lag" at 0 sends PING.
    static const char* captions[4] = {"Lag", "Version", "Local Time", "Finger"};
    static const int xs[4] = {0, 1260, 2505, 3765};
    for (int i = 0; i < 4; ++i) {
        cmdCTCP[i] = new QPushButton(QString::fromLatin1(captions[i]), Main2);
        cmdCTCP[i]->setObjectName(QStringLiteral("cmdCTCP%1").arg(i));
        cmdCTCP[i]->setGeometry(px(xs[i]), 0, px(i == 1 ? 1080 : 1110), px(330));
        connect(cmdCTCP[i], &QPushButton::clicked, this, [this, i] { CmdCTCP_Click(i); });
    }
    lblInfo = new QLabel(fraCTCP);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    // The label is created after the button row and so lies above it; letting the mouse through
    // keeps the buttons clickable where the two overlap.
    lblInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    Main->hide();

    // Start: the skin colour, the font size, and no older window awaits a CTCP answer any more.
    const QColor skin = ToQColor(State().SkinColor);
    for (QWidget* w : {static_cast<QWidget*>(Main), static_cast<QWidget*>(Main2), static_cast<QWidget*>(fraCTCP)}) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, skin);
        w->setPalette(pal);
    }
    ApplyFontSize(*IRCWho_, AppSettings.FontSize);
    State().CtcpWaitWindow = nullptr;
    State().CtcpWaitKey.clear();

    resize(px(6750) - 0, px(5115));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    layoutControls();

    connect(IRCWho_, &IRCWho::DblClick, IRCWho_, &IRCWho::CopySelectedLine);
    connect(IRCWho_, &IRCWho::OpenProfile, this, [this](const QByteArray& nick) {
        State().ProfileWaitWindow = this;
        if (frmMain* main = MainForm()) main->IRCChat()->Send("PRIVMSG " + nick + " \x01USERINFO\x01");
    });
    connect(IRCWho_, &IRCWho::OpenChannel, this, [this](const QByteArray& channel) {
        State().AutoJoining = false;
        SendJoinChecked("JOIN " + channel, this);
    });
    connect(IRCWho_, &IRCWho::QueryRemote, this, [this](const QByteArray& command) {
        // Closing deletes the window through a deferred delete, so the object outlives this
        // handler, which uses nothing of the window afterwards.
        close();
        if (frmMain* main = MainForm()) main->IRCChat()->Send("WHOIS " + command);
    });
}

int frmWhois::px(int twips) const {
    return int(std::lround(twips * logicalDpiX() / 1440.0));
}

void frmWhois::ShowMain() {
    Main->show();
    layoutControls();
}

void frmWhois::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

// At 96 dpi the initial height is 341 pixels. With the panel shown, two margins of 6 and its 76
// leave 253 for the list; the panel then starts at 259 and ends 6 above the bottom edge.
void frmWhois::layoutControls() {
    const int left = px(105), top = px(90);
    const int w = width() - 2 * left;
    // isVisibleTo ignores whether the window itself is on screen, so the layout also comes out
    // right before it is first shown.
    const int h = height() - (2 * top + (Main->isVisibleTo(this) ? Main->height() : 0));
    IRCWho_->setGeometry(left, top, std::max(0, w), std::max(0, h));
    if (!Main->isVisibleTo(this)) return;
    Main->setGeometry(Main->x(), top + std::max(0, h), w, Main->height());
    fraCTCP->resize(w, fraCTCP->height());
    placeInfo();
}

void frmWhois::placeInfo() {
    // The answer stands inside the frame: below its caption and line, above the buttons, and clear
    // of its right edge, so a long answer is cut at the frame instead of drawn over it.
    const QRect inside = fraCTCP->contentsRect();
    const int top = std::max(px(240), inside.top());
    const int left = px(165);
    // At 96 dpi a top of 16 and buttons at 37 leave 21 pixels of height; a text needing more gets
    // its own size hint instead.
    lblInfo->setGeometry(left, top, std::max(0, inside.right() - left - px(60)),
                         std::max(lblInfo->sizeHint().height(), Main2->y() - top));
}

void frmWhois::CmdCTCP_Click(int Index) {
    if (Index < 0 || Index > 3) return;
    // A comma separates several targets, and this single label is not where their answers are to
    // be read.
    if (MyIdent.contains(',')) lblInfo->setText(QStringLiteral("Check status window for response."));
    static const char* words[4] = {"PING", "VERSION", "TIME", "FINGER"};
    const QByteArray word = words[Index];
    // The window can be destroyed while the request is being sent, so the guard is tested before
    // MyIdent is touched again.
    const QPointer<frmWhois> self(this);
    State().CtcpWaitWindow = this;
    SendCtcpRequest("CTCP " + MyIdent + ' ' + word);
    if (!self) return;
    // The key joins target and request word: "Ann" with index 1 gives "Ann VERSION".
    State().CtcpWaitKey = MyIdent + ' ' + word;
}
