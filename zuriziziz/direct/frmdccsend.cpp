/*
 * Window that carries one direct file transfer, as sender or as receiver. SendRequest makes it the
 * sender: it listens on a local port, offers the file in a private message, and once a peer
 * connects a timer pumps blocks to it while the peer's counts let further blocks go. GetFile makes
 * it the receiver: it shows the offer, the buttons settle the save path, and the client socket
 * then writes what arrives to disk. tranMode_ tells the two roles apart, and httpMode_ replaces
 * the counts with an HTTP request and reply. ended_ marks a finished transfer, so that late socket
 * and timer events change nothing.
 */
#include "zuriziziz/direct/frmdccsend.h"

#include "kit/ipdaemons.h"
#include "kit/ipports.h"
#include "platform/messagebox.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/dccoffers.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace zz;

namespace {

// The block size follows the measured speed between these two bounds; displayUpdate works it out
// once a second.
constexpr qint64 kMinBlock = 1024;
constexpr qint64 kMaxBlock = 131072;
// A DCC acknowledgement is a 4-byte count, so totals are sent modulo this value.
constexpr qint64 kAckModulus = qint64(1) << 32;
// A reply header longer than this is no header.
constexpr qsizetype kMaxHeader = 64 * 1024;

const QString kFailed = QStringLiteral("File transfer failed.");
const QString kSent = QStringLiteral("File sent successfully.");
const QString kReceived = QStringLiteral("File received successfully.");
const QString kConnecting = QStringLiteral("Attempting to connect...");

// Types that this desktop opens as programs, refused beside the user's list.
const QString kProgramTypes = QStringLiteral("desktop;sh;bash;zsh;csh;ksh;fish;command;appimage;run;bin;elf;"
                                             "out;x86_64;jar;py;pl;rb;php;deb;rpm;snap;flatpakref;flatpakrepo");

// A twip is 1/1440 inch: at 96 dpi 15 twips make one pixel, so 4575 gives 305. Heights use the
// horizontal dpi too, which keeps the proportions.
int twips(const QWidget* w, double t) {
    return int(std::lround(t * w->logicalDpiX() / 1440.0));
}

// Scales by the parent's dpi, so that siblings line up; a widget without a parent uses its own.
void place(QWidget* w, double left, double top, double width, double height) {
    const QWidget* ref = w->parentWidget() ? w->parentWidget() : w;
    w->setGeometry(twips(ref, left), twips(ref, top), twips(ref, width), twips(ref, height));
}

// Plain text matters because labels show names chosen by the peer; QLabel would otherwise render a
// name that looks like markup.
QLabel* label(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, double left, bool shown) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    place(b, left, 1920, 1005, 375);
    b->setVisible(shown);
    return b;
}

// The user's pattern syntax: "*" any run, "?" one character, "#" one digit, "[...]" one of a list.
QRegularExpression patternExpression(const QString& pattern) {
    // Translates character by character: "*.ex?" becomes ".*\.ex.", with the dot escaped so that
    // it matches just a dot.
    QString re;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'*') {
            re += QStringLiteral(".*");
        } else if (c == u'?') {
            re += u'.';
        } else if (c == u'#') {
            re += QStringLiteral("[0-9]");
        } else if (c == u'[') {
            // A bracket that is never closed stands for itself, so "a[b" matches the name "a[b".
            const qsizetype end = pattern.indexOf(u']', i + 1);
            if (end < 0) {
                re += QStringLiteral("\\[");
                continue;
            }
            QString inner = pattern.mid(i + 1, end - i - 1);
            QString cls = QStringLiteral("[");
            // A leading "!" negates the list: "[!0-9]" becomes "[^0-9]".
            if (inner.startsWith(u'!')) {
                cls += u'^';
                inner.remove(0, 1);
            }
            // The hyphen stays bare so that ranges keep working; escaping it would turn "a-c" into
            // three separate characters.
            for (const QChar ch : inner)
                cls += ch == u'-' ? QString(u'-') : QRegularExpression::escape(QString(ch));
            re += cls + u']';
            // Jumps to the closing bracket, and the loop's own step then moves past it.
            i = end;
        } else {
            re += QRegularExpression::escape(QString(c));
        }
    }
    // Anchored, so the whole name has to match: "*.sh" takes "a.sh" but not "a.sh.txt".
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::DotMatchesEverythingOption);
}

// Tokens of resume texts, as bytes.
QByteArray token(const QString& text, int i) {
    return NarrowChars(NextToken(text, i));
}

// A peer may send the name back in double quotes, so both spellings count as equal.
bool sameName(const QByteArray& got, const QByteArray& ours) {
    return got == ours || got == '"' + ours + '"';
}

