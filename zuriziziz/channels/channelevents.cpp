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

frmChannel* windowOf(const QByteArray& channel) {
    const int n = FindWindowIndex(channel);
    if (n <= 0) return nullptr;
    return dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get());
}

void onEntered(IRCChat* chat, QWidget* owner, const QByteArray& channel) {
    ProgramState& st = State();
    if (!st.PendingTopicCommand.isEmpty()) {
        chat->Send(st.PendingTopicCommand);
        st.PendingTopicCommand.clear();
    }
    int n = FindWindowIndex(channel);
    if (n == 0) {
        for (int i = 1; i <= ChannelSlotTable::Count && n == 0; ++i)
            if (st.ChannelSlots[i].ChannelName.compare(channel, Qt::CaseInsensitive) == 0) {
                st.ChannelSlots[i].InUse = true;
                n = i;
            }
        for (int i = 1; i <= ChannelSlotTable::Count && n == 0; ++i) {
            ChannelSlot& s = st.ChannelSlots[i];
            if (s.ChannelName.isEmpty() && !s.InUse && !s.Window) {
                s.InUse = true;
                s.ChannelName = channel;
                s.ServerName = chat->ServerName();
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
    ChannelSlot& slot = st.ChannelSlots[n];
    auto* window = dynamic_cast<frmChannel*>(slot.Window.get());
    if (!window) {
        window = new frmChannel;
        slot.Window = window;
    }
    window->MyName = channel;
    if (!window->isMinimized()) window->show();
    window->history()->setMyIdent(DecodeIrcxName(channel));
    window->history()->setLogPath(AppSettings.LogChannel ? AppSettings.LogPath : QString());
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
    QPointer<frmChannel> window = dynamic_cast<frmChannel*>(s.Window.get());
    s = ChannelSlot();
    if (window) {
        window->CloseLog();
        window->IsActive = false;
        window->close();
    }
}

QString nickText(const QByteArray& nick) {
    return DecodePrefixedName(nick);
}

} // namespace

void ConnectChannelEvents(IRCChat* chat, QWidget* owner) {
    QObject::connect(chat, &IRCChat::Entered, owner,
                     [chat, owner](QByteArray& channel) { onEntered(chat, owner, channel); });
    QObject::connect(chat, &IRCChat::Exited, owner, [](QByteArray& channel) { onExited(channel); });
    QObject::connect(chat, &IRCChat::NewMemberList, owner, [](QByteArray& channel) {
        if (frmChannel* w = windowOf(channel)) w->members()->Clear();
    });
    QObject::connect(chat, &IRCChat::NamesEnd, owner, [](QByteArray& target) {
        if (frmChannel* w = windowOf(target)) w->members()->SortList();
    });
    QObject::connect(
        chat, &IRCChat::Join, owner, [chat](QByteArray& channel, QByteArray& nick, uint8_t& status, bool& namesUpdate) {
            frmChannel* w = windowOf(channel);
            if (!w) return;
            const bool known = w->members()->Contains(nick);
            w->members()->Join(nick, status);
            if (!namesUpdate && !known && !chat->IsMe(nick))
                w->Text(QStringLiteral("\x03") + QStringLiteral("3") + nickText(nick) + QStringLiteral(" has joined"));
        });
    QObject::connect(chat, &IRCChat::Part, owner, [](QByteArray& channel, QByteArray& nick, QByteArray&) {
        if (frmChannel* w = windowOf(channel)) {
            w->members()->Leave(nick);
            w->Text(QStringLiteral("\x03") + QStringLiteral("3") + nickText(nick) + QStringLiteral(" has left"));
        }
    });
    QObject::connect(chat, &IRCChat::Quit, owner, [](QByteArray& nick, QByteArray&) {
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            if (!State().ChannelSlots[i].InUse) continue;
            auto* w = dynamic_cast<frmChannel*>(State().ChannelSlots[i].Window.get());
            if (w && w->members()->Contains(nick)) {
                w->members()->Leave(nick);
                w->Text(QStringLiteral("\x03") + QStringLiteral("3") + nickText(nick) + QStringLiteral(" has quit"));
            }
        }
    });
    QObject::connect(chat, &IRCChat::NickChange, owner, [](QByteArray& oldNick, QByteArray& newNick, bool&) {
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            auto* w = dynamic_cast<frmChannel*>(State().ChannelSlots[i].Window.get());
            if (w) w->members()->Rename(oldNick, newNick);
        }
    });
    QObject::connect(
        chat, &IRCChat::PrivMsg, owner, [chat](QByteArray& nick, QByteArray& target, QByteArray& message, bool& toYou) {
            if (toYou) return;
            frmChannel* w = windowOf(target);
            if (!w) return;
            Q_UNUSED(chat);
            w->Text(QStringLiteral("<") + nickText(nick) + QStringLiteral("> ") + DecodeForTarget(message, target));
        });
}

} // namespace zz
