#include "zuriziziz/channels/channelevents.h"

#include "platform/messagebox.h"
#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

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

void onEntered(IRCChat* chat, QWidget* owner, const QByteArray& channel) {
    ProgramState& st = State();
    // The topic held for a created channel goes to that channel only: after a refused CREATE the
    // next channel entered is another. The server may echo the name in another case or escaping.
    if (!st.PendingTopicCommand.isEmpty() &&
        DecodeIrcxName(NextToken(st.PendingTopicCommand, 2)).compare(DecodeIrcxName(channel), Qt::CaseInsensitive) ==
            0) {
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
            if (FitsServerLine("PART " + channel)) chat->Send("PART " + channel);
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
    if (AppSettings.TabMessages) {
        // The new window takes the frame: the others give it up (also during the automatic join,
        // before the new window minimises itself).
        UpdateChan();
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            if (i == n || !st.ChannelSlots[i].InUse) continue;
            QPointer<frmChannel> other = windowAt(i);
            if (!other) continue;
            other->hide();
            if (other) other->DeleteIcon();
        }
        if (!window) return;
    }
    window->MyName = channel;
    // A held window re-entered: the old topic is not this visit's (332 or 331 tells the new one).
    window->Topic.clear();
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
    if (FitsServerLine("MODE " + channel)) chat->Send("MODE " + channel);
    if (frmMain* m = MainForm(); m && !m->Unloaded()) m->RefreshChannelCommands();
    if (window && AppSettings.TabMessages && !window->isMinimized()) ChannelTab(channel, false);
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
    if (AppSettings.TabMessages) {
        ChannelTab(channel, true);
        return;
    }
    if (w->isMinimized()) {
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->DeleteIcon();
    }
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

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
    ConnectMembershipEvents(chat, owner);
    ConnectChannelModes(chat, owner);
    ConnectAdminReplies(chat, owner);
    ConnectChannelVoice(chat, owner);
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
        // The hidden-WHO count is lowered by the main window's handler of the end, before any box.
    });
}

} // namespace zz