// Resume texts hold name, port and position in that order. A position that is missing, not a
// number, too large for 64 bits or negative gives no value, and the callers then ignore the
// message.
std::optional<qint64> position(const QString& text) {
    bool ok = false;
    const qint64 v = token(text, 3).toLongLong(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

// Whole seconds, so that comparing with lastSecond_ lets the rate code run about once a second
// however often data or ticks come.
qint64 nowSecond() {
    return qint64(std::floor(UnixTimeNow()));
}

} // namespace

frmDCCSend::frmDCCSend(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmDCCSend"));
    // Closing deletes the window, which is why code that runs a modal dialog checks a QPointer to
    // it before touching members again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowTitle(QStringLiteral("File Transfer"));
    setFixedSize(twips(this, 4575), twips(this, 2505));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);
    setAutoFillBackground(true);

    // The third caption is null because that row creates lblMode instead, whose text changes
    // between "Sent:" and "Received:".
    static const char* captions[] = {"Filename:", "Size:", nullptr, "Rate:", "Status:"};
    QLabel** values[] = {&lblFilename, &lblSize, &lblProcessed, &lblRate, &lblStatus};
    static const char* names[] = {"lblFilename", "lblSize", "lblProcessed", "lblRate", "lblStatus"};
    for (int row = 0; row < 5; ++row) {
        QLabel* cap = row == 2 ? (lblMode = label(this, "lblMode", QStringLiteral("Sent:")))
                               : label(this, "lblCaption", QString::fromLatin1(captions[row]));
        cap->setAlignment(Qt::AlignRight | Qt::AlignTop);
        place(cap, 90, 60 + 300 * row, 930, 255);
        *values[row] = label(this, names[row]);
        place(*values[row], 1140, 60 + 300 * row, 3255, 255);
    }

    Warning = new QFrame(this);
    Warning->setObjectName(QStringLiteral("Warning"));
    Warning->setAutoFillBackground(true);
    place(Warning, 30, 570, 4395, 915);
    QFont bold = font();
    bold.setBold(true);
    // The shadow is created first so that the red heading is stacked above it; the 15-twip offset
    // between them is one pixel at 96 dpi.
    lblHeadingShadow = label(Warning, "lblHeadingShadow", QStringLiteral("WARNING"));
    lblHeading = label(Warning, "lblHeading", QStringLiteral("WARNING"));
    for (QLabel* h : {lblHeadingShadow, lblHeading}) {
        h->setFont(bold);
        h->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    place(lblHeadingShadow, 765, 45, 2895, 255);
    place(lblHeading, 750, 30, 2895, 255);
    lblHeading->setStyleSheet(QStringLiteral("color: red;"));
    lblHeadingShadow->setStyleSheet(QStringLiteral("color: black;"));
    lblWarning = label(Warning, "lblWarning",
                       QStringLiteral("You should only accept this file if you know the person and are expecting it.  "
                                      "It can be dangerous to accept files from people you do not know."));
    lblWarning->setFont(bold);
    lblWarning->setWordWrap(true);
    lblWarning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(lblWarning, 75, 285, 4290, 795);
    Warning->hide();

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    place(Progress, 60, 1560, 4335, 255);

    cmdRename = button(this, "cmdRename", QStringLiteral("Re&name"), 160, false);
    cmdResume = button(this, "cmdResume", QStringLiteral("&Resume"), 1240, false);
    CmdAction = button(this, "CmdAction", QStringLiteral("&Accept"), 2340, false);
    CmdCancel = button(this, "CmdCancel", QStringLiteral("&Cancel"), 3450, true);
    connect(cmdRename, &QPushButton::clicked, this, &frmDCCSend::renameClicked);
    connect(cmdResume, &QPushButton::clicked, this, &frmDCCSend::resumeClicked);
    connect(CmdAction, &QPushButton::clicked, this, &frmDCCSend::actionClicked);
    connect(CmdCancel, &QPushButton::clicked, this, &frmDCCSend::cancelClicked);

    // Each tick hands over at most one block, so this interval and the block size together cap the
    // sending speed: about 12 ticks a second, at 1024 bytes each for the smallest block.
    Timer1 = new QTimer(this);
    Timer1->setInterval(80);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &frmDCCSend::pumpTick);
    // Gives the peer one minute to connect after an offer; serverConnected stops it.
    TimerFailed = new QTimer(this);
    TimerFailed->setInterval(60000);
    connect(TimerFailed, &QTimer::timeout, this, &frmDCCSend::failedTimeout);
    // Puts a short pause between a failed connection and the next step, so that the socket is not
    // reused from inside its own event.
    TimerAlt = new QTimer(this);
    TimerAlt->setInterval(100);
    TimerAlt->setSingleShot(true);
    connect(TimerAlt, &QTimer::timeout, this, &frmDCCSend::otherAddress);

    // The client socket serves receiving; its handlers return at once while the window is sending.
    IPPort = new kit::IPPortS(this);
    connect(IPPort, qOverload<int, const QString&>(&kit::IPPortS::Connected), this,
            [this](int status, const QString&) { clientConnected(status); });
    connect(IPPort, &kit::IPPortS::DataIn, this, [this](const QByteArray& data, bool) { clientData(data); });
    connect(IPPort, &kit::IPPortS::Disconnected, this, [this](int, const QString&) { clientClosed(); });

    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

frmDCCSend::~frmDCCSend() {
    closeFile();
}

QString frmDCCSend::FileCaption() const {
    return lblFilename->text();
}

QString frmDCCSend::SafeReceivedName(const QString& Offered) {
    // Lets the offered name through unchanged or replaces it as a whole, because it is later
    // joined to a folder path. "../a.txt" contains a slash and gives "Unknown", while "a b.txt"
    // stays. The length is counted in bytes, as file systems commonly limit it, not in characters.
    const QByteArray bytes = NarrowChars(Offered);
    bool control = false;
    for (const char c : bytes)
        control = control || uchar(c) < 0x20 || uchar(c) == 0x7F;
    if (bytes.isEmpty() || bytes == "." || bytes == ".." || bytes.size() > 255 || control || bytes.contains('/') ||
        bytes.contains('\\'))
        return QStringLiteral("Unknown");
    return Offered;
}

bool frmDCCSend::IsBlockedType(const QString& Name, const QString& List) {
    // Name and patterns are both lowered, so case does not matter. The built-in types are added to
    // the user's list, so they apply even when that list is empty.
    const QString lower = Name.toLower();
    QStringList entries = List.split(u';', Qt::SkipEmptyParts);
    entries += kProgramTypes.split(u';');
    for (const QString& entry : entries) {
        // An entry without a dot is an extension, so "exe" becomes "*.exe"; an entry with a dot,
        // such as "setup*.exe", is used as a whole pattern.
        const QString pattern = entry.contains(u'.') ? entry.toLower() : QStringLiteral("*.") + entry.toLower();
        if (patternExpression(pattern).match(lower).hasMatch()) return true;
    }
    return false;
}

// --- sending ---

bool frmDCCSend::SendRequest(const QString& Nickname, const QString& Filename) {
    Warning->hide();
    CmdCancel->setText(QStringLiteral("&Cancel"));
    setWindowTitle(DecodeIrcxName(NarrowChars(Nickname)));
    lblRate->clear();
    lblProcessed->clear();
    lblMode->setText(QStringLiteral("Sent:"));
    tranMode_ = true;
    ended_ = false;
    // The message box runs its own event loop, in which the window can be closed and deleted,
    // hence the check before close(). Callers return the result straight away and touch no member
    // after it.
    auto refuse = [this](const QString& text) {
        QPointer<frmDCCSend> self(this);
        platform::MsgBox(text, platform::MbCritical | platform::MbOkOnly);
        if (self) close();
        return false;
    };
    QString primary, secondary;
    GetDccAddresses(primary, secondary);
    // The DCC offer carries the address as a number, so without one the request ends here, before
    // a port is opened.
    const std::optional<QByteArray> number = AddressNumber(primary);
    if (primary.isEmpty() || !number) return refuse(QStringLiteral("Error sending file request."));
    const QFileInfo info(Filename);
    if (!info.isFile() || !info.isReadable())
        return refuse(QStringLiteral("The file %1 cannot be read.").arg(info.fileName()));
    filename_ = Filename;
    PeerNickname = Nickname;
    Progress->setValue(0);
    TotalSize = info.size();
    lblSize->setText(FormatByteSize(double(TotalSize)));
    // The fields of an offer are separated by spaces, so "my song.mp3" is offered as
    // "my_song.mp3"; filename_ keeps the real path for opening.
    DisplayName = FileNameFromPath(Filename).replace(u' ', u'_');
    lblFilename->setText(DisplayName);
    lblStatus->setText(QStringLiteral("Waiting for file to be accepted..."));

    // Retry calls this method again on the same window, so every counter, buffer and flag of the
    // previous attempt has to be reset before the new server can raise events.
    BlockSize = kMinBlock;
    AckedBytes = ReadPosition = FileLength = HandedOver = BlockStart = 0;
    pending_.clear();
    blockPending_ = ReadAll = AllHandedOver = seekPending_ = replied_ = false;
    rateSamples_.fill(0);
    rateBase_ = 0;
    ackBuffer_.clear();
    request_.clear();
    conn_ = 0;
    IPPort->setRemoteHost(QString());
    IPPort->setRemotePort(0);

    newServer();
    // A configured port of 0 leaves the port unset; the one really in use is read back below,
    // after listening has begun, because the offer has to name it.
    if (AppSettings.DCCPort != 0) IPDaemon->setLocalPort(AppSettings.DCCPort);
    if (!IPDaemon->setListening(true) || IPDaemon->LocalPort() == 0)
        return refuse(IPDaemon->LastErrorDescription().isEmpty() ? QStringLiteral("Error sending file request.")
                                                                  : IPDaemon->LastErrorDescription());
    localPort_ = IPDaemon->LocalPort();
    // A slash in the nickname selects the HTTP form of transfer; GetFile uses the same test, so
    // the two ends must agree on it.
    httpMode_ = Nickname.contains(u'/');
    const QByteArray nick = NarrowChars(Nickname);
    const QByteArray name = EncodeForTarget(DisplayName, QByteArrayView());
    const QByteArray port = QByteArray::number(localPort_);
    // HTTP offers go out once for each known address and carry no size; the receiver learns it
    // from the reply header. The DCC form lists name, address, port and size, so the two pieces
    // passed to SendDccOfferPair leave the address out.
    if (httpMode_) {
        for (const QString& address : {primary, secondary})
            if (!address.isEmpty()) sendCtcp("DCC SEND http://" + NarrowChars(address) + ':' + port + '/' + name);
    } else if (!SendDccOfferPair(nick, "DCC SEND " + name + ' ', port + ' ' + QByteArray::number(TotalSize))) {
        return refuse(QStringLiteral("Error sending file request."));
    }
    // The minute starts only when the offer is out; every refusal above returns without starting
    // it.
    TimerFailed->start();
    return true;
}

void frmDCCSend::newServer() {
    shutdownServer();
    // The old server's connections are numbered as the new one's will be: none of its events may
    // reach this window any more.
    if (IPDaemon) {
        IPDaemon->disconnect(this);
        IPDaemon->deleteLater();
    }
    IPDaemon = new kit::IPDaemonS(this);
    connect(IPDaemon, &kit::IPDaemonS::Connected, this, &frmDCCSend::serverConnected);
    connect(IPDaemon, &kit::IPDaemonS::DataIn, this,
            [this](int id, const QByteArray& data, bool) { serverData(id, data); });
    connect(IPDaemon, &kit::IPDaemonS::Disconnected, this, [this](int id, int, const QString&) { serverClosed(id); });
}

void frmDCCSend::shutdownServer() {
    if (!IPDaemon) return;
    // Listening stops first, so that no new peer can arrive while the current one is dropped. A
    // conn_ of 0 means that nobody has connected.
    IPDaemon->setListening(false);
    if (conn_) IPDaemon->Disconnect(conn_);
}

void frmDCCSend::sendCtcp(const QByteArray& request) {
    // CTCP wraps a request in 0x01 bytes inside an ordinary PRIVMSG. Without a main window or chat
    // object nothing is sent and the caller is not told.
    if (frmMain* main = MainForm(); main && main->IRCChat())
        main->IRCChat()->Send("PRIVMSG " + NarrowChars(PeerNickname) + " :\x01" + request + '\x01');
}

void frmDCCSend::Accept(const QString& Message) {
    // Only before the peer connected: a new start position in the middle of a stream would
    // corrupt the file.
    if (!tranMode_ || conn_ != 0 || ended_) return;
    const std::optional<qint64> pos = position(Message);
    if (!pos) return;
    // The bytes the peer already has count as sent and acknowledged. For a resume at 5000, reading
    // and progress start at 5000, and rateBase_ keeps those bytes out of the measured speed.
    AckedBytes = ReadPosition = HandedOver = rateBase_ = *pos;
    // Non-zero samples make the rate label show the five-sample average from the start.
    rateSamples_.fill(512);
    // The file is opened only when the peer connects, so the seek is left to the first block in
    // pumpTick.
    seekPending_ = true;
    // The peer's own text goes back unchanged, so it finds the name, port and position it asked
    // for.
    sendCtcp("DCC ACCEPT " + NarrowChars(Message));
}

void frmDCCSend::serverConnected(int id, int status, const QString& description) {
    if (status != 0) {
        // A failure counts only while no peer is connected or when it concerns the accepted one;
        // others must not end a running transfer.
        if (conn_ == 0 || id == conn_) senderClosed();
        return;
    }
    // One offer serves one peer: a second connection, or one that comes after the end, is dropped.
    if (conn_ != 0 || ended_) {
        IPDaemon->Disconnect(id);
        return;
    }
    conn_ = id;
    IPDaemon->setListening(false);
    ackBuffer_.clear();
    TimerFailed->stop();
    lblStatus->setText(QStringLiteral("Sending file..."));
    file_.setFileName(filename_);
    if (!file_.open(QIODevice::ReadOnly)) {
        QPointer<frmDCCSend> self(this);
        platform::MsgBox(file_.errorString(), platform::MbCritical | platform::MbOkOnly);
        if (self) senderClosed();
        return;
    }
    // Measured at opening and used for reading; TotalSize remains the size that was offered.
    FileLength = file_.size();
    Q_UNUSED(description);
    // A DCC peer expects data at once, while an HTTP peer first sends its request, so serverData
    // starts the pump in that case.
    if (!httpMode_) Timer1->start();
}

void frmDCCSend::serverData(int id, const QByteArray& data) {
    if (!tranMode_ || id != conn_ || ended_) return;
    if (httpMode_) {
        if (replied_) return;
        request_ += data;
        // The request can arrive in pieces and is collected up to the blank line. Without one,
        // more than 64 KiB ends the transfer, which bounds the buffer.
        if (!request_.contains("\r\n\r\n")) {
            if (request_.size() > kMaxHeader) senderClosed();
            return;
        }
        replied_ = true;
        // The announced length is the size found at opening, the same one pumpTick reads up to.
        // The timer starts after this call so that the header goes ahead of the first block.
        IPDaemon->setDataToSendB(conn_, "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Type: text/html\r\n"
                                        "Content-Length: " +
                                            QByteArray::number(FileLength) + "\r\n\r\n");
        Timer1->start();
        return;
    }
    // TCP can split or join the counts. From 6 buffered bytes one count is read and the last 2
    // wait for the next packet.
    ackBuffer_ += data;
    qsizetype at = 0;
    while (ackBuffer_.size() - at >= 4) {
        const auto* b = reinterpret_cast<const uchar*>(ackBuffer_.constData() + at);
        // The count is in network byte order: 00 00 04 00 is 1024.
        const qint64 low = (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
        // The count wraps at 2^32: the full value is the one nearest below what was handed over.
        qint64 full = (HandedOver & ~(kAckModulus - 1)) | low;
        // With 4294968296 bytes handed over (2^32 + 1000) and a count of 4294967000, the upper
        // bits give 8589934296, which is too much, so one modulus comes off and 4294967000
        // remains. The second condition keeps the value from going negative during the first 4
        // GiB.
        if (full > HandedOver && full >= kAckModulus) full -= kAckModulus;
        // No peer can have more than it was given.
        AckedBytes = std::min(full, HandedOver);
        at += 4;
    }
    ackBuffer_.remove(0, at);
}

// Works in three stages: blocks are read into pending_ and handed over, AllHandedOver is set once
// the end is reached, and after that the ticks only wait for the peer's count. A 2500-byte file
// with 1024-byte blocks goes out as 1024, 1024 and 452.
void frmDCCSend::pumpTick() {
    if (ended_ || !IPDaemon) return;
    const qint64 now = nowSecond();
    if (AllHandedOver) {
        if (AckedBytes >= TotalSize) {
            // Set before the server is shut down, so that a close event this may raise finds the
            // transfer already ended.
            ended_ = true;
            Timer1->stop();
            shutdownServer();
            lblProcessed->setText(FormatByteSize(double(AckedBytes)));
            lblStatus->setText(kSent);
            Progress->setValue(100);
            CmdCancel->setText(QStringLiteral("&Close"));
            displayUpdate(true, now);
            closeFile();
            giveSlotBack();
            return;
        }
    } else {
        // The next block is read only when the previous one is completely gone, so pending_ holds
        // one block at most.
        if (!ReadAll && !blockPending_) {
            if (seekPending_) {
                seekPending_ = false;
                if (ReadPosition <= FileLength) file_.seek(ReadPosition);
            }
            BlockStart = ReadPosition;
            qint64 want = BlockSize;
            if (ReadPosition + BlockSize > FileLength) {
                const qint64 rest = FileLength - ReadPosition;
                // Reached by an empty file or a resume exactly at the end. The next tick then sets
                // AllHandedOver, and the one after it checks the count.
                if (rest == 0) {
                    closeFile();
                    ReadAll = true;
                    return;
                }
                if (rest < 0) {
                    // A resume position beyond the end: nothing of this file can follow.
                    senderFailed();
                    return;
                }
                want = rest;
            }
            pending_ = file_.read(want);
            // A short read means the file changed or failed; sending less than planned would leave
            // ReadPosition ahead of the data.
            if (pending_.size() != want) {
                senderFailed();
                return;
            }
            ReadPosition += want;
            blockPending_ = true;
        }
        if (ReadAll && !blockPending_) {
            AllHandedOver = true;
        } else if (blockPending_ && AckedBytes + BlockSize >= BlockStart) {
            // A connection that takes only part leaves the rest for the next tick: the pump never
            // spins on a peer that does not read.
            const bool taken = IPDaemon->setDataToSendB(conn_, pending_);
            // When the call does not take everything, BytesSent tells how much it took, and that
            // part is cut from pending_ below.
            const qint64 n = taken ? pending_.size() : IPDaemon->BytesSent();
            HandedOver += n;
            // HTTP peers send no counts, so bytes given to the socket stand in for acknowledged
            // ones; otherwise the window would stay shut and the end would not be reached.
            if (httpMode_) AckedBytes += n;
            if (taken) {
                pending_.clear();
                blockPending_ = false;
                // The last block is gone: nothing is left to read.
                if (ReadPosition >= FileLength) {
                    ReadAll = true;
                    closeFile();
                    AllHandedOver = true;
                }
            } else {
                pending_.remove(0, n);
            }
        }
    }
    if (now != lastSecond_) displayUpdate(false, now);
}

void frmDCCSend::displayUpdate(bool finishing, qint64 now) {
    if (!finishing) {
        // Moves each sample one place older; the oldest wraps round to index 0 and is overwritten
        // there, so {5,4,3,2,1} becomes {new,5,4,3,2}. The finishing call adds none, since its
        // second is incomplete.
        std::rotate(rateSamples_.rbegin(), rateSamples_.rbegin() + 1, rateSamples_.rend());
        rateSamples_[0] = AckedBytes - rateBase_;
    }
    if (!AllHandedOver) {
        qint64 sum = 0;
        for (const qint64 s : rateSamples_)
            sum += s;
        // Until the fifth sample is non-zero the newest one is shown alone, because an average
        // over unfilled places would read too low.
        lblRate->setText(FormatByteSize(rateSamples_[4] != 0 ? double(sum) / 5 : double(rateSamples_[0])));
    }
    showProgress(AckedBytes);
    // The next blocks hold twice the last second's bytes, within the bounds: 20000 gives 40000, a
    // stall gives 1024, and 100000 is cut to 131072.
    BlockSize = std::clamp<qint64>(2 * rateSamples_[0], kMinBlock, kMaxBlock);
    rateBase_ = AckedBytes;
    lastSecond_ = now;
}

void frmDCCSend::senderFailed() {
    // Goes first for the same reason as at the successful end: shutting the server down must not
    // lead back here through senderClosed.
    ended_ = true;
    Timer1->stop();
    closeFile();
    shutdownServer();
    lblStatus->setText(kFailed);
    // This caption is also what makes actionClicked start the offer again.
    CmdAction->setText(QStringLiteral("&Retry"));
    CmdAction->show();
    CmdAction->setEnabled(true);
    CmdCancel->setText(QStringLiteral("&Close"));
    giveSlotBack();
}

void frmDCCSend::serverClosed(int id) {
    if (!tranMode_ || id != conn_) return;
    senderClosed();
}

void frmDCCSend::senderClosed() {
    if (ended_) return;
    closeFile();
    showProgress(AckedBytes);
    lblProcessed->setText(FormatByteSize(double(AckedBytes)));
    // A peer may close as soon as it has everything, before the next tick sees the final count, so
    // a close can be a success. It needs both the offered size acknowledged and the whole opened
    // file handed over; 2048 of 2500 acknowledged is a failure.
    if (AckedBytes >= TotalSize && HandedOver >= FileLength) {
        ended_ = true;
        Timer1->stop();
        lblStatus->setText(kSent);
        Progress->setValue(100);
        CmdCancel->setText(QStringLiteral("&Close"));
        giveSlotBack();
    } else {
        senderFailed();
    }
}

void frmDCCSend::failedTimeout() {
    TimerFailed->stop();
    if (!ended_) senderFailed();
}

// --- receiving ---

void frmDCCSend::GetFile(const QString& Nickname, const QString& Filename, const QString& IPAddress, int Port,
                         qint64 Size) {
    httpMode_ = Nickname.contains(u'/');
    CmdAction->show();
    setWindowTitle(DecodeIrcxName(NarrowChars(Nickname)));
    QString name = Filename;
    QString host = IPAddress;
    int port = Port;
    if (Filename.toLower().startsWith(QLatin1String("http://"))) {
        // Seven characters are the scheme. From "host:8080/song.mp3" come the host "host", port
        // 8080 and the name "song.mp3". Without a slash the name is empty, which SafeReceivedName
        // later turns into "Unknown".
        const QString rest = Filename.mid(7);
        const qsizetype slash = rest.indexOf(u'/');
        name = slash < 0 ? QString() : rest.mid(slash + 1);
        host = slash < 0 ? rest : rest.left(slash);
        port = 0;
        if (const qsizetype colon = host.indexOf(u':'); colon >= 0) {
            const QString digits = host.mid(colon + 1);
            qsizetype n = 0;
            // Stops at nine digits so that the number fits an int; text after the digits is
            // ignored, and no digits at all give port 0.
            while (n < digits.size() && digits.at(n).isDigit() && n < 9)
                ++n;
            port = digits.left(n).toInt();
            host = host.left(colon);
        }
    }
    CmdAction->setEnabled(true);
    CmdCancel->setText(QStringLiteral("&Reject"));
    place(lblWarning, 75, 285, 4290, 795);
    // Judged by the offered name, before it is replaced for saving. Beyond disabling the button,
    // blocked_ makes accept, overwrite, resume and rename return at once.
    blocked_ = IsBlockedType(name, AppSettings.BlockTypes);
    if (blocked_) {
        CmdAction->setEnabled(false);
        lblHeading->setText(QStringLiteral("HAZARDOUS FILE - BLOCKED"));
        lblHeadingShadow->setText(QStringLiteral("HAZARDOUS FILE - BLOCKED"));
        place(lblWarning, 75, 405, 4290, 795);
        lblWarning->setText(QStringLiteral("This file could be hazardous to your computer and has been blocked."));
        CmdCancel->setText(QStringLiteral("&Close"));
    }
    cmdRename->hide();
    // Kept exactly as offered, because resume requests, their answers, the second address and the
    // HTTP request all refer to the file by this name; filename_ is the local one.
    OfferedName = name;
    Warning->show();
    lblMode->setText(QStringLiteral("Received:"));
    lblRate->clear();
    lblProcessed->clear();
    tranMode_ = false;
    PeerNickname = Nickname;
    ReceivedBytes = 0;
    filename_ = SafeReceivedName(name);
    Progress->setValue(0);
    lblFilename->setText(DecodeForTarget(NarrowChars(filename_), QByteArrayView()));
    lblSize->setText(httpMode_ ? QString() : FormatByteSize(double(Size)));
    TotalSize = std::max<qint64>(Size, 0);
    localPort_ = 0;
    lblStatus->clear();
    // Kept to name the offer in a resume request and to recognise the answer to it.
    remotePort_ = port;
    IPPort->setRemoteHost(OfferAddress(host).value_or(QString()));
    IPPort->setRemotePort(port);
}

QString frmDCCSend::askSavePath(const QString& proposed) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog does not ask about an existing file because this window offers Overwrite, Resume
    // and Rename itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("All Files (*.*)"));
    const QFileInfo info(proposed);
    // A path of "." means the proposal names no folder, so the dialog keeps its own starting
    // folder.
    if (info.path() != QLatin1String(".")) dialog.setDirectory(info.path());
    dialog.selectFile(info.fileName());
    QPointer<frmDCCSend> self(this);
    // An empty result stands both for a cancelled dialog and for a window deleted meanwhile, so
    // callers check their own QPointer first.
    if (platform::ExecModal(&dialog) != QDialog::Accepted || !self) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void frmDCCSend::offerExisting(qint64 existing) {
    cmdResume->show();
    // Only a shorter local file can be continued; one of equal or greater size leaves Overwrite
    // and Rename.
    cmdResume->setEnabled(existing < TotalSize);
    CmdAction->setText(QStringLiteral("&Overwrite"));
    CmdAction->setEnabled(true);
    cmdRename->show();
    cmdRename->setEnabled(true);
}

void frmDCCSend::actionClicked() {
    // The caption is the button's state: Accept, Overwrite and Open belong to receiving, Retry to
    // sending. A changed caption text has to be changed here and wherever it is set.
    const QString what = CmdAction->text();
    if (what == QLatin1String("&Accept")) {
        if (tranMode_ || blocked_) return;
        Warning->hide();
        const QString shown = lblFilename->text();
        // Four characters hold either a dot and three letters or a four-letter type, which is why
        // "midi" and "jpeg" stand in the lists without a dot. "song.mp3" gives ".mp3" and proposes
        // the music folder.
        const QString last = shown.right(4).toLower();
        static const QStringList music = {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".mid"),
                                          QStringLiteral(".rmi"), QStringLiteral("midi"), QStringLiteral(".snd"),
                                          QStringLiteral(".aif"), QStringLiteral(".asf"), QStringLiteral(".wma")};
        static const QStringList pictures = {QStringLiteral("jpeg"), QStringLiteral(".jpg"), QStringLiteral(".bmp"),
                                             QStringLiteral(".gif"), QStringLiteral(".png"), QStringLiteral(".psd"),
                                             QStringLiteral(".pdd"), QStringLiteral(".tif")};
        const int folder = music.contains(last) ? FolderMusic : pictures.contains(last) ? FolderPictures : FolderDocuments;
        QPointer<frmDCCSend> self(this);
        const QString path = askSavePath(GetSpecialFolder(folder) + shown);
        // Cancelling leaves the caption at Accept, so the user can press it again.
        if (!self || path.isEmpty()) return;
        savePath_ = path;
        DisplayName = FileNameFromPath(path);
        lblFilename->setText(DisplayName);
        CmdCancel->setText(QStringLiteral("&Cancel"));
        const QFileInfo info(path);
        // An empty file counts as absent: there is nothing in it to resume or to lose.
        if (info.exists() && info.size() > 0) {
            offerExisting(info.size());
        } else {
            lblStatus->setText(kConnecting);
            CmdAction->setEnabled(false);
            startConnecting();
        }
    } else if (what == QLatin1String("&Overwrite")) {
        overwrite();
    } else if (what == QLatin1String("&Retry")) {
        if (!tranMode_) return;
        CmdAction->setEnabled(false);
        // The old connection has to go while ended_ is still set and conn_ still names it;
        // SendRequest clears both before it builds a new server.
        shutdownServer();
        // The failure gave the slot back, so the window is linked to the buddy list again before
        // the new offer.
        if (frmMain* main = MainForm(); main && main->BuddyList) main->BuddyList->LinkDCC(PeerNickname, this);
        CmdCancel->setText(QStringLiteral("&Cancel"));
        SendRequest(PeerNickname, filename_);
    } else if (what == QLatin1String("&Open")) {
        ShellOpen(savePath_);
        close();
    }
}

void frmDCCSend::overwrite() {
    if (tranMode_ || blocked_ || savePath_.isEmpty()) return;
    // clientConnected opens the file without shortening it, so a 9000-byte file left in place
    // under a new one of 4000 bytes would keep its old last 5000.
    QFile::remove(savePath_);
    lblStatus->setText(kConnecting);
    cmdResume->setEnabled(false);
    CmdAction->setEnabled(false);
    cmdRename->setEnabled(false);
    startConnecting();
}

void frmDCCSend::resumeClicked() {
    if (tranMode_ || blocked_ || savePath_.isEmpty()) return;
    cmdResume->setEnabled(false);
    CmdAction->setEnabled(false);
    cmdRename->setEnabled(false);
    const qint64 existing = QFileInfo(savePath_).size();
    // The file may have been emptied or removed since the buttons were shown; a missing file also
    // reports size 0.
    if (existing == 0) {
        overwrite();
        return;
    }
    // The sender knows its file by the name it offered, whatever the name it is saved under here.
    resumePending_ = true;
    resumePosition_ = existing;
    // No connection is made yet: ResumeAccepted connects once the peer has agreed to a position.
    sendCtcp("DCC RESUME " + NarrowChars(OfferedName) + ' ' + QByteArray::number(remotePort_) + ' ' +
             QByteArray::number(existing));
}

void frmDCCSend::renameClicked() {
    if (tranMode_ || blocked_) return;
    QPointer<frmDCCSend> self(this);
    const QString path = askSavePath(DecodeForTarget(NarrowChars(filename_), QByteArrayView()));
    if (!self || path.isEmpty()) return;
    savePath_ = path;
    DisplayName = FileNameFromPath(path);
    lblFilename->setText(DisplayName);
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) {
        overwrite();
        return;
    }
    // Asked again for the newly chosen file, since its length decides whether it can be continued.
    cmdResume->setEnabled(info.size() < TotalSize);
    cmdRename->setEnabled(true);
    CmdAction->setEnabled(true);
}

