// The server's answers about a channel's bans, properties and access list, carried into the
// administration dialogs, and the channel notices that need no dialog: refused knocks, refused
// sends and whispers, received invitations.
#include "zuriziziz/channels/channelevents.h"

#include "platform/messagebox.h"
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
        const QByteArray address = word.mid(eq + 2);
        const QByteArray user = address.left(address.indexOf('@') < 0 ? address.size() : address.indexOf('@'));
        const QByteArray host = NextToken(address, 2, false, false, '@');
        const QByteArray masks[4] = {nick + '!' + user + '@' + host, "*!" + user + '@' + host, "*!*@" + host,
                                     nick + "!*@*"};
        for (int f = 0; f < 4; ++f)
            forms[f] += (forms[f].isEmpty() ? QByteArray() : QByteArray(" ")) + masks[f];
    }
    return forms;
}

// The nicknames of a USERHOST reply, operator marks removed.
static QByteArrayList userHostNicknames(const QByteArray& Data) {
    QByteArrayList nicks;
    for (const QByteArray& word : Data.split(' ')) {
        const qsizetype eq = word.indexOf('=');
        if (word.isEmpty() || eq < 0) continue;
        QByteArray nick = word.left(eq);
        if (nick.startsWith(':')) nick.remove(0, 1);
        if (nick.endsWith('*')) nick.chop(1);
        nicks << nick;
    }
    return nicks;
}

static void fillMasks(QComboBox* box, const QByteArray& Data) {
    box->clear();
    for (const QByteArray& form : BanMaskForms(Data))
        box->addItem(DecodeUtf8Name(form));
    box->setCurrentIndex(2);
}

void OnAdminUserHost(const QByteArray& Data) {
    ProgramState& st = State();
    if (st.AdminDialogMode == AdminServerBanList) {
        // A user/domain identity has no host of its own: the entry the main window made stands in.
        frmMain* m = MainForm();
        if (m && !m->KLineUserhostEntry.isEmpty()) {
            const QByteArray entry = m->KLineUserhostEntry;
            m->KLineUserhostEntry.clear();
            fillMasks(frmBan::Instance()->txtBan, entry);
            return;
        }
        fillMasks(frmBan::Instance()->txtBan, Data);
        return;
    }
    if (st.AdminDialogMode != AdminKick) {
        const QByteArrayList nicks = userHostNicknames(Data);
        if (nicks.isEmpty()) {
            // The request is answered: the next reply (a typed /userhost) is not the kill dialog's.
            st.AdminDialogMode = AdminKick;
            platform::MsgBox(QStringLiteral("User is disconnected."), platform::MbCritical);
            return;
        }
        frmKick* k = frmKick::Instance();
        fillMasks(k->txtMask, Data);
        k->Channel.clear();
        k->Nickname = nicks.join(',');
        QStringList shown;
        for (const QByteArray& n : nicks)
            shown << DecodeIrcxName(n);
        k->Label1->setText(QStringLiteral("Why are you killing ") + shown.join(u',') + u'?');
        k->ShowModal();
        st.AdminDialogMode = AdminKick;
        return;
    }
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        if (!st.ChannelSlots[i].InUse) continue;
        QPointer<frmChannel> w = dynamic_cast<frmChannel*>(st.ChannelSlots[i].Window.get());
        if (w) w->UserHost(Data);
    }
}

