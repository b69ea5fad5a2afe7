// Status changes a host makes for the selected members: MODE lines of at most three members each,
// a question before the user takes away the user's own powers, and the record button afterwards.
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QPointer>
#include <QToolButton>

using namespace zz;

namespace {

// Can be null, so every use tests it first.
IRCChat* chat() {
    return services::frmMain().IRCChat();
}

// Yes to the question of a change kind that takes the user's own powers.
bool confirmed(int kind) {
    static const char* const texts[][2] = {
        {"If you change your status to host you will no longer be the owner of this channel.",
         "Are you sure you want to change your status to host?"},
        {"If you change your status to participant you will no longer be able to use the host controls.",
         "Are you sure you want to change your status to participant?"},
        {"If you change your status to spectator you will no longer be able to use the host controls.",
         "Are you sure you want to change your status to spectator?"},
        {"If you take ops you will no longer be able to use the host controls.", "Are you sure you want to take ops?"},
        {"If you toggle ops you will no longer be able to use the host controls.",
         "Are you sure you want to toggle ops?"},
    };
    // Kinds 2 to 6 map to rows 0 to 4. Kinds 1 and 7 have no row and must not be passed.
    const auto& t = texts[kind - 2];
    const QString text = QLatin1String(t[0]) + QStringLiteral("\r\n\r\n") + QLatin1String(t[1]);
    return platform::MsgBox(text, platform::MbYesNo | platform::MbExclamation) == platform::MbResultYes;
}

} // namespace

// Kind 1 gives owner, 2 gives host, 3 gives voice and takes host, 4 takes both, 5 takes host, 6
// toggles host and 7 toggles voice. Answering No for the user's own name stops the whole run: the
// group being collected is dropped, but groups of three already sent stand.
void frmChannel::ChangeMemberStatus(int Kind) {
    if (Kind < 1 || Kind > 7) return;
    // The question box and the sending can both let this window be destroyed, so the guard is
    // tested after each before a member is touched.
    QPointer<frmChannel> self(this);
    const QByteArray selection = IRCMembers_->SelectedMembers(true);
    const QByteArray channel = MyName;
    int counter = 0;
    QByteArray batch, first, second;
    char firstSign = '+', secondSign = '+';
    bool running = false;

    auto send = [&](const QByteArray& line) {
        if (IRCChat* c = chat()) c->Send(line);
    };
    // Several sign changes in one line: a later member whose state differs flips the sign.
    auto toggle = [&](bool state, char letter) {
        // The first sign is kept apart in firstSign and later ones go into the letters. Members
        // who have the power, lack it and lack it give '-' and "o+oo", sent as "-o+oo". Each new
        // group starts with an empty text and picks its sign afresh.
        if (first.isEmpty()) {
            running = state;
            firstSign = state ? '-' : '+';
        } else if (state != running) {
            running = state;
            first += running ? '-' : '+';
        }
        first += letter;
    };

    const QList<QByteArray> members = selection.split(' ');
    // Counts the real names, leaving out empty pieces of the split, so the loop knows the last one
    // and sends a group that is not full.
    qsizetype left = 0;
    for (const QByteArray& m : members)
        if (!m.isEmpty()) ++left;
    for (const QByteArray& nick : members) {
        if (nick.isEmpty()) continue;
        --left;
        ++counter;
        if (!batch.isEmpty()) batch += ' ';
        batch += nick;
        const QByteArray me = chat() ? chat()->MyNickname() : QByteArray();
        const bool isMe = nick == me;
        const uint8_t status = IRCMembers_->GetStatus(nick);
        switch (Kind) {
        case 1:
            first += 'q';
            firstSign = '+';
            break;
        case 2:
            // Asked only of an owner: a user who is not one loses no ownership by becoming host.
            if (isMe && (IRCMembers_->GetStatus(me) & MemberOwner)) {
                if (!confirmed(2) || !self) return;
            }
            first += 'o';
            firstSign = '+';
            break;
        case 3:
            // This change needs two lines with the same names, such as "+vvv" and then "-ooo", so
            // the second set of letters grows beside the first.
            if (isMe && (!confirmed(3) || !self)) return;
            first += 'v';
            second += 'o';
            firstSign = '+';
            secondSign = '-';
            break;
        case 4:
            if (isMe && (!confirmed(4) || !self)) return;
            first += 'v';
            second += 'o';
            firstSign = '-';
            secondSign = '-';
            break;
        case 5:
            if (isMe && (!confirmed(5) || !self)) return;
            first += 'o';
            firstSign = '-';
            break;
        case 6:
            if (isMe && (!confirmed(6) || !self)) return;
            toggle(status & (MemberOwner | MemberHost), 'o');
            break;
        case 7:
            toggle(status & MemberVoice, 'v');
            break;
        }
        // Each member adds one letter and one name, so both stay in step. Four names for kind 2
        // give "+ooo a b c" and then "+o d".
        if (counter == 3 || left == 0) {
            send("MODE " + channel + ' ' + firstSign + first + ' ' + batch);
            if (!second.isEmpty()) send("MODE " + channel + ' ' + secondSign + second + ' ' + batch);
            if (!self) return;
            batch.clear();
            first.clear();
            second.clear();
            counter = 0;
        }
    }
    // The member list's standing, before the server has confirmed the change.
    const QByteArray me = chat() ? chat()->MyNickname() : QByteArray();
    const uint8_t own = IRCMembers_->GetStatus(me);
    // Recording stays possible with owner, host or voice standing, or for anyone while the channel
    // is not moderated (mode m).
    cmdRecord->setEnabled((own & (MemberOwner | MemberHost | MemberVoice)) || !ModeSet('m'));
}

// Only asks the server for the voice; the list is not changed here. An empty name means nobody is
// waiting.
void frmChannel::VoiceNextMember() {
    const QByteArray next = IRCMembers_->GetNextInLine();
    if (next.isEmpty()) return;
    if (IRCChat* c = chat()) c->Send("MODE " + MyName + " +v " + next);
}