void frmDCCSend::ResumeAccepted(const QString& Message) {
    // Only the answer to our own pending request for this file and port.
    if (tranMode_ || !resumePending_ || ended_) return;
    if (!sameName(token(Message, 1), NarrowChars(OfferedName)) || token(Message, 2).toLongLong() != remotePort_)
        return;
    const std::optional<qint64> pos = position(Message);
    // A position beyond the one requested would leave a gap. After asking for 5000, an answer of
    // 6000 is ignored, while 4000 is accepted and the last 1000 bytes are written again.
    if (!pos || *pos > resumePosition_) return;
    resumePending_ = false;
    // clientData seeks to ReceivedBytes before it writes, so this sets where the stream continues
    // in the file.
    ReceivedBytes = rateBase_ = *pos;
    showProgress(ReceivedBytes);
    lblProcessed->setText(FormatByteSize(double(ReceivedBytes)));
    rateSamples_.fill(512);
    lblStatus->setText(kConnecting);
    startConnecting();
}

void frmDCCSend::startConnecting() {
    // An attempt refused at once takes the same path as one that fails later: the timer leads to
    // otherAddress.
    if (!IPPort->setConnected(true)) TimerAlt->start();
}

void frmDCCSend::clientConnected(int status) {
    if (tranMode_ || ended_) return;
    if (status != 0) {
        TimerAlt->start();
        return;
    }
    lblStatus->setText(QStringLiteral("Receiving file..."));
    State().LastDccRequest.clear();
    headerDone_ = false;
    headerText_.clear();
    file_.setFileName(savePath_);
    // Opened without shortening: a resumed transfer writes on after what is there.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        receiveFailed();
        return;
    }
    // Received files are data: never executable, never writable by others.
    if (QFileInfo(savePath_).isFile())
        file_.setPermissions(file_.permissions() &
                         (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    if (!httpMode_ && ReceivedBytes >= TotalSize) {
        // Nothing is missing (an empty file): no data will come, so this end closes.
        IPPort->setConnected(false);
        clientClosed();
        return;
    }
    // A DCC sender starts by itself, but an HTTP sender waits for this request. It names the file
    // as offered, not as saved here.
    if (httpMode_)
        IPPort->setDataToSendB("GET /" + NarrowChars(OfferedName) +
                               " HTTP/1.1\r\n"
                               "Content-Type: text/html\r\n"
                               "Host: " +
                               NarrowChars(IPPort->RemoteHost()) + ':' + QByteArray::number(IPPort->RemotePort()) +
                               "\r\n"
                               "Accept: text/html, */*\r\n"
                               "User-Agent: Mozilla/3.0 (compatible)\r\n\r\n");
}

void frmDCCSend::clientData(const QByteArray& data) {
    // Data that comes before the file is open or after the end is dropped.
    if (tranMode_ || ended_ || !file_.isOpen()) return;
    QByteArrayView body(data);
    if (httpMode_ && !headerDone_) {
        // The header is taken byte by byte so that i ends on the first byte of the body. When a
        // 300-byte packet holds the last 120 bytes of the header, the other 180 go to the file.
        qsizetype i = 0;
        while (i < data.size() && !headerDone_) {
            headerText_ += data.at(i++);
            headerDone_ = headerText_.endsWith("\r\n\r\n") || headerText_.endsWith("\r\r") ||
                          headerText_.endsWith("\n\n");
        }
        if (!headerDone_) {
            if (headerText_.size() > kMaxHeader) receiveFailed();
            return;
        }
        // Only a complete answer is a file: any other status is the peer's error page.
        static const QRegularExpression ok(QStringLiteral("^HTTP/\\d+(\\.\\d+)? 200\\b"));
        if (!ok.match(QString::fromLatin1(headerText_.left(headerText_.indexOf('\n')))).hasMatch()) {
            receiveFailed();
            return;
        }
        // Header names ignore case; the lowered copy keeps the same offsets, so the value can be
        // cut from the original.
        const QByteArray lower = headerText_.toLower();
        if (const qsizetype at = lower.indexOf("content-length: "); at >= 0) {
            // 16 is the length of "content-length: ". A value that is not a number, or is
            // negative, gives 0, which showProgress treats as unknown.
            qsizetype end = at + 16;
            while (end < headerText_.size() && headerText_.at(end) != '\r' && headerText_.at(end) != '\n')
                ++end;
            TotalSize = std::max<qint64>(headerText_.mid(at + 16, end - at - 16).trimmed().toLongLong(), 0);
            lblSize->setText(FormatByteSize(double(TotalSize)));
        }
        body = body.sliced(i);
        if (body.isEmpty()) return;
    }
    // Mostly the position already fits; the seek is needed for the first write after a resume.
    if (file_.pos() != ReceivedBytes && !file_.seek(ReceivedBytes)) {
        receiveFailed();
        return;
    }
    const qint64 written = file_.write(body.data(), body.size());
    if (written != body.size()) {
        // What is on disk up to here is whole; the torn rest goes.
        file_.resize(ReceivedBytes);
        receiveFailed();
        return;
    }
    ReceivedBytes += written;
    const qint64 now = nowSecond();
    if (now != lastSecond_) sample(ReceivedBytes);
    lblProcessed->setText(FormatByteSize(double(ReceivedBytes)));
    if (!httpMode_) {
        // The count is the total including resumed bytes, not the size of this packet, high byte
        // first: 66051 goes out as 00 01 02 03.
        const quint32 low = quint32(ReceivedBytes % kAckModulus);
        const char ack[4] = {char(low >> 24), char(low >> 16), char(low >> 8), char(low)};
        IPPort->setDataToSendB(QByteArray(ack, 4));
    }
    showProgress(ReceivedBytes);
    // Changes only the text. The transfer ends in clientClosed, when the connection closes, so the
    // last count can still reach the sender.
    if (TotalSize != 0 && TotalSize == ReceivedBytes) lblStatus->setText(kReceived);
    lastSecond_ = now;
}

// The receiver's counterpart of displayUpdate: the same five-sample average, without a block size
// to adjust.
void frmDCCSend::sample(qint64 done) {
    std::rotate(rateSamples_.rbegin(), rateSamples_.rbegin() + 1, rateSamples_.rend());
    rateSamples_[0] = done - rateBase_;
    qint64 sum = 0;
    for (const qint64 s : rateSamples_)
        sum += s;
    lblRate->setText(FormatByteSize(rateSamples_[4] != 0 ? double(sum) / 5 : double(rateSamples_[0])));
    rateBase_ = done;
}

void frmDCCSend::showProgress(qint64 done) {
    // An unknown or zero size would divide by zero, so the bar stays as it is. Otherwise 512 of
    // 2048 bytes is 512 / 20.48, or 25.
    if (TotalSize <= 0) return;
    Progress->setValue(int(std::clamp<double>(double(done) / (double(TotalSize) / 100), 0, 100)));
}

void frmDCCSend::receiveFailed() {
    if (ended_) return;
    // Set before the socket is closed, so that a close event raised by it does not come back
    // through clientClosed. The partial file stays on disk and can be offered for resuming later.
    ended_ = true;
    closeFile();
    IPPort->setConnected(false);
    lblStatus->setText(kFailed);
    CmdCancel->setText(QStringLiteral("&Close"));
    giveSlotBack();
}

void frmDCCSend::clientClosed() {
    if (tranMode_ || ended_) return;
    closeFile();
    // An HTTP size may still be 0 when the connection closes, which any count satisfies;
    // headerDone_ keeps a close before the answer from passing as a received file.
    const bool whole = ReceivedBytes >= TotalSize && (!httpMode_ || headerDone_);
    if (!whole) {
        receiveFailed();
        return;
    }
    ended_ = true;
    lblStatus->setText(kReceived);
    CmdAction->setText(QStringLiteral("&Open"));
    CmdAction->show();
    CmdAction->setEnabled(true);
    Progress->setValue(100);
    CmdCancel->setText(QStringLiteral("&Close"));
    giveSlotBack();
}

void frmDCCSend::otherAddress() {
    TimerAlt->stop();
    if (ended_) return;
    ProgramState& st = State();
    // A failed connection gets a second chance when a stored reply names this file and another
    // address; the port stays the same.
    if (!st.DccAltReply.isEmpty() && !tranMode_ && NextToken(st.DccAltReply, 1) == NarrowChars(OfferedName)) {
        IPPort->setConnected(false);
        IPPort->setRemoteHost(OfferAddress(WidenBytes(NextToken(st.DccAltReply, 2))).value_or(QString()));
        // Cleared before connecting, so that a second failure ends in receiveFailed instead of
        // trying the same address again.
        st.DccAltReply.clear();
        startConnecting();
        return;
    }
    receiveFailed();
}

// --- both ---

void frmDCCSend::cancelClicked() {
    close();
}

void frmDCCSend::closeFile() {
    if (file_.isOpen()) file_.close();
}

void frmDCCSend::giveSlotBack() {
    // -1 means no slot is held. Finishing and then closing both call this, and the reset makes the
    // second call do nothing.
    if (SlotID != -1)
        if (frmMain* main = MainForm(); main && main->BuddyList) main->BuddyList->KillDCCSlot(PeerNickname, SlotID);
    SlotID = -1;
}

void frmDCCSend::closeEvent(QCloseEvent* event) {
    // Comes before the timers and sockets are stopped, so that events they raise are ignored. The
    // slot is returned here because closing also deletes the window.
    ended_ = true;
    closeFile();
    Timer1->stop();
    TimerFailed->stop();
    TimerAlt->stop();
    shutdownServer();
    IPPort->setConnected(false);
    giveSlotBack();
    State().LastDccRequest.clear();
    QWidget::closeEvent(event);
}
