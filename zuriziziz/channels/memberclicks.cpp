// What the channel window does with its member list's clicks and menus: which member-menu items a
// selection and the user's own standing allow, the transcript's channel menu, the operator panel's
// captions for the selected members, and the panel timer that shows the panel to hosts only and
// keeps it in step with the own operator mode and the channel's moderation.
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/operatorcontrols.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QPointer>
#include <QTimer>

using namespace zz;

namespace {

IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// Without a chat object the result is empty. No member can have an empty name, so a status lookup
// with it gives 0 and the code below treats the user as having no host rights.
QByteArray ownNickname() {
    const IRCChat* c = chat();
    return c ? c->MyNickname() : QByteArray();
}

// Owner or host counts here, while voice and the IRC operator bit do not. A network operator who
// is not also a host of the channel therefore fails this test.
bool isOps(uint8_t status) {
    return status & (MemberOwner | MemberHost);
}

} // namespace

// Timer2 starts polling here twice a second, while TimerFreeClick stays idle until
// StoreMemberCommand starts it. This is setup to run once per window: a second call would connect
// the signals again, and one press of a status button would then act twice.
void frmChannel::connectMemberList() {
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &frmChannel::Timer2Tick);
    Timer2->start();
    TimerFreeClick = new QTimer(this);
    TimerFreeClick->setInterval(10);
    connect(TimerFreeClick, &QTimer::timeout, this, &frmChannel::TimerFreeClickTick);

    ::IRCMembers* list = IRCMembers_;
    connect(list, &::IRCMembers::Click, this, &frmChannel::UpdateSelector);
    connect(list, &::IRCMembers::MouseUp, this, &frmChannel::MemberMouseUp);
    connect(list, &::IRCMembers::KeyUp, this, &frmChannel::MemberKeyUp);
    connect(list, &::IRCMembers::DblClick, this, [this] {
        if (frmMain* main = MainForm()) main->MessageUser(WidenBytes(IRCMembers_->SelectedMember()));
    });
    connect(IRCHistory_, &::IRCHistory::MouseUp, this, &frmChannel::HistoryMouseUp);
    // Key code 93 takes the same path as a release of button 2, so the checks and the menu stay in
    // HistoryMouseUp alone.
    connect(IRCHistory_, &::IRCHistory::KeyUp, this, [this](int16_t& KeyCode, int16_t&) {
        if (KeyCode != 93) return;
        int16_t button = 2, shift = 0;
        float x = 0, y = 0;
        HistoryMouseUp(button, shift, x, y);
    });

    // Each menu item and panel button stores its word; the deferred-command timer runs it.
    const std::pair<void (::IRCMembers::*)(), const char*> words[] = {
        {&::IRCMembers::MenuCopy, "Copy"},
        {&::IRCMembers::MenuSave, "Save"},
        {&::IRCMembers::MenuClear, "Clear"},
        {&::IRCMembers::MenuChatBack, "ChatBack"},
        {&::IRCMembers::MenuAccess, "Access"},
        {&::IRCMembers::MenuModeTopic, "ModeTopic"},
        {&::IRCMembers::MenuProp, "Prop"},
        {&::IRCMembers::MenuMessage, "Message"},
        {&::IRCMembers::MenuSend, "Send"},
        {&::IRCMembers::MenuChat, "Chat"},
        {&::IRCMembers::MenuChatSSL, "ChatSSL"},
        {&::IRCMembers::MenuVoice, "Voice"},
        {&::IRCMembers::MenuInvite, "Invite"},
        {&::IRCMembers::MenuSendContacts, "SendContacts"},
        {&::IRCMembers::MenuDetails, "Details"},
        {&::IRCMembers::MenuTag, "Tag"},
        {&::IRCMembers::MenuIgnore, "Ignore"},
        {&::IRCMembers::MenuAdd, "Add"},
        {&::IRCMembers::MenuKick, "Kick"},
        {&::IRCMembers::MenuBan, "Ban"},
        {&::IRCMembers::MenuOwner, "Owner"},
        {&::IRCMembers::MenuHost, "Host"},
        {&::IRCMembers::MenuParticipant, "Participant"},
        {&::IRCMembers::MenuSpectator, "Spectator"},
        {&::IRCMembers::MenuKill, "Kill"},
        {&::IRCMembers::MenuKLine, "KLine"},
        {&::IRCMembers::MenuGag, "Gag"},
        {&::IRCMembers::MenuUngag, "Ungag"},
        {&::IRCMembers::MenuFNick, "FNick"},
        {&::IRCMembers::MenuFJoin, "FJoin"},
    };
    // The lambda keeps its own copy of the word, because it outlives both the loop variable and
    // the table.
    for (const auto& [event, word] : words) {
        const QString w = QString::fromLatin1(word);
        connect(list, event, this, [this, w] { StoreMemberCommand(w); });
    }

    ::OperatorControls* panel = OperatorControls_;
    connect(panel, &::OperatorControls::ModeTopic, this, [this] { StoreMemberCommand(QStringLiteral("ModeTopic")); });
    connect(panel, &::OperatorControls::Kick, this, [this] { StoreMemberCommand(QStringLiteral("Kick")); });
    // The panel button shares its word with the menu's ban item, so both end in banCommand.
    connect(panel, &::OperatorControls::BanUnban, this, [this] { StoreMemberCommand(QStringLiteral("Ban")); });
    connect(panel, &::OperatorControls::Kill, this, [this] { StoreMemberCommand(QStringLiteral("Kill")); });
    // The status buttons act at once.
    connect(panel, &::OperatorControls::GiveOps, this, [this] { ChangeMemberStatus(2); });
    // The numbers are the codes of ChangeMemberStatus. RunMemberCommand uses 2, 3 and 4 as well,
    // for Host, Participant and Spectator, so a change of the numbering has to be made in both
    // places.
    connect(panel, &::OperatorControls::TakeOps, this, [this] { ChangeMemberStatus(5); });
    connect(panel, &::OperatorControls::ToggleOps, this, [this] { ChangeMemberStatus(6); });
    connect(panel, &::OperatorControls::GiveVoice, this, [this] { ChangeMemberStatus(3); });
    connect(panel, &::OperatorControls::TakeVoice, this, [this] { ChangeMemberStatus(4); });
    connect(panel, &::OperatorControls::ToggleVoice, this, [this] { ChangeMemberStatus(7); });
    connect(panel, &::OperatorControls::VoiceNext, this, &frmChannel::VoiceNextMember);
}

