/*
 * A repeating timer runs Tick, which picks the tray icon, sets the tip and raises alert pop-ups
 * from two shared queues: watched channels and unanswered events. Channels come before events, and
 * only when both queues are empty does the icon show the connection status. BlinkOn alternates
 * between a blank and a picture phase; new entries are noticed in the picture phase by comparing
 * counts with those of the previous one. PopupState, shared with frmNotice, decides whether a
 * pop-up may rise. Clicks on the icon go through Callback, which handles the queues in the same
 * order.
 */
#include "zuriziziz/mainwindow/frmtray.h"

#include "platform/messagebox.h"
#include "platform/plaintip.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/mainwindow/frmnotice.h"
#include "zuriziziz/mainwindow/mainpictures.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>

using namespace zz;

namespace {

constexpr int kTipLength = 63;

// The picture of an icon-list number as the tray shows it; 0 is the empty blink phase.
QIcon trayIcon(int number) {
    if (number == 0) {
        // A transparent picture rather than an empty QIcon: setPicture rejects null icons, so the
        // blink would never go dark.
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }
    return IconListPicture(number);
}

// The icon-list number of a waiting event by its TYPE and target; 0 for a TYPE without one.
int eventIcon(const QByteArray& type, const QByteArray& target) {
    const QByteArray t = type.toUpper();
    // Must come before the plain PRIVMSG and NOTICE tests, which would otherwise take these too: a
    // NOTICE to "*" gives 7, one to a nickname gives 3.
    if ((t == "PRIVMSG" || t == "NOTICE") && (target.startsWith('$') || target == "*")) return 7;
    if (t == "INVITE") return 11;
    if (t == "DCCSEND") return 12;
    if (t == "REQUEST") return 42;
    if (t == "DCCCHAT") return 13;
    if (t == "DCCVOICE") return 38;
    if (t == "CONTACTS") return 14;
    if (t == "MEMO") return 15;
    if (t == "PRIVMSG") return 4;
    if (t == "NOTICE") return 3;
    return 0;
}

QString eventLine(const QByteArray& entry) {
    // In a queue entry token 1 is the sender's name, token 3 the type and token 4 the target; for
    // DCCCHAT a "+" at the start of token 6 marks a secure chat. PRIVMSG and unlisted types get
    // the last line.
    const QByteArray type = NextToken(entry, 3).toUpper();
    if (type == "INVITE") return QStringLiteral("invitation from");
    if (type == "DCCSEND") return QStringLiteral("file transfer request from");
    if (type == "REQUEST") return QStringLiteral("subscription request from");
    if (type == "DCCVOICE") return QStringLiteral("voice chat request from");
    if (type == "DCCCHAT")
        return NextToken(entry, 6).startsWith('+') ? QStringLiteral("secure chat request from")
                                                   : QStringLiteral("direct chat request from");
    if (type == "CONTACTS") return QStringLiteral("contact list from");
    if (type == "MEMO") return QStringLiteral("memo from");
    if (type == "NOTICE") return QStringLiteral("notice from");
    return QStringLiteral("message from");
}

} // namespace

frmTray::frmTray(QWidget* parent) : QWidget(parent), BrushIcon(new QTimer(this)) {
    setObjectName(QStringLiteral("frmTray"));
    BrushIcon->setInterval(frmMain::timing().trayMs);
    connect(BrushIcon, &QTimer::timeout, this, &frmTray::Tick);
    setTip(QStringLiteral("VarnelIRC Zuriziziz "));
    // current_ is still -1, so ensureIcon falls back to picture 10; the setPicture call below then
    // records 10 as the current one.
    ensureIcon();
    setPicture(10);
    hide();
    BrushIcon->start();
}

frmTray::~frmTray() {
    DeleteIcon();
}

void frmTray::ensureIcon() {
    // Tick calls this again and again; after DeleteIcon the flag keeps it from bringing the icon
    // back.
    if (deleted_) return;
    // A notification area that appears later (or comes back after a restart) gets the icon.
    if (!icon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = new QSystemTrayIcon(trayIcon(current_ < 0 ? 10 : current_), this);
        icon_->setToolTip(IconToolTip());
        // Queued: the click's question or menu may end the program and delete the icon, which must
        // not happen while the icon is still sending the click.
        connect(
            icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    Callback(515);
                else if (reason == QSystemTrayIcon::Context)
                    Callback(517);
            },
            Qt::QueuedConnection);
    }
    if (icon_ && !icon_->isVisible()) icon_->show();
}

