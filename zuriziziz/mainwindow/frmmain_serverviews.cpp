// The main window's side of the channel list and of the network links tree: filling them from the
// engine's list events, the content advisor's screening of listed channels, and the channel list's
// clicks and keys.
#include "zuriziziz/mainwindow/frmmain.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/options/ratings.h"
#include "zuriziziz/serverviews/frmlinks.h"
#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/serverviews/irclinks.h"

using namespace zz;

// Connects the engine's list signals to the channel list and the links window, and the channel
// list's input to the join and part commands. Each list arrives as a start, its items and an end,
// and the start clears the rows of the one before. Clicks, key releases and mouse releases lead to
// ChannelCommandEnablers, which reads the selection afresh and sets toolbar and menus to match. A
// double click leads to JoinSelectedChannel, which reads the selection again for itself.
void frmMain::connectServerViews() {
    // The channel list.
    connect(chat_, &::IRCChat::ChannelListStart, this, [this] { channelList->Clear(); });
    connect(chat_, &::IRCChat::ChannelListItem, this,
            [this](QByteArray& channel, int32_t& members, QByteArray& topic, QByteArray& modes, int32_t& limit,
                   QByteArray& rating) {
                // The older servers carry no labels; a refused channel is dropped without a word.
                if (State().ServerLevel != 1 &&
                    !CheckChannelRating(chat_->ServerName(), channel, rating, RatingOwner::quiet()))
                    return;
                // At ServerLevel 1 the && stops before CheckChannelRating, so the channel is added
                // without a rating check; at other levels this line is reached once the check has
                // returned true.
                channelList->AddChannel(channel, members, topic, modes, limit);
            });
    connect(chat_, &::IRCChat::ChannelListEnd, this, [this] { channelList->EndList(); });

    connect(channelList, &::IRCChannels::Click, this, &frmMain::ChannelCommandEnablers);
    connect(channelList, &::IRCChannels::DblClick, this, &frmMain::JoinSelectedChannel);
    connect(channelList, &::IRCChannels::KeyDown, this, [this](int& key, int&) {
        if (key == 13)
            JoinSelectedChannel();
        else if (key == 93)
            BuddyList->ChannelPopup(true);
    });
    connect(channelList, &::IRCChannels::KeyUp, this, [this](int& key, int& shift) {
        KeyUp(key, shift);
        ChannelCommandEnablers();
    });
    connect(channelList, &::IRCChannels::MouseUp, this, [this](int& button, int&, float&, float&) {
        // Must come before the popup, so that BuddyList's join and password entries already fit
        // the selected channel when the menu opens.
        ChannelCommandEnablers();
        if (button == 2 && !channelList->SelectedChannel().isEmpty()) BuddyList->ChannelPopup(false);
    });

    // The links tree, only for a request whose replies are shown.
    connect(chat_, &::IRCChat::LinksListStart, this, [] {
        if (State().ShowReplies) LinksForm()->IRCLinks->Clear();
    });
    connect(chat_, &::IRCChat::LinksListItem, this,
            [](QByteArray& server1, QByteArray& server2, int32_t& hop, QByteArray& description) {
                // AddLink takes the description before the hop count, the reverse of the signal's
                // order.
                if (State().ShowReplies) LinksForm()->IRCLinks->AddLink(server1, server2, description, hop);
            });
    connect(chat_, &::IRCChat::LinksListEnd, this, [] {
        if (!State().ShowReplies) return;
        frmLinks* links = LinksForm();
        links->show();
        links->raise();
        links->activateWindow();
        links->IRCLinks->EndList();
    });
}

// A selected channel counts as entered when a slot in use carries its name. With no selection the
// search is skipped and joining stays enabled, because JoinSelectedChannel then falls back to
// Create.
void frmMain::ChannelCommandEnablers() {
    const QByteArray channel = channelList->SelectedChannel();
    bool entered = false;
    if (!channel.isEmpty()) {
        // Slots are numbered from 1, and letter case is ignored: with "#Chat" in slot 3, selecting
        // "#chat" ends the loop there.
        for (int i = 1; i <= ChannelSlotTable::Count && !entered; ++i) {
            const ChannelSlot& slot = State().ChannelSlots[i];
            entered = slot.InUse && slot.ChannelName.compare(channel, Qt::CaseInsensitive) == 0;
        }
    }
    if (entered) {
        ChanToolbar->setEnablePart(true);
        BuddyList->setMenuJoin(false);
        BuddyList->setMenuEnterPassword(chat_->IRCX());
    } else {
        BuddyList->setMenuEnterPassword(true);
        ChanToolbar->setEnableEnter(true);
        BuddyList->setMenuJoin(true);
    }
}

void frmMain::JoinSelectedChannel() {
    // This join is the user's own.
    State().AutoJoining = false;
    // With "#chat" selected, "JOIN #chat" goes through the rating check in SendJoinChecked; with
    // nothing selected this acts as the toolbar's Create button.
    const QByteArray channel = channelList->SelectedChannel();
    if (!channel.isEmpty())
        SendJoinChecked("JOIN " + channel, this);
    else
        RunChannelToolbarButton(QStringLiteral("Create"));
}
