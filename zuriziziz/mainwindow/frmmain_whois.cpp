// The answers to WHOIS, WHOWAS and LASTSEEN: each shown answer opens its own user details window.
// The own-nickname WHOIS after sign-on opens none; it tells whether the nickname is registered,
// which address the server sees, and when to ask for memos.
#include "zuriziziz/mainwindow/frmmain.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/frmwhois.h"
#include "zuriziziz/serverviews/ircwho.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>

using namespace zz;

namespace {
// Turns the engine's WHOIS, WHOWAS and LASTSEEN signals into rows of a details window.
// State().WhoisWindow holds the current window: a start event puts a new one there, info events
// add rows to it, and the end event shows it. While BackgroundWhois is set, WHOIS events go to the
// program state instead, and backgroundWhoisEnd turns the result into the window caption and a
// memo request. A WHOWAS that finds nobody goes on to LASTSEEN on an IRCX server.
frmWhois* whoisWindow() {
    // Null when no details window is current or the current one is of another class, so callers
    // have to test the result.
    return qobject_cast<frmWhois*>(State().WhoisWindow.data());
}

frmWhois* newWhoisWindow() {
    auto* w = new frmWhois;
    // Replaces the current window without closing the earlier one; rows that arrive from now on go
    // to the new window.
    State().WhoisWindow = w;
    w->whoList()->Clear();
    return w;
}

// A mask can name several people: it is split at the commas, each name is decoded by itself, and
// the results are joined with commas again for the title.
QString decodedNames(const QByteArray& mask) {
    QStringList names;
    for (const QByteArray& piece : mask.split(',')) names << DecodeIrcxName(piece);
    return names.join(u',');
}
} // namespace

// May return null, or a window still being filled, since a window becomes current before it is
// shown.
frmWhois* frmMain::UserDetailsWindow() {
    return whoisWindow();
}

frmWhois* frmMain::OpenLocalDetails(const QByteArray& Name) {
    // It becomes the current details window, as a server answer's would.
    frmWhois* w = newWhoisWindow();
    w->MyIdent = Name;
    // The list gets the same add-then-EndList sequence as a server answer, but with empty values
    // and no request sent.
    IRCWho* list = w->whoList();
    list->AddItem(Name, 101, QByteArray());
    list->AddItem(Name, 102, QByteArray());
    list->AddItem(Name, 103, QByteArray());
    list->EndList(Name);
    w->setWindowTitle(DecodeIrcxName(Name) + QStringLiteral("'s User Details"));
    w->ShowMain();
    w->show();
    return w;
}