void frmChannel::StoreMemberCommand(const QString& Word) {
    // A second word before the timer has fired replaces the first.
    MemberCommand = Word;
    // Starting a running timer restarts its interval, so the 10 ms count from the latest word.
    TimerFreeClick->start();
}

void frmChannel::TimerFreeClickTick() {
    // The word is taken before it runs: a modal dialog it opens lets the timer fire again.
    const QString word = MemberCommand;
    // The timer repeats, so without this stop it would go on ticking every 10 ms after the command
    // had run.
    TimerFreeClick->stop();
    MemberCommand.clear();
    if (word.isEmpty()) return;
    RunMemberCommand(word);
}

// --- the member menu ---

void frmChannel::MemberMouseUp(int16_t& Button, int16_t&, float&, float&) {
    // Builds the menu's state anew on each button 2 release, from the focused member, the
    // selection and the user's own status, and then opens it. MemberKeyUp comes through here too.
    if (Button != 2) return;
    ::IRCMembers* list = IRCMembers_;
    const QByteArray me = ownNickname();
    const QByteArray focus = list->SelectedMember();
    // With no focused member this is true as well, so the items for other people stay enabled.
    // Both names are folded first, because the server's spelling and the stored one may differ in
    // letter case.
    const bool notMe = focus.isEmpty() || MemberList::Fold(focus) != MemberList::Fold(me);
    ProgramState& st = State();

    // Inviting or force-joining needs a second channel to bring the person to. Both items start
    // disabled, and the first open channel with a different name enables them; with this channel
    // alone they stay off.
    list->EnInvite(false);
    list->EnFJoin(false);
    if (notMe) {
        const QByteArray here = MemberList::Fold(MyName);
        for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
            const ChannelSlot& s = st.ChannelSlots[i];
            if (!s.InUse) continue;
            auto* w = dynamic_cast<frmChannel*>(s.Window.get());
            // The window's own name is preferred, and the slot's name serves when the slot holds
            // no channel window of this class.
            const QByteArray name = w ? w->MyName : s.ChannelName;
            if (MemberList::Fold(name) != here) {
                list->EnInvite(true);
                list->EnFJoin(true);
                break;
            }
        }
    }
    const uint8_t own = list->GetStatus(me);
    list->EnSend(notMe);
    list->EnVoice(notMe);
    // Adding works on one person, so two or more selected members disable it. With one or none
    // selected, the contact list decides next: somebody already saved there cannot be added again.
    bool add = notMe && list->SelectedCount() <= 1;
    list->EnAdd(add);
    if (add) {
        frmMain* main = MainForm();
        const bool saved = main && main->BuddyList && main->BuddyList->GetStatic(WidenBytes(focus));
        list->EnAdd(!saved);
    }
    list->EnMessage(notMe);
    list->EnTag(notMe);
    list->EnIgnore(notMe);
    list->EnSendContacts(notMe);
    list->EnChat(notMe);
    list->EnControls(isOps(own));
    // This follows the user's own network mode and not the channel status, so it can be on for
    // somebody who is no host here.
    list->ViIRCop(st.OwnUserModes.o);
    if (isOps(own)) {
        const IRCChat* c = chat();
        // Making owners takes three things at once: being an owner oneself, a chat object, and a
        // server in IRCX mode. A plain host gets the host item but not this one.
        list->EnOwner((own & MemberOwner) && c && c->IRCX());
        list->EnHost(true);
        list->EnParticipant(true);
        list->EnSpectator(list->IsModerated());
        // For a single selected member, the item for the rank they already hold is disabled. In a
        // moderated channel a voiced member loses Participant and an unvoiced one loses Spectator;
        // in an unmoderated channel an unvoiced member already counts as a participant. With
        // several selected, the ranks may differ and nothing is taken away.
        if (list->SelectedCount() == 1) {
            const uint8_t them = list->GetStatus(list->SelectedMembers());
            if (them & MemberOwner) {
                list->EnOwner(false);
            } else if (them & MemberHost) {
                list->EnHost(false);
            } else if ((them & MemberVoice) || !list->IsModerated()) {
                list->EnParticipant(false);
            } else {
                list->EnSpectator(false);
            }
        }
    }
    list->SetTagCaption(list->GetStatus(focus) & MemberTagged);
    list->PopupUsers();
}

