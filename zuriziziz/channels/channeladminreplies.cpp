// The server's answers about a channel's bans, properties and access list, carried into the
// administration dialogs, and the channel notices that need no dialog: refused knocks, refused
// sends and whispers, received invitations.
#include "zuriziziz/channels/channelevents.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/channeladmin/frmaccess.h"
#include "zuriziziz/channeladmin/frmban.h"
#include "zuriziziz/channeladmin/frmkick.h"
#include "zuriziziz/channeladmin/frmproperties.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

using namespace zz;

namespace {

// Slot numbers start at 1, so an index of 0 or less means the channel has no slot. The result is
// also null when the slot's window has gone or is not a channel window, so callers test it before
// use.
frmChannel* channelWindow(QByteArrayView channel) {
    const int n = FindWindowIndex(channel);
    return n > 0 ? dynamic_cast<frmChannel*>(State().ChannelSlots[n].Window.get()) : nullptr;
}

QString shortDateTime(const QDateTime& t) {
    const QLocale l = QLocale::system();
    return l.toString(t.date(), QLocale::ShortFormat) + u' ' + l.toString(t.time(), QLocale::ShortFormat);
}

} // namespace

namespace zz {

QByteArrayList BanMaskForms(const QByteArray& Data) {
    QByteArrayList forms(4);
    for (const QByteArray& word : Data.split(' ')) {
        if (word.isEmpty()) continue;
        const qsizetype eq = word.indexOf('=');
        if (eq < 0) continue;
        QByteArray nick = word.left(eq);
        if (nick.startsWith(':')) nick.remove(0, 1);
        if (nick.endsWith('*')) nick.chop(1);
        // Skips two characters: the "=" and the "+" or "-" away mark that USERHOST puts before the
        // address.
        const QByteArray address = word.mid(eq + 2);
        const QByteArray user = address.left(address.indexOf('@') < 0 ? address.size() : address.indexOf('@'));
        const QByteArray host = NextToken(address, 2, false, false, '@');
        const QByteArray masks[4] = {nick + '!' + user + '@' + host, "*!" + user + '@' + host, "*!*@" + host,
                                     nick + "!*@*"};
        // Each form collects one mask per member, separated by blanks, so two members give two
        // masks in each of the four entries.
        for (int f = 0; f < 4; ++f)
            forms[f] += (forms[f].isEmpty() ? QByteArray() : QByteArray(" ")) + masks[f];
    }
    return forms;
}

// The nicknames of a USERHOST reply, operator marks removed.
static QByteArrayList userHostNicknames(const QByteArray& Data) {
    QByteArrayList nicks;
    for (const QByteArray& word : Data.split(' ')) {
        // Words without "=" name nobody. A reply made only of such words gives an empty list,
        // which OnKillUserHost takes to mean that the user has left.
        const qsizetype eq = word.indexOf('=');
        if (word.isEmpty() || eq < 0) continue;
        QByteArray nick = word.left(eq);
        if (nick.startsWith(':')) nick.remove(0, 1);
        if (nick.endsWith('*')) nick.chop(1);
        nicks << nick;
    }
    return nicks;
}

// Empty forms are added too, so the box has four rows in the order of BanMaskForms and a row
// number stands for the same form after any reply.
static void fillMasks(QComboBox* box, const QByteArray& Data) {
    box->clear();
    for (const QByteArray& form : BanMaskForms(Data))
        box->addItem(DecodeUtf8Name(form));
    // Row 2 is the host form, "*!*@host", which still matches after a change of nickname or user
    // name.
    box->setCurrentIndex(2);
}

void OnServerBanUserHost(const QByteArray& Data) {
    frmMain* m = MainForm();
    // The stored entry is taken and cleared in one step, so it goes with this reply only and the
    // next one starts without it.
    const QByteArray identity = m ? std::exchange(m->KLineUserhostEntry, QByteArray()) : QByteArray();
    const QByteArrayList forms = BanMaskForms(identity + Data);
    frmBan* b = frmBan::Instance();
    b->txtBan->clear();
    for (int f = 0; f < 4; ++f) {
        // An identity has no user id to ban.
        if (f < 2 && !identity.isEmpty()) continue;
        if (!forms[f].isEmpty()) b->txtBan->addItem(DecodeUtf8Name(forms[f]));
    }
    // With an identity the first two forms were left out, so the host form is row 0 and the
    // nickname form row 1, and the nickname form is chosen. Without one, row 2 is the host form,
    // as in fillMasks.
    b->txtBan->setCurrentIndex(identity.isEmpty() ? 2 : 1);
}

// Handles the reply to a kill request. Both ways of finishing put AdminDialogMode back to
// AdminKick: before the message box when nobody was found, and after the dialog has returned
// otherwise.
bool OnKillUserHost(const QByteArray& Data) {
    ProgramState& st = State();
    const QByteArrayList nicks = userHostNicknames(Data);
    if (nicks.isEmpty()) {
        // Set first: a reply handled while the box is open must not find the kill still pending.
        st.AdminDialogMode = AdminKick;
        platform::MsgBox(QStringLiteral("User is disconnected."), platform::MbCritical);
        return false;
    }
    frmKick* k = frmKick::Instance();
    if (k->Running()) return true; // the open dialog is not filled again under the user's hands
    fillMasks(k->txtMask, Data);
    // The kick and kill paths share one dialog instance. A kick stores its channel here, so a kill
    // has to clear what an earlier kick left behind.
    k->Channel.clear();
    k->Nickname = nicks.join(',');
    QStringList shown;
    for (const QByteArray& n : nicks)
        shown << DecodeIrcxName(n);
    k->Label1->setText(QStringLiteral("Why are you killing ") + shown.join(u',') + u'?');
    k->ShowModal();
    st.AdminDialogMode = AdminKick;
    return true;
}

// Only finds the window; whether the reply is for a kick, a ban or nothing is decided in
// frmChannel::UserHost from its own pending request. A reply for a channel without a window is
// dropped.
void OnChannelUserHost(const QByteArray& Channel, const QByteArray& Data) {
    QPointer<frmChannel> w = channelWindow(Channel);
    if (w) w->UserHost(Data);
}

// Lists arrive as separate signals for their items and their end, and the handlers pass each item
// straight on to a dialog. The owner is the context object of the connections, so Qt drops them
// when it is destroyed.
void ConnectAdminReplies(IRCChat* chat, QWidget* owner) {
    QObject::connect(chat, &IRCChat::ChannelBanList, owner, [](QByteArray& channel, QByteArray& mask, QByteArray& tag) {
        frmChannel* w = channelWindow(channel);
        if (!w) return;
        const QByteArray first = NextToken(mask, 1);
        QString details;
        // The tag holds the setter and the Unix time of the ban, shown as "Ann (date time)". An
        // empty or blank tag leaves the details empty instead of showing a made-up date.
        if (!tag.isEmpty() && tag != " ") {
            const QDateTime t = UnixToLocalTime(NextToken(tag, 2).toDouble());
            details = WidenBytes(NextToken(tag, 1)) + QStringLiteral(" (") + shortDateTime(t) + u')';
        }
        // BanList drops the entry unless this window asked for the list, so a ban list requested
        // in another way does not fill the dialog.
        w->BanList(first, details, QString(), false);
    });
    QObject::connect(chat, &IRCChat::ChannelBanListEnd, owner, [](QByteArray& channel) {
        if (frmChannel* w = channelWindow(channel)) w->BanList(QByteArray(), QString(), QString(), true);
    });

    // The three property handlers share the ShowReplies test, so one reply either goes through
    // BeginList, ApplyProperty and EndList or leaves the dialog alone.
    QObject::connect(chat, &IRCChat::PropStart, owner, [](QByteArray&) {
        if (!State().ShowReplies) return;
        frmProperties::Instance()->BeginList();
    });
    QObject::connect(chat, &IRCChat::PropItem, owner, [](QByteArray& property, QByteArray& value) {
        if (!State().ShowReplies) return;
        frmProperties::Instance()->ApplyProperty(property, value);
    });
    QObject::connect(chat, &IRCChat::PropEnd, owner, [](QByteArray& channel) {
        if (!State().ShowReplies) return;
        frmProperties* p = frmProperties::Instance();
        p->EndList();
        // A reply about a channel without a window fills the form but does not open it. ShowProp
        // only starts a timer, so this handler returns before the modal dialog runs.
        if (frmChannel* w = channelWindow(channel)) {
            p->SetLastSelected();
            w->ShowProp();
        }
    });

    QObject::connect(chat, &IRCChat::Knock, owner, [](QByteArray& channel, QByteArray& nick, int32_t& code) {
        frmChannel* w = channelWindow(channel);
        if (!w) return;
        // The reason carries its own punctuation because it is appended directly to "cannot join":
        // code 473 gives "Ann cannot join, invitation is required." and an unlisted code just "Ann
        // cannot join."
        const char* reason = ".";
        switch (code) {
        case 471: reason = " because channel is full."; break;
        case 473: reason = ", invitation is required."; break;
        case 474: reason = " because of ban."; break;
        case 475: reason = " because password is required."; break;
        case 913: reason = ", no access."; break;
        default: break;
        }
        // The literal is split after \x03 because a hex escape takes in every hex digit that
        // follows; unsplit, the colour number 3 would become part of the escape. The other notices
        // below do the same.
        w->Text(QStringLiteral("\x03"
                               "3--Info--  ") +
                DecodeIrcxName(nick) + QStringLiteral(" cannot join") + QLatin1String(reason));
    });
    QObject::connect(chat, &IRCChat::CannotSendToChannel, owner, [](QByteArray& channel) {
        if (frmChannel* w = channelWindow(channel))
            w->Text(QStringLiteral("\x03"
                                   "3--Info-- Cannot send to channel"));
    });
    QObject::connect(chat, &IRCChat::CannotWhisperInChannel, owner, [](QByteArray& channel, QByteArray& message) {
        if (frmChannel* w = channelWindow(channel))
            w->Text(QStringLiteral("\x03"
                                   "3--Info-- ") +
                    WidenBytes(message));
    });
    QObject::connect(chat, &IRCChat::Invite, owner, [](QByteArray& nick, QByteArray& channel) {
        if (MatchesIgnoreList(nick)) return;
        frmMain* m = MainForm();
        if (!m || !m->BuddyList) return;
        const QString name = WidenBytes(nick);
        // Known before the event makes a row for a stranger.
        const bool known = m->BuddyList->IsInList(name);
        m->BuddyList->AddEvent(name, name + QStringLiteral(" INVITE ") + WidenBytes(channel));
        // Only an inviter who was already in the list makes a sound; a stranger's invitation is
        // recorded silently.
        if (known && !AppSettings.EffectInvite.isEmpty() && AppSettings.SoundEffects)
            m->PlaySound(AppSettings.EffectInvite, true);
    });

    // The access list: the ban dialog's existing bans while a window asked for them, the server
    // ban list, or else the access list window.
    auto currentObject = std::make_shared<QByteArray>();
    // AccessItem does not name the object its entry belongs to, so the start handler keeps the
    // name in currentObject, shared by the three access handlers. The server's own name is stored
    // as "$"; other names, such as "*" for the network, stay as received.
    QObject::connect(chat, &IRCChat::AccessStart, owner, [chat, currentObject](QByteArray& channel) {
        ProgramState& st = State();
        if (!st.ShowReplies) return;
        *currentObject = channel.compare(chat->ServerName(), Qt::CaseInsensitive) == 0 ? QByteArray("$") : channel;
        frmChannel* w = channelWindow(channel);
        // In this case and the next the entries are meant for another dialog, so the access window
        // keeps the list it already holds.
        if (w && w->SentBanList) return;
        if (st.AdminDialogMode == AdminServerBanList) return;
        frmAccess::Instance()->Clear();
    });
    QObject::connect(chat, &IRCChat::AccessItem, owner,
                     [currentObject](QByteArray& level, QByteArray& mask, int32_t& expire, QByteArray& reason,
                                     QByteArray& setBy) {
                         ProgramState& st = State();
                         const QByteArray object = *currentObject;
                         // The expiry comes in minutes from now, and 0 means none: 90 gives the
                         // local time 5400 seconds ahead. The multiplication is done in double
                         // because a large 32-bit count of minutes would overflow when turned into
                         // seconds.
                         const QString expires =
                             expire != 0 ? QStringLiteral(" (Expires: ") +
                                               shortDateTime(UnixToLocalTime(UnixTimeNow() + double(expire) * 60)) +
                                               u')'
                                         : QString();
                         if (st.AdminDialogMode == AdminServerBanList) {
                             // The server ban details: the target and the type as one word, then the setter.
                             const QByteArray type = level.toUpper();
                             if (type != "ZLINE" && type != "AKILL" && type != "DENY" && type != "KLINE") return;
                             // A DENY set by Ann on the server's own list gets the details "$DENY
                             // Ann", the same shape ParseStatsBan builds, so entries from both
                             // sources read alike in the dialog.
                             if (frmMain* m = MainForm())
                                 m->KLineList(DecodeUtf8Name(mask), WidenBytes(object + type + ' ' + setBy) + expires,
                                              DecodeForTarget(reason, QByteArrayView(object)), object == "*", false);
                             return;
                         }
                         if (!st.ShowReplies) return;
                         frmChannel* w = channelWindow(object);
                         // DENY entries serve as the channel's bans here, with setter and expiry
                         // as the details. BanList is given the same window state that AccessEnd
                         // later uses to close the list.
                         if (w && w->SentBanList && level == "DENY") {
                             w->BanList(mask, WidenBytes(setBy) + expires, DecodeForTarget(reason, QByteArrayView(object)),
                                        false);
                             return;
                         }
                         frmAccess::Instance()->AddEntry(level, mask, expire, reason, setBy);
                     });
    QObject::connect(chat, &IRCChat::AccessEnd, owner, [currentObject](QByteArray& channel) {
        ProgramState& st = State();
        if (st.AdminDialogMode == AdminServerBanList) {
            // The network's list follows the server's for an administrator and ends the collection.
            if (*currentObject != "*" && (st.OwnUserModes.a || st.OwnUserModes.g)) return;
            if (frmMain* m = MainForm()) m->KLineList(QString(), QString(), QString(), false, true);
            return;
        }
        if (!st.ShowReplies) return;
        QPointer<frmChannel> w = channelWindow(channel);
        // Ends the request made for the ban dialog: BanList clears SentBanList and shows that
        // dialog, and the return keeps the access window from opening as well.
        if (w && w->SentBanList) {
            w->BanList(QByteArray(), QString(), QString(), true);
            return;
        }
        frmAccess::Instance()->SetLastSelected();
        if (w) w->ShowAccess();
    });
    // A refused change of the list shown: said in the window, in red.
    QObject::connect(chat, &IRCChat::ServerMessage, owner,
                     [](QByteArray&, QByteArray& number, QByteArray&, QByteArray& value, bool&, QByteArray&, bool&) {
                         static const QByteArrayList refusals = {"903", "913", "914", "915", "916"};
                         if (!refusals.contains(number)) return;
                         frmAccess* a = frmAccess::Current();
                         if (!a || !a->Running()) return;
                         // The first word of the refusal names the object. It has to be the one
                         // whose list is open, or a refusal for another channel would appear in
                         // this window.
                         if (NextToken(value, 1).compare(a->MyName, Qt::CaseInsensitive) != 0) return;
                         // For "#room :No access" the text shown is "No access". Without " :" it
                         // is taken from the second word on.
                         const qsizetype text = value.indexOf(" :");
                         a->ShowRefusal(DecodeForTarget(text < 0 ? NextToken(value, 2, true) : value.mid(text + 2),
                                                        QByteArrayView(a->MyName)));
                     });
    // The server's K, A and Z lines fill the server ban dialog only while its opener asked for them
    // (a STATS typed by the user shows its lines in the status window and opens nothing).
    QObject::connect(chat, &IRCChat::StatsItem, owner, [](QByteArray& list, QByteArray& details) {
        const ProgramState& st = State();
        if (!st.ShowReplies || st.AdminDialogMode != AdminServerBanList) return;
        // Lists other than K, A and Z come back with Valid false and add nothing.
        const StatsBan ban = ParseStatsBan(list, details);
        if (!ban.Valid) return;
        if (frmMain* m = MainForm()) m->KLineList(ban.Mask, ban.Details, ban.Reason, ban.NetworkWide, false);
    });
    QObject::connect(chat, &IRCChat::StatsEnd, owner, [](QByteArray& list) {
        const ProgramState& st = State();
        // Only the end of the K list closes the collection; the ends of other lists pass without
        // effect. Entries of a list that arrived after it would reach KLineList after its closing
        // call, so K has to come last.
        if (!st.ShowReplies || st.AdminDialogMode != AdminServerBanList || list.toUpper() != "K") return;
        if (frmMain* m = MainForm()) m->KLineList(QString(), QString(), QString(), false, true);
    });
}

StatsBan ParseStatsBan(const QByteArray& List, const QByteArray& Details) {
    StatsBan out;
    const QByteArray list = List.toUpper();
    const bool k = list == "K", a = list == "A", z = list == "Z";
    if (!k && !a && !z) return out;
    out.Valid = true;
    const QString text = WidenBytes(Details);
    const QString address = text.section(u' ', 0, 0);
    // The quoted text: from the second word's first character (the opening quote) to the next quote.
    const qsizetype secondWord = text.indexOf(u' ');
    QString quoted;
    if (secondWord >= 0) {
        const QString rest = text.mid(secondWord + 1);
        // The search starts at 1 to pass over the opening quote. If the closing quote is missing,
        // the rest of the line counts as quoted.
        const qsizetype close = rest.indexOf(u'"', 1);
        quoted = close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
    }
    const qsizetype bracket = quoted.indexOf(u'[');
    // A text starting with "* [" carries no reason, so Reason stays empty. Otherwise the cut is
    // one before the bracket to drop the blank: in "spam [Ann]" the bracket is at 5 and four
    // characters remain. qMax matters when the bracket comes first, since left() with a negative
    // length returns the whole string.
    if (!quoted.startsWith(QLatin1String("* ["))) out.Reason = bracket < 0 ? quoted : quoted.left(qMax<qsizetype>(0, bracket - 1));
    // Drops the last character, the closing bracket. When nothing follows the opening bracket
    // there is nothing to drop, and chopped() must not be given more than the string's length.
    const QString setter = bracket < 0 ? QString() : quoted.mid(bracket + 1).chopped(quoted.size() > bracket + 1 ? 1 : 0);
    QString user;
    const QString tail = QString::fromLatin1("]\"") + u' ';
    const qsizetype at = text.indexOf(tail);
    // The user name is the first word after the closing bracket, quote and blank. Searching for
    // that sequence rather than counting words keeps blanks inside the reason from shifting the
    // result.
    if (at >= 0) user = text.mid(at + tail.size()).section(u' ', 0, 0, QString::SectionSkipEmpty);
    // A Z line's mask is made from the address alone, so the user name read above is not used.
    if (z) {
        out.Mask = QStringLiteral("*!*@") + address;
        out.Details = QStringLiteral("$ZLINE ") + setter;
    } else {
        out.Mask = user + u'@' + address;
        out.Details = (a ? QStringLiteral("*AKILL ") : QStringLiteral("$KLINE ")) + setter;
        out.NetworkWide = a;
    }
    return out;
}

} // namespace zz

