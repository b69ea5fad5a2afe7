/*
 * Carries one voice call between two peers over a direct connection, from the offer to the closed
 * window. The calling side enters at VoiceRequest, which listens and then sends the offer; the
 * called side enters at AcceptRequest, which stores the peer's address and port until the user
 * accepts. Both sides meet in VoiceLinkConnected, after which recorded chunks leave through
 * sendChunk and arriving data is fed to the Lumenfold control for playback. The flags for link,
 * speech, key-held talk and running recording are shared by the socket, timer and input handlers.
 * Recording and message boxes can outlive the window, so code that continues after them checks a
 * guarded pointer first.
 */
#include "zuriziziz/direct/frmvoicechat.h"

#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "lumenfold/lumenfold.h"
#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/dccoffers.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace zz;

namespace {

// The window's pictures: the talk button up (1) and pressed (2), the speaking box idle (3), talking (4)
// and closed (5); the volume pictures; the link state.
enum Picture { TalkUp = 1, TalkDown, SpeakerIdle, SpeakerTalking, SpeakerClosed, VolSound, VolMuted, VolUp, VolDown,
               // picture() sizes VolSound to VolDown as one range, so the volume values must stay
               // adjacent, with these two at the ends.
               LinkUp, LinkDown };

// Paints the requested picture from scratch on a transparent pixmap, so the window needs no image
// files. The talk button gets 48 pixels, the volume pictures 20, the rest 32; the talk size
// matches the icon size set in the constructor.
QPixmap picture(Picture which) {
    const int size = which == TalkUp || which == TalkDown ? 48 : (which >= VolSound && which <= VolDown ? 20 : 32);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size - 2, size - 2);
    // Works in fractions of the inner rectangle, so one shape serves both sizes. At 32 pixels the
    // rectangle is 30 wide and the body runs from x = 4 to x = 17.5, which leaves the right side
    // free for sound arcs or a mute stroke.
    auto speaker = [&](QColor c) {
        QPainterPath body;
        const qreal w = r.width(), h = r.height();
        body.moveTo(r.left() + w * 0.1, r.top() + h * 0.35);
        body.lineTo(r.left() + w * 0.3, r.top() + h * 0.35);
        body.lineTo(r.left() + w * 0.55, r.top() + h * 0.12);
        body.lineTo(r.left() + w * 0.55, r.top() + h * 0.88);
        body.lineTo(r.left() + w * 0.3, r.top() + h * 0.65);
        body.lineTo(r.left() + w * 0.1, r.top() + h * 0.65);
        body.closeSubpath();
        p.fillPath(body, c);
    };
    switch (which) {
    case TalkUp:
    case TalkDown: {
        p.setBrush(which == TalkUp ? QColor(0, 140, 0) : QColor(200, 30, 30));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawEllipse(r.adjusted(3, 3, -3, -3));
        // A microphone on the button.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // The corner radius is half the width (4.8 of 9.6 at 48 pixels), which makes both ends of
        // the microphone fully round.
        p.drawRoundedRect(QRectF(size * 0.4, size * 0.22, size * 0.2, size * 0.36), size * 0.1, size * 0.1);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(size * 0.5, size * 0.62), QPointF(size * 0.5, size * 0.75));
        break;
    }
    case SpeakerIdle:
        speaker(QColor(90, 90, 90));
        break;
    case SpeakerTalking:
        speaker(QColor(0, 140, 0));
        p.setPen(QPen(QColor(0, 140, 0), 2));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, so this starts at -60
        // degrees and spans 120, a wave opening to the right.
        p.drawArc(QRectF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.3, r.width() * 0.3, r.height() * 0.4),
                  -60 * 16, 120 * 16);
        p.drawArc(QRectF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.15, r.width() * 0.55, r.height() * 0.7),
                  -60 * 16, 120 * 16);
        break;
    case SpeakerClosed:
        speaker(QColor(160, 160, 160));
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.drawLine(r.topLeft() + QPointF(4, 4), r.bottomRight() - QPointF(4, 4));
        break;
    case VolSound:
    case VolMuted:
        speaker(Qt::black);
        p.setPen(QPen(which == VolSound ? Qt::black : QColor(200, 30, 30), 1.5));
        if (which == VolSound)
            p.drawArc(QRectF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.2, r.width() * 0.5, r.height() * 0.6),
                      -60 * 16, 120 * 16);
        else
            p.drawLine(QPointF(r.left() + r.width() * 0.65, r.top() + r.height() * 0.3),
                       QPointF(r.right(), r.bottom() - r.height() * 0.3));
        break;
    case VolUp:
    case VolDown:
        p.setPen(QPen(Qt::black, 2.5));
        p.drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
        // Up is the same bar as down with a vertical stroke added, giving plus and minus.
        if (which == VolUp) p.drawLine(QPointF(r.center().x(), r.top() + 4), QPointF(r.center().x(), r.bottom() - 4));
        break;
    case LinkUp:
    case LinkDown:
        p.setBrush(which == LinkUp ? QColor(0, 170, 0) : QColor(170, 170, 170));
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(r.adjusted(6, 6, -6, -6));
        break;
    }
    return pm;
}