void ConnectAdminReplies(IRCChat* chat, QWidget* owner) {
    QObject::connect(chat, &IRCChat::ChannelBanList, owner, [](QByteArray& channel, QByteArray& mask, QByteArray& tag) {
        frmChannel* w = channelWindow(channel);
        if (!w) return;
        const QByteArray first = NextToken(mask, 1);
        QString details;
        if (!tag.isEmpty() && tag != " ") {
            const QDateTime t = UnixToLocalTime(NextToken(tag, 2).toDouble());
            details = WidenBytes(NextToken(tag, 1)) + QStringLiteral(" (") + shortDateTime(t) + u')';
        }
        w->BanList(first, details, QString(), false);
    });
    QObject::connect(chat, &IRCChat::ChannelBanListEnd, owner, [](QByteArray& channel) {
        if (frmChannel* w = channelWindow(channel)) w->BanList(QByteArray(), QString(), QString(), true);
    });

    QObject::connect(chat, &IRCChat::PropStart, owner, [](QByteArray&) {
        if (!State().ShowReplies) return;
        frmProperties::Instance()->lstProp->clear();
    });
    QObject::connect(chat, &IRCChat::PropItem, owner, [](QByteArray& property, QByteArray& value) {
        if (!State().ShowReplies) return;
        frmProperties* p = frmProperties::Instance();
        const QByteArray name = property.toUpper();
        const QString shownName = WidenBytes(property);
        if (name == "OID") return;
        if (name == "NAME") {
            p->MyName = StripLeadingColon(value);
        } else if (name == "CREATION") {
            p->AddRow(shownName, UnixToLocalTime(value.toDouble()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        } else if (name == "ONJOIN" || name == "ONPART") {
            const QString text = EscapedNewlinesToLines(DecodeForTarget(value, QByteArrayView(p->MyName)));
            if (name == "ONJOIN") {
                p->JoinMsg = text;
                p->txtOnJoin->setPlainText(text);
            } else {
                p->PartMsg = text;
                p->txtOnPart->setPlainText(text);
            }
        } else if (name == "TOPIC" || name == "SUBJECT" || name == "CREATOR") {
            p->AddRow(shownName, DecodeForTarget(value, QByteArrayView(p->MyName)));
        } else if (name == "PICS") {
            p->LoadPics(AnsiToText(value));
        } else {
            p->AddRow(shownName, AnsiToText(value));
        }
    });
    QObject::connect(chat, &IRCChat::PropEnd, owner, [](QByteArray& channel) {
        if (!State().ShowReplies) return;
        frmProperties* p = frmProperties::Instance();
        p->UpdateToolbar();
        if (frmChannel* w = channelWindow(channel)) {
            p->SetLastSelected();
            w->ShowProp();
        }
    });

    QObject::connect(chat, &IRCChat::Knock, owner, [](QByteArray& channel, QByteArray& nick, int32_t& code) {
        frmChannel* w = channelWindow(channel);
        if (!w) return;
        const char* reason = ".";
        switch (code) {
        case 471: reason = " because channel is full."; break;
        case 473: reason = ", invitation is required."; break;
        case 474: reason = " because of ban."; break;
        case 475: reason = " because password is required."; break;
        case 913: reason = ", no access."; break;
        default: break;
        }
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
        if (known && !AppSettings.EffectInvite.isEmpty() && AppSettings.SoundEffects)
            m->PlaySound(AppSettings.EffectInvite, true);
    });

    // The access list: the ban dialog's existing bans while a window asked for them, the server
    // ban list, or else the access-list dialog.
    auto listChannel = std::make_shared<QByteArray>();
    QObject::connect(chat, &IRCChat::AccessStart, owner, [listChannel](QByteArray& channel) {
        *listChannel = channel;
        if (State().AdminDialogMode == AdminServerBanList && (channel == "$" || channel == "*")) return;
        frmChannel* w = channelWindow(channel);
        if (!w || !w->SentBanList) frmAccess::Instance()->Clear();
    });
    QObject::connect(chat, &IRCChat::AccessItem, owner,
                     [listChannel](QByteArray& level, QByteArray& mask, int32_t& expire, QByteArray& reason,
                                   QByteArray& setBy) {
                         const QByteArray channel = *listChannel;
                         QString details = WidenBytes(setBy);
                         if (expire > 0)
                             details += QStringLiteral(" (Expires: ") +
                                        shortDateTime(QDateTime::currentDateTime().addSecs(qint64(expire) * 60)) + u')';
                         const QString why = DecodeForTarget(reason, QByteArrayView(channel));
                         if (State().AdminDialogMode == AdminServerBanList && (channel == "$" || channel == "*")) {
                             if (level.compare("DENY", Qt::CaseInsensitive) == 0)
                                 frmBan::Instance()->KLineList(DecodeUtf8Name(mask), details);
                             return;
                         }
                         frmChannel* w = channelWindow(channel);
                         if (w && w->SentBanList) {
                             if (level.compare("DENY", Qt::CaseInsensitive) == 0) w->BanList(mask, details, why, false);
                             return;
                         }
                         frmAccess::Instance()->AddEntry(WidenBytes(level), DecodeUtf8Name(mask), WidenBytes(setBy), why);
                     });
    QObject::connect(chat, &IRCChat::AccessEnd, owner, [listChannel](QByteArray& channel) {
        ProgramState& st = State();
        listChannel->clear();
        if (st.AdminDialogMode == AdminServerBanList && (channel == "$" || channel == "*")) {
            const bool wide = st.OwnUserModes.a || st.OwnUserModes.g;
            if ((channel == "$" && !wide) || channel == "*") {
                frmBan* b = frmBan::Instance();
                b->Channel.clear();
                b->BanType[b->txtBan->currentText().isEmpty() ? 1 : 0]->setChecked(true);
                b->SmartCheck();
                b->ShowModal();
            }
            return;
        }
        QPointer<frmChannel> w = channelWindow(channel);
        if (!w) return;
        if (w->SentBanList) {
            w->BanList(QByteArray(), QString(), QString(), true);
            return;
        }
        frmAccess::Instance()->SetLastSelected();
        w->ShowAccess();
    });
    QObject::connect(chat, &IRCChat::StatsItem, owner, [](QByteArray&, QByteArray& details) {
        if (State().AdminDialogMode != AdminServerBanList) return;
        frmBan::Instance()->KLineList(WidenBytes(NextToken(details, 1)), WidenBytes(NextToken(details, 2, true)));
    });
    QObject::connect(chat, &IRCChat::StatsEnd, owner, [](QByteArray& list) {
        if (State().AdminDialogMode != AdminServerBanList || list.toUpper() != "K") return;
        frmBan* b = frmBan::Instance();
        b->Channel.clear();
        b->BanType[b->txtBan->currentText().isEmpty() ? 1 : 0]->setChecked(true);
        b->SmartCheck();
        b->ShowModal();
    });
}

} // namespace zz

// --- the channel window's part ---

void frmChannel::BanList(const QByteArray& Entry, const QString& Details, const QString& Reason, bool EndOfList) {
    if (!SentBanList) return;
    frmBan* b = frmBan::Instance();
    if (!EndOfList) {
        const QString mask = DecodeUtf8Name(NextToken(Entry, 1));
        b->AddExisting(mask);
        // A second entry of the same mask keeps the first one's details.
        b->BannedBy.Add("ID" + mask.toUtf8(), Details);
        b->BannedReason.Add("ID" + mask.toUtf8(), Reason);
        return;
    }
    b->Channel = MyName;
    b->BanType[b->txtBan->currentText().isEmpty() ? 1 : 0]->setChecked(true);
    SentBanList = false;
    b->SmartCheck();
    b->ShowModal();
}

void frmChannel::UserHost(const QByteArray& Data) {
    const int32_t pending = pendingMaskDialog_;
    // Whoever asked, this reply answers this window's request.
    pendingMaskDialog_ = 0;
    if (pending == 1) {
        frmKick* k = frmKick::Instance();
        fillMasks(k->txtMask, Data);
        const QByteArrayList nicks = userHostNicknames(Data);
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

int frmChannel::adminLevel() const {
    IRCChat* c = MainForm() ? MainForm()->IRCChat() : nullptr;
    const uint8_t own = c ? IRCMembers_->GetStatus(c->MyNickname()) : 0;
    if ((own & MemberOwner) || State().OwnUserModes.a) return 3;
    if (own & MemberHost) return 2;
    return 1;
}

void frmChannel::ShowProp() {
    if (!State().PropertiesDialogOpen) TimerProp->start();
}

void frmChannel::ShowAccess() {
    if (!State().AccessDialogOpen) TimerAccess->start();
}

void frmChannel::openProp() {
    QPointer<frmChannel> self(this);
    if (!State().PropertiesDialogOpen) {
        frmProperties* p = frmProperties::Instance();
        p->FormMode(adminLevel(), MyName);
        p->ShowModal();
    }
    if (self) TimerProp->stop();
}

void frmChannel::openAccess() {
    QPointer<frmChannel> self(this);
    if (!State().AccessDialogOpen) {
        frmAccess* a = frmAccess::Instance();
        a->FormMode(adminLevel(), MyName);
        a->ShowModal();
    }
    if (self) TimerAccess->stop();
}