void frmChannel::MemberKeyUp(int16_t& KeyCode, int16_t&) {
    if (KeyCode != 93) return;
    int16_t button = 2, shift = 0;
    float x = 0, y = 999;
    // MemberMouseUp ignores the shift state and the position, so the values passed here merely
    // fill the parameters.
    MemberMouseUp(button, shift, x, y);
}

void frmChannel::HistoryMouseUp(int16_t& Button, int16_t&, float&, float&) {
    if (Button != 2) return;
    IRCMembers_->EnCopy(IRCHistory_->IsTextSel());
    // Chat-back is offered when the channel has mode T set.
    IRCMembers_->EnChatBack(ModeSet('T'));
    IRCMembers_->PopupChannel();
}

// --- the operator panel ---

void frmChannel::UpdateSelector() {
    ::IRCMembers* list = IRCMembers_;
    ::OperatorControls* panel = OperatorControls_;
    // With nothing selected the captions are left alone here; Timer2Tick puts the defaults back on
    // its next tick.
    if (list->SelectedCount() > 0) {
        // Whether the selection is mixed, and what it holds when it is not, do not depend on the
        // order of its members.
        bool first = true, hasOps = false, hasVoice = false, mixedOps = false, mixedVoice = false;
        list->model().ForEachSelected([&](const MemberList::Member& m) {
            const uint8_t s = m.InStatusMap ? m.Status : 0;
            const bool ops = isOps(s), voice = s & MemberVoice;
            // The first member sets the reference and the later ones are compared with it. A host
            // followed by a plain member gives hasOps true and mixedOps true, and the reverse
            // order gives hasOps false but mixedOps still true.
            if (first) {
                hasOps = ops;
                hasVoice = voice;
                first = false;
                return;
            }
            if (ops != hasOps) mixedOps = true;
            if (voice != hasVoice) mixedVoice = true;
        });
        // A moderated channel's panel also has a voice button to caption, and uses the short
        // words.
        if (panel->ModMode()) {
            panel->setOperator(mixedOps ? QStringLiteral("Tog")
                               : hasOps ? QStringLiteral("Take")
                                        : QStringLiteral("Give"));
            // The test hasOps or mixedOps means that at least one host or owner is selected. Voice
            // is of no use to them, so the button turns to the waiting line instead, if somebody
            // waits there.
            if (list->SomeoneWaiting() && (hasOps || mixedOps)) {
                if (panel->Voice() != QLatin1String("Next")) panel->setVoice(QStringLiteral("Next"));
                panel->setEnableVoice(true);
            } else {
                panel->setVoice(mixedVoice ? QStringLiteral("Tog")
                                : hasVoice ? QStringLiteral("Take")
                                           : QStringLiteral("Give"));
                // When no one waits, a selection containing a host leaves the voice button
                // captioned but disabled.
                panel->setEnableVoice(!hasOps && !mixedOps);
            }
            panel->setEnableHost(true);
            panel->setModMode(true);
        } else {
            panel->setOperator(mixedOps ? QStringLiteral("Toggle Ops")
                               : hasOps ? QStringLiteral("Take Ops")
                                        : QStringLiteral("Give Ops"));
            panel->setEnableHost(true);
        }
    }
    UpdateButtons();
}