// The whole number the offer's port text stands for; 0 when it is none.
int offerPort(const QString& port) {
    // Parses as a floating number and rounds: "6891" and "6891.4" both give 6891. Text that is no
    // number, "0" and "65536" give 0. The upper bound stops below 65535.5 because rounding from
    // there would leave the port range.
    bool ok = false;
    const double v = port.trimmed().toDouble(&ok);
    return ok && v >= 0.5 && v < 65535.5 ? int(std::nearbyint(v)) : 0;
}

const QString kTalking = QStringLiteral(" is talking...");

} // namespace

// One instance is shared by all windows. The constructor copies the intervals into its timers, so
// a change here reaches only windows created afterwards.
frmVoiceChat::Timing& frmVoiceChat::timing() {
    static Timing t;
    return t;
}

frmVoiceChat::frmVoiceChat(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmVoiceChat"));
    // Closing the window also destroys it, so a caller that may have closed it must not touch
    // members afterwards without a check.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Voice Chat"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);

    Label1 = new QLabel(QStringLiteral("Nickname"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The text comes from the peer's nickname; as plain text, markup in it is shown literally
    // instead of being rendered.
    Label1->setTextFormat(Qt::PlainText);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    lblStatus = new QLabel(QStringLiteral("Status"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setMinimumWidth(260);
    lblPress = new QLabel(QStringLiteral("Push to Talk"), this);
    lblPress->setObjectName(QStringLiteral("lblPress"));
    lblPress->hide();

    cmdBox = new QWidget(this);
    cmdBox->setObjectName(QStringLiteral("cmdBox"));
    cmdBox->setAutoFillBackground(true);
    cmdBox->setPalette(pal);
    cmdTalk = new QToolButton(cmdBox);
    cmdTalk->setObjectName(QStringLiteral("cmdTalk"));
    cmdTalk->setAutoRaise(true);
    cmdTalk->setIcon(picture(TalkUp));
    cmdTalk->setIconSize(QSize(48, 48));
    // A click on the button must not take the focus from txtFocus, or the space bar would stop
    // working as the talk key.
    cmdTalk->setFocusPolicy(Qt::NoFocus);
    cmdTalk->setEnabled(false);
    // Talking lasts as long as the button is held, so the filter needs the separate press and
    // release events rather than a click.
    cmdTalk->installEventFilter(this);
    (new QHBoxLayout(cmdBox))->addWidget(cmdTalk);
    cmdBox->hide();

    SpeakingBox = new QLabel(this);
    SpeakingBox->setObjectName(QStringLiteral("SpeakingBox"));
    SpeakingBox->setAutoFillBackground(true);
    SpeakingBox->setPalette(pal);
    SpeakingBox->setPixmap(picture(SpeakerIdle));
    imgSpeaking = new QLabel(this);
    imgSpeaking->setObjectName(QStringLiteral("imgSpeaking"));
    imgSpeaking->setFixedSize(32, 32);

    // The order is a contract: imgVol_MouseDown acts on index 0, 1 and 2 as up, down and mute, and
    // ShowMuteState redraws index 2.
    const char* tips[3] = {"Volume Up", "Volume Down", "Mute"};
    const Picture pics[3] = {VolUp, VolDown, VolMuted};
    for (int i = 0; i < 3; ++i) {
        imgVol[i] = new QToolButton(this);
        imgVol[i]->setObjectName(QStringLiteral("imgVol%1").arg(i));
        imgVol[i]->setAutoRaise(true);
        imgVol[i]->setFocusPolicy(Qt::NoFocus);
        imgVol[i]->setToolTip(QString::fromLatin1(tips[i]));
        imgVol[i]->setIcon(picture(pics[i]));
        imgVol[i]->installEventFilter(this);
        imgVol[i]->hide();
    }
    imgStatus = new QLabel(this);
    imgStatus->setObjectName(QStringLiteral("imgStatus"));
    imgStatus->setPixmap(picture(LinkDown));

    CmdAccept = new QPushButton(QStringLiteral("&Accept"), this);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    connect(CmdAccept, &QPushButton::clicked, this, &frmVoiceChat::CmdAccept_Click);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(CmdCancel, &QPushButton::clicked, this, &QWidget::close);
    // Takes the focus while the link is up, so the space bar talks; it never keeps a character.
    txtFocus = new QLineEdit(this);
    txtFocus->setObjectName(QStringLiteral("txtFocus"));
    txtFocus->setMaxLength(1);
    txtFocus->setFixedSize(1, 1);
    txtFocus->installEventFilter(this);

    Lumenfold = new lumenfold::Lumenfold(this);
    Lumenfold->setObjectName(QStringLiteral("Lumenfold"));
    Lumenfold->hide();
    connect(Lumenfold, &lumenfold::Lumenfold::SendPacket, this, &frmVoiceChat::sendChunk);
    // The timer is started at the end of playback as well as at its beginning: the tick after the
    // end is what writes the "stopped talking" status and stops the timer.
    connect(Lumenfold, &lumenfold::Lumenfold::Playback, this, [this](const QString&, bool IsPlaying) {
        Timer->start();
        blnTalking = IsPlaying;
    });

    IPDaemonS = new kit::IPDaemonS(this);
    IPDaemonS->setObjectName(QStringLiteral("IPDaemonS"));
    IPDaemonS->setLocalPort(0);
    IPDaemonS->setSSLStartMode(kit::IPDaemonS::SslNone);
    IPPortS = new kit::IPPortS(this);
    IPPortS->setObjectName(QStringLiteral("IPPortS"));
    IPPortS->setLocalPort(0);
    IPPortS->setSSLStartMode(kit::IPPortS::SslNone);
    // The first successful connection becomes the call and ends the listening. A peer that arrives
    // later, or while the window is closing, is hung up at once.
    connect(IPDaemonS, &kit::IPDaemonS::Connected, this, [this](int id, int code, const QString&) {
        if (code != 0) return;
        if (LinkConnection == 0 && !closing_) {
            LinkConnection = id;
            IPDaemonS->setListening(false);
            VoiceLinkConnected();
        } else {
            // Only the first peer that answered carries the call.
            IPDaemonS->Disconnect(id);
        }
    });
    connect(IPDaemonS, &kit::IPDaemonS::DataIn, this, [this](int id, const QByteArray&, bool) {
        // Data from a connection that does not carry the call is ignored.
        if (id == LinkConnection) Lumenfold->ReceivePacket(PeerName, IPDaemonS->DataInTextB());
    });
    // Hanging up a surplus peer also ends a connection; the id check keeps that from ending the
    // call itself.
    connect(IPDaemonS, &kit::IPDaemonS::Disconnected, this, [this](int id, int, const QString&) {
        if (id == LinkConnection) Disconnected();
    });
    // A failed connect does not end the call yet: after a short delay TimerAlt_Timer tries the
    // peer's second address, if one was received.
    connect(IPPortS, qOverload<int, const QString&>(&kit::IPPortS::Connected), this, [this](int code, const QString&) {
        if (code == 0)
            VoiceLinkConnected();
        else
            TimerAlt->start();
    });
    connect(IPPortS, &kit::IPPortS::DataIn, this,
            [this](const QByteArray&, bool) { Lumenfold->ReceivePacket(PeerName, IPPortS->DataInTextB()); });
    connect(IPPortS, &kit::IPPortS::Disconnected, this, [this](int, const QString&) { Disconnected(); });

    const Timing& t = timing();
    // These timers repeat, so a handler meant to run once has to stop its own timer.
    auto timer = [this](const char* name, int ms, void (frmVoiceChat::*handler)()) {
        auto* q = new QTimer(this);
        q->setObjectName(QString::fromLatin1(name));
        q->setInterval(ms);
        connect(q, &QTimer::timeout, this, handler);
        return q;
    };
    TimerRinging = timer("TimerRinging", t.RingingMs, &frmVoiceChat::TimerRinging_Timer);
    TimerFailed = timer("TimerFailed", t.FailedMs, &frmVoiceChat::TimerFailed_Timer);
    TimerAlt = timer("TimerAlt", t.AltMs, &frmVoiceChat::TimerAlt_Timer);
    Timer = timer("Timer", t.SpeakingMs, &frmVoiceChat::Timer_Timer);
    TimerVol = timer("TimerVol", t.VolMs, &frmVoiceChat::ShowMuteState);
    // Runs until the window closes, so the mute picture keeps following the control's state even
    // when no volume button was pressed.
    TimerVol->start();

    auto* vol = new QHBoxLayout;
    for (QToolButton* b : imgVol)
        vol->addWidget(b);
    vol->addStretch();
    auto* speaking = new QHBoxLayout;
    speaking->addWidget(SpeakingBox);
    speaking->addWidget(imgSpeaking);
    speaking->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(imgStatus);
    top->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(txtFocus);
    buttons->addStretch();
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    auto* grid = new QGridLayout;
    grid->addLayout(speaking, 0, 0);
    grid->addWidget(cmdBox, 0, 1, 2, 1);
    grid->addLayout(vol, 1, 0);
    grid->addWidget(lblPress, 2, 1, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblStatus);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

frmVoiceChat::~frmVoiceChat() {
    // The child controls are deleted by the base class destructor, when this object is no longer a
    // complete frmVoiceChat. Cutting their signals here keeps a late disconnect from running a
    // handler on it.
    closing_ = true;
    // The controls go after the labels they would write to.
    IPPortS->disconnect(this);
    IPDaemonS->disconnect(this);
    Lumenfold->disconnect(this);
}

QString frmVoiceChat::StatusText() const {
    return lblStatus->text();
}

void frmVoiceChat::setStatus(const QString& text) {
    lblStatus->setText(text);
}

// Starts the calling side. Returns true once the offer is out and the window waits for the peer;
// on failure it shows the reason, closes the window and returns false. Listening comes before the
// offer because the offer must name the port really in use.
bool frmVoiceChat::VoiceRequest(const QString& Nickname) {
    const QPointer<frmVoiceChat> self(this);
    // The window may be destroyed while the message box is open, so it is closed only if it still
    // exists.
    auto fail = [&](const QString& text) {
        platform::MsgBox(text, platform::MbOkOnly + platform::MbCritical, windowTitle());
        if (self) close();
        return false;
    };
    // Must be running before the first ring below, since TimerRinging_Timer does nothing while
    // this timer is inactive.
    TimerRinging->start();
    CmdAccept->hide();
    Label1->setText(DecodeIrcxName(NarrowChars(Nickname)));
    setWindowTitle(Label1->text());
    imgSpeaking->clear();
    if (GetDccAddress().isEmpty()) return fail(QStringLiteral("Error sending voice chat request."));
    // The undecoded nickname is kept for the calls that identify the peer; the decoded form is
    // only for display.
    PeerName = Nickname;
    setStatus(QStringLiteral("Waiting for acknowledgement..."));
    // A configured port of 0 leaves the socket's own 0 in place, so a free port is picked and read
    // back after listening starts.
    if (AppSettings.DCCPort != 0) IPDaemonS->setLocalPort(AppSettings.DCCPort);
    if (!IPDaemonS->setListening(true) || IPDaemonS->LocalPort() == 0) {
        const QString why = IPDaemonS->LastErrorDescription();
        return fail(why.isEmpty() ? QStringLiteral("Error sending voice chat request.") : why);
    }
    // A box for an own address that is not IPv4 is the only way this fails.
    if (!SendDccOfferPair(NarrowChars(Nickname), "DCC VOIP IVCv1.0 ", QByteArray::number(IPDaemonS->LocalPort())))
        return fail(QStringLiteral("The own address ") + GetDccAddress() + QStringLiteral(" cannot be offered."));
    // Sending the offer may have cost the window; from here on members are used again.
    if (!self) return false;
    // Limits the wait for an answer. VoiceLinkConnected stops it when the peer connects in time.
    TimerFailed->start();
    // The first ring at once, then one per interval.
    QTimer::singleShot(0, this, &frmVoiceChat::TimerRinging_Timer);
    return true;
}

// Prepares the called side without connecting; that waits for the Accept button. An unusable
// address becomes an empty host and an unusable port becomes 0, and connectToPeer turns either
// into the failure path.
void frmVoiceChat::AcceptRequest(const QString& Nickname, const QString& IPAddress, const QString& Port) {
    CmdAccept->show();
    Label1->setText(DecodeIrcxName(NarrowChars(Nickname)));
    setWindowTitle(Label1->text());
    setStatus(QStringLiteral("You have received a voice chat request.  Would you like to accept it?"));
    PeerName = Nickname;
    IPPortS->setConnected(false);
    IPPortS->setRemoteHost(OfferAddress(IPAddress).value_or(QString()));
    imgSpeaking->clear();
    // Kept apart from the socket so that TimerAlt_Timer can tell whether a second address belongs
    // to this same call.
    OfferedPort = offerPort(Port);
    IPPortS->setRemotePort(OfferedPort);
}

void frmVoiceChat::CmdAccept_Click() {
    setStatus(QStringLiteral("Acknowledging voice chat request..."));
    // Stays disabled so that a second click cannot start another attempt over the running one.
    CmdAccept->setEnabled(false);
    connectToPeer();
}

// An attempt that cannot even start goes to TimerAlt here; one that fails later gets there through
// the Connected handler. Either way TimerAlt_Timer decides what comes next.
void frmVoiceChat::connectToPeer() {
    if (IPPortS->RemoteHost().isEmpty() || OfferedPort == 0 || !IPPortS->setConnected(true)) TimerAlt->start();
}

// Common to both sides once the link is up: ends ringing and the failure timeout, then opens the
// talk and volume controls.
void frmVoiceChat::VoiceLinkConnected() {
    TimerRinging->stop();
    lblPress->show();
    setStatus(QStringLiteral("DCC Voice connection established."));
    cmdBox->show();
    cmdTalk->setEnabled(true);
    CmdAccept->hide();
    CmdCancel->setText(QStringLiteral("&Close"));
    TimerFailed->stop();
    blnConnected = true;
    imgStatus->setPixmap(picture(LinkUp));
    // From here the space bar works as the talk key, because eventFilter watches this box for it.
    txtFocus->setFocus();
    showVolume(true);
}

void frmVoiceChat::Disconnected() {
    blnConnected = false;
    TimerRinging->stop();
    lblPress->hide();
    // During a recording the talk button stays, so that its release still arrives; cmdTalk_MouseUp
    // then disables and hides it because blnConnected is already false.
    if (!blnTalking) {
        cmdTalk->setEnabled(false);
        cmdBox->hide();
    }
    SpeakingBox->setPixmap(picture(SpeakerClosed));
    showVolume(false);
    TimerFailed->stop();
    imgSpeaking->clear();
    setStatus(QStringLiteral("DCC Voice connection closed."));
    imgStatus->setPixmap(picture(LinkDown));
}

void frmVoiceChat::showVolume(bool on) {
    for (QToolButton* b : imgVol)
        b->setVisible(on);
    if (on) ShowMuteState();
}

void frmVoiceChat::TimerAlt_Timer() {
    // In the stored reply, token 1 is the version word, 2 the address and 3 the port. With
    // OfferedPort 6891, a reply ending in "6891" is tried, while one with "6892" goes straight to
    // TimerFailed_Timer.
    TimerAlt->stop();
    ProgramState& st = State();
    const QString alt = QString::fromLatin1(st.DccAltReply);
    // The second address of this very call: a voice offer on the same port. Another kind of offer's
    // address (a file transfer's) is never called.
    const bool sameCall = !alt.isEmpty() && NextToken(alt, 1).compare(QLatin1String("IVCv1.0"), Qt::CaseInsensitive) == 0 &&
                          offerPort(NextToken(alt, 3)) == OfferedPort;
    if (!sameCall) {
        TimerFailed_Timer();
        return;
    }
    IPPortS->setConnected(false);
    IPPortS->setRemoteHost(OfferAddress(NextToken(alt, 2)).value_or(QString()));
    // Using up the reply limits this to one retry: if the second address fails too, the next tick
    // finds no reply and reports the failure.
    st.DccAltReply.clear();
    connectToPeer();
}

// The common end of a failed call, reached by timeout or directly from TimerAlt_Timer. It closes
// both sockets but leaves the window open with the failure status.
void frmVoiceChat::TimerFailed_Timer() {
    SpeakingBox->setPixmap(picture(SpeakerClosed));
    setStatus(QStringLiteral("DCC Voice connection failed."));
    IPDaemonS->setListening(false);
    IPPortS->setConnected(false);
    TimerFailed->stop();
    TimerRinging->stop();
}

void frmVoiceChat::TimerRinging_Timer() {
    // The queued first ring can arrive after the call was already answered or given up.
    if (!TimerRinging->isActive()) return;
    if (AppSettings.SoundEffects && !AppSettings.EffectCalling.isEmpty())
        if (frmMain* m = MainForm()) m->PlaySound(AppSettings.EffectCalling, true);
}

// --- push to talk ---

void frmVoiceChat::cmdTalk_MouseDown() {
    // setRecord(true) returns only when the recording is over, and events are handled meanwhile.
    // The order is press, setRecord(true), release with setRecord(false), then the lines after the
    // call. This flag keeps a second press from starting a nested recording.
    if (RecordLoopActive) return;
    lblPress->hide();
    if (!Lumenfold->CanRecord()) return;
    const QPointer<frmVoiceChat> self(this);
    setStatus(QStringLiteral("You are transmitting..."));
    cmdTalk->setIcon(picture(TalkDown));
    RecordLoopActive = true;
    blnTalking = true;
    Lumenfold->setRecord(true);
    // The window may have been closed and destroyed during the recording.
    if (!self) return;
    blnTalking = false;
    cmdTalk->setIcon(picture(TalkUp));
    RecordLoopActive = false;
    cmdTalk->setEnabled(true);
    // If the link dropped meanwhile, the closed status written by Disconnected stays.
    if (blnConnected) setStatus(QStringLiteral("You have stopped transmitting."));
}

// Ends a transmission started by mouse or key. setRecord(false) lets the waiting call in
// cmdTalk_MouseDown return, and the button then follows the present link state, catching up on a
// disconnect that came while it was held.
void frmVoiceChat::cmdTalk_MouseUp() {
    if (blnSendingByKey) blnSendingByKey = false;
    Lumenfold->setRecord(false);
    cmdTalk->setEnabled(blnConnected);
    cmdBox->setVisible(blnConnected);
}

// Once the focus is elsewhere the release of the space bar no longer arrives here, and the
// recording would run on. A transmission held by the mouse is left alone.
void frmVoiceChat::lostFocus() {
    if (!blnSendingByKey) return;
    blnSendingByKey = false;
    cmdTalk_MouseUp();
}

// The called side owns IPPortS and the calling side an accepted connection, so whichever exists
// tells the role. With neither, the chunk is dropped.
void frmVoiceChat::sendChunk(const QByteArray& Data) {
    if (IPPortS->Connected())
        IPPortS->setDataToSendB(Data);
    else if (LinkConnection != 0)
        IPDaemonS->setDataToSendB(LinkConnection, Data);
}

bool frmVoiceChat::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == cmdTalk) {
        // Qt delivers the second of two quick presses as a double click, so it has to count as a
        // press too.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            if (cmdTalk->isEnabled()) cmdTalk_MouseDown();
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            cmdTalk_MouseUp();
            return true;
        }
        return false;
    }
    if (watched == txtFocus) {
        if (type == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // The space bar does not start over speech that is playing. RecordLoopActive also
            // holds off the repeated presses sent while the key stays down.
            if (k->key() == Qt::Key_Space && blnConnected && !blnTalking && !RecordLoopActive) {
                // Set before the call, which returns only after the recording: the key release
                // handled in between must find it set.
                blnSendingByKey = true;
                cmdTalk_MouseDown();
            }
            // No key reaches the box.
            return true;
        }
        if (type == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(event);
            // The system's auto-repeat sends a release before every repeated press: only the real
            // release ends the transmission.
            if (k->key() == Qt::Key_Space && !k->isAutoRepeat() && blnSendingByKey) {
                blnSendingByKey = false;
                cmdTalk_MouseUp();
            }
            return true;
        }
        // Input methods can deliver text without key presses, so they are blocked separately to
        // keep the box empty.
        if (type == QEvent::InputMethod) return true;
        if (type == QEvent::FocusOut) lostFocus();
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (watched == imgVol[i] && type == QEvent::MouseButtonPress) {
            imgVol_MouseDown(i);
            // Returns without touching members, as the window may be gone after imgVol_MouseDown.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmVoiceChat::changeEvent(QEvent* event) {
    // Switching to another window while the space bar is held ends the transmission.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) lostFocus();
    QWidget::changeEvent(event);
}

// --- speaking indicator and volume ---

void frmVoiceChat::Timer_Timer() {
    const QString talking = Label1->text() + kTalking;
    // Speech still playing after the link dropped leaves the closed status standing.
    if (blnTalking && blnConnected) {
        setStatus(talking);
        // The picture alternates per tick: with SpeakingBlink false the talking speaker is drawn,
        // on the next tick it is cleared.
        const bool wasOff = !SpeakingBlink;
        SpeakingBlink = !SpeakingBlink;
        if (wasOff)
            imgSpeaking->setPixmap(picture(SpeakerTalking));
        else
            imgSpeaking->clear();
        // Paints at once instead of waiting for the event loop's next paint.
        imgSpeaking->repaint();
        return;
    }
    // Replaces the status only if it still shows the talking text, so a message written since,
    // such as the closed status, is kept.
    if (lblStatus->text() == talking) setStatus(Label1->text() + QStringLiteral(" stopped talking."));
    Timer->stop();
    imgSpeaking->clear();
}

void frmVoiceChat::imgVol_MouseDown(int Index) {
    const QPointer<frmVoiceChat> self(this);
    if (Index == 0)
        Lumenfold->VolumeUp();
    else if (Index == 1)
        Lumenfold->VolumeDown();
    else
        Lumenfold->VolumeMute();
    // Lets pending events run before the mute state is read back. The window can be closed during
    // this, hence the guard.
    QCoreApplication::processEvents();
    if (self) ShowMuteState();
}

void frmVoiceChat::ShowMuteState() {
    // True while the speakers sound.
    MuteShown = Lumenfold->IsMuted();
    imgVol[2]->setIcon(picture(MuteShown ? VolSound : VolMuted));
}

void frmVoiceChat::closeEvent(QCloseEvent* event) {
    // Set first, so that a peer connecting during the shutdown is turned away instead of becoming
    // the call.
    closing_ = true;
    // A recording in progress ends with the window.
    Lumenfold->setRecord(false);
    blnSendingByKey = false;
    IPPortS->setConnected(false);
    IPDaemonS->setListening(false);
    if (LinkConnection != 0) IPDaemonS->Disconnect(LinkConnection);
    // Destruction follows the close only later, so the timers are stopped here to keep them from
    // ringing or changing the status in between.
    for (QTimer* t : {TimerRinging, TimerFailed, TimerAlt, Timer, TimerVol})
        t->stop();
    QWidget::closeEvent(event);
}