void frmTray::DeleteIcon() {
    BrushIcon->stop();
    // The destructor runs this a second time after an explicit call. icon_ is a QPointer and turns
    // null with the delete, so the second run skips that part.
    deleted_ = true;
    if (icon_) {
        icon_->hide();
        delete icon_;
    }
}

QString frmTray::CurrentPictureName() const {
    return IconListName(current_);
}

bool frmTray::HasIcon() const {
    return icon_ && icon_->isVisible();
}

void frmTray::setPicture(int number) {
    // Tick asks for the same picture again and again; only a change reaches the notification area.
    if (number == current_) return;
    const QIcon picture = trayIcon(number);
    if (picture.isNull()) return; // a missing picture leaves the previous icon
    // Set only once the picture is known to exist, so current_ tells what the icon really shows
    // and a failed number is tried again next time.
    current_ = number;
    if (icon_) icon_->setIcon(picture);
}

QString frmTray::IconToolTip() const {
    return platform::PlainTip(tip_);
}

void frmTray::setTip(const QString& tip) {
    // The cut is made on the plain text, before IconToolTip escapes it, so no escape sequence is
    // split. Comparing the cut text keeps a long unchanged tip from being set on each tick.
    const QString cut = tip.left(kTipLength);
    if (cut == tip_) return;
    tip_ = cut;
    if (icon_) icon_->setToolTip(IconToolTip());
}

void frmTray::Tick() {
    ProgramState& st = State();
    st.MenuShownByKey = false;
    frmMain* main = MainForm();
    const int events = int(st.UnansweredEvents.size());
    const int watches = int(st.WatchAlertQueue.Count());
    // A pop-up may rise from PopupIdle if alerts are on, or straight from PopupClosed with
    // KeepOpen. Without KeepOpen a closed pop-up must first be set back to idle, by a changed
    // count just below or by empty queues further down.
    const auto mayRise = [&st] {
        return (st.PopupState == PopupIdle && AppSettings.ShowAlerts) ||
               (st.PopupState == PopupClosed && AppSettings.KeepOpen);
    };
    bool announceNewest = false;
    // The last counts start at -1, so the first picture phase always sees a change.
    if (BlinkOn && (events != LastEventCount || watches != LastWatchCount)) {
        if (st.PopupState == PopupClosed && !AppSettings.KeepOpen) {
            st.PopupState = PopupIdle;
            // A pop-up has already been shown and closed while entries were waiting, so the next
            // one names the latest event instead of the oldest again.
            announceNewest = true;
        }
        // The conversation tabs follow the unread marks.
        if (main && main->BuddyList) main->BuddyList->RefreshTabs();
    }

    bool eventPopupOnly = false;
    if (watches > 0) {
        // Anything waiting ends the start-up blinking for good.
        StartBlinks = 0;
        if (!BlinkOn) {
            setPicture(0);
        } else {
            const QByteArray channel = st.WatchAlertQueue.At(0).Value;
            setPicture(11);
            setTip(DecodeIrcxName(channel));
            if (mayRise()) {
                // Only a changed number of channels raises a channel pop-up. If it is unchanged, a
                // waiting event may use the chance, while the icon and tip stay with the channel.
                if (watches != LastWatchCount && main) {
                    st.PopupState = PopupShowing;
                    frmNotice* n = main->NewNotice();
                    n->Label1[0]->setText(QStringLiteral("The channel you are"));
                    n->Label1[1]->setText(QStringLiteral("watching is open."));
                    n->Label1[2]->setText(DecodeIrcxName(channel));
                    n->Target = WidenBytes(channel);
                    n->setNameBold(false);
                    n->FirstRun = false;
                    st.AutoJoining = false;
                    n->OpenChannel = true;
                    n->show();
                } else if (events > 0) {
                    eventPopupOnly = true;
                }
            }
        }
    }
    // Entered with eventPopupOnly, this block skips the icon and tip and can only raise the
    // pop-up.
    if ((watches == 0 && events > 0) || eventPopupOnly) {
        StartBlinks = 0;
        if (!eventPopupOnly && !BlinkOn) {
            setPicture(0);
        } else {
            if (!eventPopupOnly) {
                const QByteArray first = st.UnansweredEvents.first();
                // A result of 0 means the type has no icon and is not passed on, since setPicture
                // takes 0 as the blank phase.
                if (const int icon = eventIcon(NextToken(first, 3), NextToken(first, 4))) setPicture(icon);
                setTip(DecodeIrcxName(NextToken(first, 1)));
            }
            // With the count going from 0 to 2, the next picture phase raises one pop-up and
            // stores 2; later phases find 2 again and stay quiet.
            if (mayRise() && events != LastEventCount && main) {
                st.PopupState = PopupShowing;
                const QByteArray entry = announceNewest ? st.UnansweredEvents.last() : st.UnansweredEvents.first();
                frmNotice* n = main->NewNotice();
                n->Label1[0]->setText(QStringLiteral("You have received a"));
                n->Label1[1]->setText(eventLine(entry));
                n->Label1[2]->setText(DecodeIrcxName(NextToken(entry, 1)));
                n->Target = WidenBytes(NextToken(entry, 1));
                n->setNameBold(false);
                n->OpenChannel = false;
                n->FirstRun = false;
                n->show();
            }
        }
    }
    if (watches == 0 && events == 0) {
        frmNotice* n = main ? main->notice() : nullptr;
        // What the pop-up announced has been dealt with elsewhere, so it closes early. The
        // first-run hint belongs to no queue entry and stays.
        if (st.PopupState == PopupShowing && n && !n->FirstRun) n->CloseForm();
        if (st.PopupState == PopupClosed) st.PopupState = PopupIdle;
        // Without a main window or connection object the status counts as 0. Any status other than
        // 0, 1 or 2 therefore implies that main exists, which the ICList reads below depend on.
        const int status = main && main->IRCChat() ? main->IRCChat()->Status() : 0;
        // Each blank phase uses up one of the 5 start-up blinks. After that, and while connecting,
        // both phases show a picture.
        if (status != 1 && status != 2 && StartBlinks > 0 && !BlinkOn) {
            --StartBlinks;
            setPicture(0);
        } else if (status == 0) {
            setPicture(10);
        } else if (status == 1 || status == 2) {
            // Cycles 1, 2, 3, 4, 1, so pictures 23 to 26 follow one another, one per tick.
            ConnectFrame = ConnectFrame % 4 + 1;
            setPicture(22 + ConnectFrame);
        } else {
            const QString item = main->ICList->currentText();
            if (item == QLatin1String("Offline"))
                setPicture(10);
            else if (item == QLatin1String("DND"))
                setPicture(41);
            else if (item == QLatin1String("Away"))
                setPicture(8);
            else if (item == QLatin1String("Available"))
                setPicture(9);
            else if (item == QLatin1String("Invisible"))
                setPicture(27);
        }
        const QString shown = status == 0                  ? QStringLiteral("Offline")
                              : (status == 1 || status == 2) ? QStringLiteral("Connecting")
                                                             : main->ICList->currentText();
        setTip(QStringLiteral("VarnelIRC Zuriziziz (") + shown + u')');
    }

    // Stored last, since the tests above need the old counts, and only in the picture phase: an
    // entry arriving in a blank phase is still new in the next one.
    if (BlinkOn) {
        LastEventCount = events;
        LastWatchCount = watches;
    }
    BlinkOn = !BlinkOn;
    ensureIcon();
}