void frmChannel::Timer2Tick() {
    ::IRCMembers* list = IRCMembers_;
    ::OperatorControls* panel = OperatorControls_;
    // The calls below may end with this window destroyed. The guarded pointer then turns null, and
    // it is tested before members are used again.
    QPointer<frmChannel> self(this);
    const QByteArray me = ownNickname();
    uint8_t own = list->GetStatus(me);
    const bool showPanel = isOps(own);
    const bool operMode = State().OwnUserModes.o;
    if (panel->IRCopMode() != operMode) {
        // The bit is added and subtracted as a number, which is right only because its presence is
        // tested first; adding it twice would carry into another flag.
        if (operMode && !(own & MemberIrcOperator)) {
            own += MemberIrcOperator;
            list->UpdateStatus(me, own);
        } else if (!operMode && (own & MemberIrcOperator)) {
            own -= MemberIrcOperator;
            list->UpdateStatus(me, own);
        }
        if (!self) return;
        // Storing the mode in the panel ends the difference tested above, so the own status is
        // rewritten on a change and not on every tick.
        panel->setIRCopMode(operMode);
    }
    if (panel->ModMode() != list->IsModerated()) {
        panel->setModMode(list->IsModerated());
        // The two panel modes use different captions, so those for the current selection must be
        // chosen again.
        UpdateSelector();
        if (!self) return;
    }
    // The resting state: the host button is disabled, and in a moderated channel the voice button
    // serves the waiting line while somebody is in it. Captions are compared before they are set,
    // as this runs twice a second.
    if (list->SelectedCount() == 0) {
        if (panel->ModMode()) {
            if (panel->Operator() != QLatin1String("Give")) panel->setOperator(QStringLiteral("Give"));
            panel->setEnableHost(false);
            if (panel->Voice() != QLatin1String("Next")) panel->setVoice(QStringLiteral("Next"));
            panel->setEnableVoice(list->SomeoneWaiting());
        } else {
            if (panel->Operator() != QLatin1String("Give Ops")) panel->setOperator(QStringLiteral("Give Ops"));
            panel->setEnableHost(false);
        }
    }
    // A hidden window keeps its frame as it was until it is shown again.
    if (fraControls->isVisibleTo(this) != showPanel && isVisible()) {
        fraControls->setVisible(showPanel);
        // Showing or hiding the frame changes the room left for the other controls, so the window
        // is laid out again.
        Layout();
    }
}