// --- the channel window's part ---

void frmChannel::BanList(const QByteArray& Entry, const QString& Details, const QString& Reason, bool EndOfList) {
    // SentBanList marks that this window asked for its bans. Both entries and the end are ignored
    // without it, so the dialog is neither filled nor opened by an unrequested list.
    if (!SentBanList) return;
    frmBan* b = frmBan::Instance();
    if (!EndOfList) {
        IRCChat* c = MainForm() ? MainForm()->IRCChat() : nullptr;
        const QString mask = BanMaskShown(NextToken(Entry, 1), c && c->IRCX());
        b->AddExisting(mask, mask, Details, Reason);
        return;
    }
    // Cleared before the dialog is shown, so ban replies arriving while it is open find no request
    // and a second end does not show it again.
    SentBanList = false;
    b->ShowForList(MyName);
}

// The pending value picks the dialog: 1 fills and opens the kick dialog, 2 only refills the mask
// box of the ban dialog, and any other value lets the reply pass without effect.
void frmChannel::UserHost(const QByteArray& Data) {
    const int32_t pending = pendingMaskDialog_;
    // Whoever asked, this reply answers this window's request.
    pendingMaskDialog_ = 0;
    if (pending == 1) {
        frmKick* k = frmKick::Instance();
        fillMasks(k->txtMask, Data);
        const QByteArrayList nicks = userHostNicknames(Data);
        // Nickname keeps the names as the server wrote them, joined by commas; only the label
        // shows them decoded.
        k->Nickname = nicks.join(',');
        QStringList shown;
        for (const QByteArray& n : nicks)
            shown << DecodeIrcxName(n);
        k->Channel = MyName;
        k->Label1->setText(QStringLiteral("Why are you kicking ") + shown.join(u',') + u'?');
        k->ShowModal();
    } else if (pending == 2) {
        fillMasks(frmBan::Instance()->txtBan, Data);
    }
}