void frmTray::Callback(int Code) {
    CallbackCode = Code;
    // The question box runs its own event loop, so further clicks can arrive here before the first
    // has returned. They are dropped, though CallbackCode still records them.
    if (CallbackBusy) return; // a second double click while the join question is open
    CallbackBusy = true;
    ProgramState& st = State();
    frmMain* main = MainForm();
    if (Code == 515) {
        if (!st.WatchAlertQueue.IsEmpty()) {
            const QByteArray channel = st.WatchAlertQueue.At(0).Value;
            const int answer = platform::MsgBox(QStringLiteral("Would you like to join this channel?"),
                                                platform::MbYesNo | platform::MbQuestion, DecodeIrcxName(channel), this);
            if (answer == platform::MbResultYes) {
                st.AutoJoining = false;
                SendJoinChecked("JOIN " + channel, this);
            }
            // The queue may have moved while the question was open: the channel asked about goes.
            State().WatchAlertQueue.Remove("ID" + channel);
        } else if (!st.UnansweredEvents.isEmpty()) {
            if (main) main->BuddyList->OpenEvent(WidenBytes(NextToken(st.UnansweredEvents.first(), 1)));
        } else if (main) {
            // Clearing both flags brings the window back at its normal size, even if it was
            // maximized.
            main->setWindowState(main->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            main->show();
            main->raise();
            main->activateWindow();
            main->SetDefaultFocus();
        }
    } else if (Code == 517) {
        if (main) main->PopupMain(true);
    }
    CallbackBusy = false;
}

void frmTray::closeEvent(QCloseEvent* event) {
    // spontaneous() is true for a close that comes from the window system. Unless the program is
    // exiting, such a close only hides the window, so the tray icon lives on; a close() from the
    // program's own code goes through.
    if (State().ExitingFlag || event->spontaneous() == false) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}
