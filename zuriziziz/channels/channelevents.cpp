#include "zuriziziz/channels/channelevents.h"

#include "platform/messagebox.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QPointer>

namespace zz {

namespace {

frmChannel* windowAt(int n) {
    return dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get());
}

// The window of a channel's slot in use. A names list asks once per name, so the last slot found
// is tried first: a channel has one slot in use at most, and an exact match of it is that slot.
frmChannel* windowOf(QByteArrayView channel) {
    static int last = 0;
    const ChannelSlot* s = State().ChannelSlots.Slot(last);
    if (!s || !s->InUse || s->ChannelName != channel) last = FindWindowIndex(channel);
    return last > 0 ? windowAt(last) : nullptr;
}

QString shown(const QByteArray& nick) {
    return DecodeIrcxName(nick);
}

// The colour of a member's name in channel lines.
QString memberColour(uint8_t status) {
    if (status & MemberIrcOperator) return QStringLiteral("6");
    if (status & (MemberOwner | MemberHost)) return QStringLiteral("10");
    return QStringLiteral("12");
}

// A line that leaves the window's unread mark as it was. False when the window went away inside.
bool writeKeepingMark(frmChannel* w, const QString& line) {
    QPointer<frmChannel> self(w);
    const bool unread = w->NewMsg();
    w->Text(line);
    if (!self) return false;
    w->setNewMsg(unread);
    return true;
}

const QString C = QStringLiteral("\x03");
const QString P = QStringLiteral("\x0F");
const QString Q = QStringLiteral("\"");

void onEntered(IRCChat* chat, QWidget* owner, const QByteArray& channel) {
    ProgramState& st = State();
    if (!st.PendingTopicCommand.isEmpty()) {
        const QByteArray line = st.PendingTopicCommand;
        st.PendingTopicCommand.clear();
        chat->Send(line);
    }
    int n = FindWindowIndex(channel);
    if (n == 0) {
        // A held slot of the same channel takes its window back.
        for (int i = 1; i <= ChannelSlotTable::Count && n == 0; ++i)
            if (!st.ChannelSlots[i].ChannelName.isEmpty() &&
                st.ChannelSlots[i].ChannelName.compare(channel, Qt::CaseInsensitive) == 0) {
                st.ChannelSlots[i].InUse = true;
                n = i;
            }
        for (int i = 1; i <= ChannelSlotTable::Count && n == 0; ++i) {
            ChannelSlot& s = st.ChannelSlots[i];
            if (s.ChannelName.isEmpty() && !s.InUse) {
                s.InUse = true;
                s.ChannelName = channel;
                s.ServerName = chat->ServerName();
                s.Window = new frmChannel;
                n = i;
            }
        }
        if (n == 0) {
            chat->Send("PART " + channel);
            platform::MsgBox(QStringLiteral("You have joined too many channels.  VarnelIRC Zuriziziz is limited to %1 "
                                            "channels at one time.")
                                 .arg(ChannelSlotTable::Count),
                             platform::MbCritical, QString(), owner);
            return;
        }
    }
    QPointer<frmChannel> window = windowAt(n);
    if (!window) {
        // A held slot whose window went away: a new window in the same slot.
        window = new frmChannel;
        st.ChannelSlots[n].Window = window.data();
    }
    window->MyName = channel;
    window->Load();
    if (!window->isMinimized())
        window->show();
    else if (!window->isVisible())
        window->showMinimized(); // minimized, but reachable from the task bar
    if (!window) return;
    window->history()->setMyIdent(DecodeIrcxName(channel));
    window->setWindowTitle(DecodeIrcxName(channel) + QStringLiteral(" [+]"));
    window->members()->Clear();
    window->members()->Join(chat->MyNickname(), 0);
    window->IsActive = true;
    chat->Send("MODE " + channel);
}

void onExited(const QByteArray& channel) {
    const int n = FindWindowIndex(channel);
    if (n <= 0) return;
    ChannelSlot& s = State().ChannelSlots[n];
    QPointer<frmChannel> window = windowAt(n);
    if (window) {
        window->CloseLog();
        window->IsActive = false;
    }
    // The slot is empty before the window unloads, so the unload finds no slot and sends nothing.
    s.ChannelName.clear();
    s.InUse = false;
    s.ServerName.clear();
    s.Window.reset();
    if (window) window->close();
}

void onAlreadyInChannel(const QByteArray& channel) {
    frmChannel* w = windowOf(channel);
    if (!w || State().AutoJoining) return;
    if (w->isMinimized()) {
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->DeleteIcon();
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void onKick(const QByteArray& channel, const QByteArray& kicker, const QByteArray& target, const QByteArray& reason,
            bool toYou) {
    const int n = FindWindowIndex(channel);
    if (n <= 0) return;
    QPointer<frmChannel> w = windowAt(n);
    if (!w) return;
    const uint8_t kickerStatus = w->members()->GetStatus(kicker);
    const QString tail = reason.isEmpty() ? QStringLiteral(".")
                                          : QStringLiteral(", saying ") + Q + DecodeForTarget(reason, channel) + P + Q +
                                                QStringLiteral(".");
    if (toYou) {
        // The slot is held: the window stays, out of the channel, until it is closed or entered again.
        State().ChannelSlots[n].InUse = false;
        w->IsActive = false;
        w->Text(C + memberColour(kickerStatus) + shown(kicker) + P + QStringLiteral(" kicked you out of the channel") +
                tail);
        if (w) w->members()->GhostAll();
        return;
    }
    const uint8_t targetStatus = w->members()->GetStatus(target);
    w->members()->Part(target);
    if (AppSettings.NotifyPart)
        w->Text(C + memberColour(kickerStatus) + shown(kicker) + P + QStringLiteral(" kicked ") + C +
                ((targetStatus & (MemberOwner | MemberHost)) ? QStringLiteral("10") : QStringLiteral("12")) +
                shown(target) + P + QStringLiteral(" out of the channel") + tail);
    if (w) w->JoinPartEvent = 10;
}

} // namespace

QByteArray AutoJoinLine() {
    const QString setting = AppSettings.AutoJoin.trimmed();
    const QString keys = NextToken(setting, 2);
    QByteArrayList channels;
    for (const QString& name : NextToken(setting, 1).split(u',', Qt::SkipEmptyParts)) {
        const QChar first = name.at(0);
        const bool prefixed = first == u'#' || first == u'&' || first == u'+' || first == u'%';
        channels << (prefixed ? EncodeForTarget(name, QStringView(name)) : "%#" + EncodeIrcxName(name));
    }
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& s = State().ChannelSlots[i];
        if (s.InUse || s.ChannelName.isEmpty()) continue;
        bool listed = false;
        for (const QByteArray& c : std::as_const(channels))
            listed = listed || c.compare(s.ChannelName, Qt::CaseInsensitive) == 0;
        if (!listed) channels << s.ChannelName;
    }
    if (channels.isEmpty()) return QByteArray();
    QByteArray line = "JOIN " + channels.join(',');
    if (!keys.isEmpty()) line += ' ' + EncodeForTarget(keys, QByteArrayView());
    return line;
}

void ConnectChannelEvents(IRCChat* chat, QWidget* owner) {
    QObject::connect(chat, &IRCChat::Entered, owner,
                     [chat, owner](QByteArray& channel) { onEntered(chat, owner, channel); });
    QObject::connect(chat, &IRCChat::Exited, owner, [](QByteArray& channel) { onExited(channel); });
    QObject::connect(chat, &IRCChat::AlreadyInChannel, owner, [](QByteArray& channel) { onAlreadyInChannel(channel); });
    QObject::connect(chat, &IRCChat::NewMemberList, owner, [](QByteArray& channel) {
        if (frmChannel* w = windowOf(channel)) w->members()->Clear();
    });
    QObject::connect(chat, &IRCChat::NamesEnd, owner, [](QByteArray& target) {
        QPointer<frmChannel> w = windowOf(target);
        if (!w) return;
        w->members()->SortList();
        w->UpdateSelector();
    });
    QObject::connect(chat, &IRCChat::Join, owner,
                     [](QByteArray& channel, QByteArray& nick, uint8_t& status, bool& namesUpdate) {
                         if (frmChannel* w = windowOf(channel)) {
                             w->members()->Join(nick, status, namesUpdate);
                             if (!namesUpdate && AppSettings.NotifyJoin &&
                                 !writeKeepingMark(w, C + QStringLiteral("12") + shown(nick) +
                                                          QStringLiteral(" has joined the conversation.")))
                                 w = nullptr;
                             if (w) w->JoinPartEvent = 3;
                         }
                         State().ShowReplies = true;
                     });
    QObject::connect(chat, &IRCChat::Part, owner, [](QByteArray& channel, QByteArray& nick, QByteArray& reason) {
        frmChannel* w = windowOf(channel);
        if (!w) return;
        const uint8_t status = w->members()->GetStatus(nick);
        w->members()->Part(nick);
        if (AppSettings.NotifyPart) {
            const QString tail =
                reason.isEmpty() ? QStringLiteral(".")
                                 : QStringLiteral(", saying ") + Q + WidenBytes(reason) + P + Q + QStringLiteral(".");
            if (!writeKeepingMark(w, C + memberColour(status) + shown(nick) +
                                         QStringLiteral(" has left the conversation") + tail))
                return;
        }
        w->JoinPartEvent = 10;
    });
    QObject::connect(chat, &IRCChat::Kick, owner,
                     [](QByteArray& channel, QByteArray& kicker, QByteArray& target, QByteArray& reason, bool& toYou) {
                         onKick(channel, kicker, target, reason, toYou);
                     });
    QObject::connect(chat, &IRCChat::Quit, owner, [](QByteArray& nick, QByteArray&) {
        // Slot by slot, each looked up again: a line written may have let a window close.
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            if (!State().ChannelSlots[i].InUse) continue;
            frmChannel* w = windowAt(i);
            if (!w || w->members()->TidyNickname(nick).isEmpty()) continue;
            const uint8_t status = w->members()->GetStatus(nick);
            w->members()->Part(nick);
            if (AppSettings.NotifyPart &&
                !writeKeepingMark(w, C + memberColour(status) + shown(nick) + QStringLiteral(" has left the server.")))
                continue;
            w->JoinPartEvent = 10;
        }
    });
    QObject::connect(chat, &IRCChat::NickChange, owner, [](QByteArray& oldNick, QByteArray& newNick, bool& toYou) {
        const QString line =
            toYou ? C + QStringLiteral("3--Info--  You are now known as ") + shown(newNick) + QStringLiteral(".")
                  : C + QStringLiteral("3--Info--  ") + shown(oldNick) + QStringLiteral(" is now known as ") +
                        shown(newNick) + QStringLiteral(".");
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            if (!State().ChannelSlots[i].InUse) continue;
            frmChannel* w = windowAt(i);
            if (!w || w->members()->TidyNickname(oldNick).isEmpty()) continue;
            const uint8_t status = w->members()->GetStatus(oldNick);
            w->members()->Part(oldNick);
            w->members()->Join(newNick, status);
            if (AppSettings.NotifyNick) writeKeepingMark(w, line);
        }
    });
    QObject::connect(chat, &IRCChat::UserStatusChanged, owner,
                     [](QByteArray&, QByteArray& channel, QByteArray& target, QByteArray& mode, bool& add) {
                         frmChannel* w = windowOf(channel);
                         if (!w) return;
                         uint8_t status = w->members()->GetStatus(target);
                         uint8_t bit = 0;
                         if (mode == "q" || mode == "O")
                             bit = MemberOwner;
                         else if (mode == "o")
                             bit = MemberHost;
                         else if (mode == "v")
                             bit = MemberVoice;
                         if (bit && add && !(status & bit)) status = uint8_t(status + bit);
                         if (bit && !add && (status & bit)) status = uint8_t(status - bit);
                         w->members()->UpdateStatus(target, status);
                     });
    QObject::connect(
        chat, &IRCChat::PrivMsg, owner, [](QByteArray& nick, QByteArray& target, QByteArray& message, bool& toYou) {
            if (toYou) return;
            frmChannel* w = windowOf(target);
            if (!w) return;
            QPointer<frmChannel> self(w);
            w->members()->Spoke(nick);
            if (!self) return;
            w->Text(QStringLiteral("<") + shown(nick) + QStringLiteral("> ") + DecodeForTarget(message, target));
        });
    // The periodic member refresh: WHO replies mark IRC operators and away members in every list.
    QObject::connect(chat, &IRCChat::WhoListItem, owner,
                     [](QByteArray& nick, QByteArray&, QByteArray&, QByteArray&, QByteArray& flags, int32_t&,
                        QByteArray&, QByteArray&) {
                         const bool oper = flags.contains('a') || flags.contains('*');
                         const bool away = flags.contains('G');
                         for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
                             if (!State().ChannelSlots[i].InUse) continue;
                             QPointer<frmChannel> w = windowAt(i);
                             if (!w) continue;
                             w->members()->IRCOper(nick, oper, true);
                             if (w) w->members()->AwayMode(nick, away, true);
                         }
                     });
    QObject::connect(chat, &IRCChat::WhoListEnd, owner, [] {
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            if (!State().ChannelSlots[i].InUse) continue;
            if (frmChannel* w = windowAt(i)) w->members()->Refresh();
        }
        if (State().PendingWhoCount > 0) --State().PendingWhoCount;
    });
}

} // namespace zz