void frmMain::connectWhois() {
    connect(chat_, &::IRCChat::WhoisStart, this, [this] {
        ProgramState& st = State();
        if (st.BackgroundWhois) {
            // Taken as unregistered until a 307 reply says otherwise; without this reset the
            // result of an earlier sign-on would remain.
            st.OwnNickRegistered = false;
            return;
        }
        if (!st.ShowReplies) return;
        // Set only for a shown WHOIS, so the info and end events of a hidden one cannot write into
        // an older window that is still current.
        WhoisInProgress = true;
        newWhoisWindow();
    });
    connect(chat_, &::IRCChat::WhoisInfo, this,
            [this](QByteArray& nick, int32_t& number, QByteArray& value, QByteArray& fromServer) {
                ProgramState& st = State();
                if (st.BackgroundWhois) {
                    if (number == 307) st.OwnNickRegistered = true;
                    // Reply 311 carries the user name and then the host, so the second word is the
                    // address the server sees.
                    if (number == 311) resolveExternalAddress(NextToken(value, 2));
                    return;
                }
                if (!WhoisInProgress || !st.ShowReplies) return;
                // If the window was closed while the answer was arriving, its remaining rows are
                // dropped. The last argument marks rows that come from a server other than the
                // connected one.
                if (frmWhois* w = whoisWindow())
                    w->whoList()->AddItem(nick, number, value, false, fromServer != chat_->ServerName());
            });
    connect(chat_, &::IRCChat::WhoisEnd, this, [this](QByteArray& mask) {
        ProgramState& st = State();
        if (st.BackgroundWhois) {
            backgroundWhoisEnd();
            return;
        }
        if (!WhoisInProgress || !st.ShowReplies) return;
        // Cleared before the window test, so a window closed early does not leave the WHOIS marked
        // as running.
        WhoisInProgress = false;
        frmWhois* w = whoisWindow();
        if (!w) return;
        w->whoList()->EndList(mask);
        w->setWindowTitle(decodedNames(mask) + QStringLiteral("'s User Details"));
        w->ShowMain();
        // A filled MyIdent also tells WhowasEnd that this window is not one of its own.
        w->MyIdent = mask;
        w->show();
    });

    connect(chat_, &::IRCChat::WhowasStart, this, [] {
        if (!State().ShowReplies) return;
        // The empty title is a marker: the first WhowasInfo row finds it and sets the real title,
        // and later rows leave that alone.
        newWhoisWindow()->setWindowTitle(QString());
    });
    connect(chat_, &::IRCChat::WhowasInfo, this, [](QByteArray& nick, int32_t& number, QByteArray& value) {
        if (!State().ShowReplies) return;
        frmWhois* w = whoisWindow();
        if (!w) return;
        if (w->windowTitle().isEmpty()) w->setWindowTitle(DecodeIrcxName(nick) + QStringLiteral("'s History Details"));
        w->whoList()->AddItem(nick, number, value, true);
    });
    connect(chat_, &::IRCChat::WhowasEnd, this, [] {
        ProgramState& st = State();
        // While a LASTSEEN is pending, the WHOWAS end shows nothing, because the LastSeen answer
        // opens its own window.
        if (!st.ShowReplies || !st.PendingLastSeen.isEmpty()) return;
        // Only a window that this answer filled: one that is shown already belongs to an earlier answer.
        frmWhois* w = whoisWindow();
        if (w && !w->isVisible() && w->MyIdent.isEmpty()) w->show();
    });
    connect(chat_, &::IRCChat::WhowasNotFound, this, [this](QByteArray& nick) {
        ProgramState& st = State();
        if (!st.ShowReplies || !chat_->IRCX()) return;
        st.PendingLastSeen = nick;
        chat_->Send("LASTSEEN " + nick);
    });
    connect(chat_, &::IRCChat::LastSeen, this, [](QByteArray& nick, QByteArray& details) {
        frmWhois* w = newWhoisWindow();
        w->setWindowTitle(QStringLiteral("History Details ") + decodedNames(nick));
        const QByteArray prefix = "USER " + nick.toUpper() + " WAS LAST SEEN AT ";
        // The comparison ignores case but the cut is made in the original text: for "ann", "User
        // ann was last seen at Monday" becomes "Monday". A reply worded differently is kept whole.
        const QByteArray value = details.toUpper().startsWith(prefix) ? details.mid(prefix.size()) : details;
        w->whoList()->AddItem(nick, 0, value, true);
        w->show();
    });
}

// Passes SetDccAddress an IPv4 address or an empty string. An IPv4 literal is used directly, an
// IPv6 literal or an empty host gives the empty string, and anything else is looked up by name.
void frmMain::resolveExternalAddress(const QByteArray& host) {
    const QString name = WidenBytes(host);
    QHostAddress literal;
    if (literal.setAddress(name)) {
        SetDccAddress(literal.protocol() == QAbstractSocket::IPv4Protocol ? literal.toString() : QString());
        return;
    }
    if (name.isEmpty()) {
        SetDccAddress(QString());
        return;
    }
    // Resolved in the background, so the server's lines go on being handled meanwhile; an address
    // that cannot be found leaves the offers to the local address.
    QPointer<frmMain> self(this);
    QHostInfo::lookupHost(name, this, [self](const QHostInfo& info) {
        if (!self) return;
        QString found;
        // The first IPv4 result wins; if the host has none, the empty string replaces whatever
        // address was set before.
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                found = a.toString();
                break;
            }
        SetDccAddress(found);
    });
}

void frmMain::backgroundWhoisEnd() {
    ProgramState& st = State();
    const QByteArray own = chat_->MyNickname();
    QString caption = DecodeIrcxName(own);
    if (chat_->IRCX() && !st.OwnNickRegistered) {
        static const QRegularExpression guest(QStringLiteral("^GUEST[0-9]"));
        // On IRCX an unregistered "Guest12" is captioned Temporary, while "Guesty" has no digit
        // after GUEST and is captioned Unregistered.
        caption += guest.match(WidenBytes(own.toUpper())).hasMatch() ? QStringLiteral(" (Temporary)")
                                                                      : QStringLiteral(" (Unregistered)");
    }
    setWindowTitle(caption);
    // At level 2 the list is not requested again once MemoListRequested is set; the level 1 test
    // then fails too and nothing is sent.
    if (st.ServerLevel == 2 && !MemoListRequested)
        chat_->Send("MEMO LIST");
    else if (st.ServerLevel == 1)
        chat_->Send("MEMOSERV CHECKX");
    // Until this is cleared every WHOIS event is taken as part of the own-nickname query; from
    // here on an answer can open a window again.
    st.BackgroundWhois = false;
    // The list is laid out once after the presence replies that came during the own WHOIS.
    BuddyList->Refresh(false);
}