// Gives 3 for an owner or for a user holding mode a, 2 for a host and 1 otherwise. The owner test
// comes first, so someone with both marks gets 3. Without an engine the member status counts as 0.
int frmChannel::adminLevel() const {
    IRCChat* c = MainForm() ? MainForm()->IRCChat() : nullptr;
    const uint8_t own = c ? IRCMembers_->GetStatus(c->MyNickname()) : 0;
    if ((own & MemberOwner) || State().OwnUserModes.a) return 3;
    if (own & MemberHost) return 2;
    return 1;
}

void frmChannel::ShowProp() {
    // Also while this channel's window is open: its level is applied again after a refill.
    const frmProperties* open = frmProperties::Current();
    if (!State().PropertiesDialogOpen || (open && open->Running() && open->MyName == MyName)) TimerProp->start();
}

void frmChannel::ShowAccess() {
    // Unlike ShowProp, an access dialog that is already open is left as it is, even when it
    // belongs to this channel.
    if (!State().AccessDialogOpen) TimerAccess->start();
}

void frmChannel::openProp() {
    // The channel can be left while the modal dialog is open, and its window may then be deleted.
    // The guarded pointer tells whether the timer member still exists afterwards.
    QPointer<frmChannel> self(this);
    frmProperties* open = frmProperties::Current();
    if (open && open->Running()) {
        // Already shown: it stays open as it is, at the level the user holds now.
        if (open->MyName == MyName) open->FormMode(adminLevel(), MyName);
    } else if (!State().PropertiesDialogOpen) {
        frmProperties* p = frmProperties::Instance();
        // The level and channel are set before ShowModal, because the call returns only when the
        // dialog is finished.
        p->FormMode(adminLevel(), MyName);
        p->ShowModal();
    }
    if (self) TimerProp->stop();
}

void frmChannel::openAccess() {
    QPointer<frmChannel> self(this);
    // Tested again although ShowAccess did so before starting the timer: another window may have
    // opened the dialog in the meantime. The guarded pointer serves the same purpose as in
    // openProp.
    if (!State().AccessDialogOpen) {
        frmAccess* a = frmAccess::Instance();
        a->FormMode(adminLevel(), MyName);
        a->ShowModal();
    }
    if (self) TimerAccess->stop();
}
