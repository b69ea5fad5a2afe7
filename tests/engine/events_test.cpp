// The person, channel and list events: server lines go straight into the parser, and every event comes out
// with its arguments, in order (the generic events by name), followed by the state the lines leave behind.
#include "tests/engine/eventrecorder.h"
#include "tests/engine/printers.h"
#include "tests/engine/probe.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Latin-1 maps each byte to the one character with the same code, so control bytes such as \x01
// come through unchanged. EventRecorder converts byte strings the same way, which lets the
// expected text in the tables be compared with what it records, character for character.
QString b(const QByteArray& a) {
    return QString::fromLatin1(a);
}
// The letters match those EventRecorder writes for Boolean arguments, so a flag reads the same in
// a row's events and in its state.
QString tf(bool v) {
    return v ? QStringLiteral("T") : QStringLiteral("F");
}

// The state a key names, after the lines.
QString stateOf(const IRCChat& chat, const QString& key) {
    // Program state is global, while nickname, away flag and list progress belong to the engine. A
    // key may name either kind, so both are read here, after the lines have been parsed.
    const zz::ProgramState& s = zz::State();
    // Called with no argument, Away is the getter. The signal of the same name takes a bool& and
    // is a different overload.
    if (key == QLatin1String("away")) return tf(chat.Away());
    if (key == QLatin1String("nick")) return b(chat.MyNickname());
    if (key == QLatin1String("bgwhois")) return tf(s.BackgroundWhois);
    if (key == QLatin1String("show")) return tf(s.ShowReplies);
    if (key == QLatin1String("lastseen")) return b(s.PendingLastSeen);
    if (key == QLatin1String("level")) return QString::number(s.ServerLevel);
    if (key == QLatin1String("count")) return QString::number(s.ServerChannelCount);
    // This key and the next two read engine internals through the probe. An empty "names" means
    // that no member list is in progress, and an empty "held" that no channel-list line is waiting
    // for its label.
    if (key == QLatin1String("names")) return b(IRCChatProbe::namesChannel(chat));
    if (key == QLatin1String("held")) return b(IRCChatProbe::heldListLine(chat));
    if (key == QLatin1String("open")) return b(IRCChatProbe::openLists(chat));
    // Entries are written as channel:label with a space between them, in the order the cache
    // iterates. The rows can thus check order as well as content. A channel whose label is empty
    // still shows, as in "#room:", which tells it apart from a channel that has no entry.
    if (key == QLatin1String("labels")) {
        QStringList out;
        for (const auto& e : s.RatingLabelCache)
            out << b(e.Key) + QLatin1Char(':') + b(e.Value);
        return out.join(QLatin1Char(' '));
    }
    // The nickname follows the five characters of "addr:", so "addr:ann" looks up "ann". For a
    // nickname with no cached address the rows expect a wildcard form such as "ann!*@*", so they
    // can also state that nothing was cached.
    if (key.startsWith(QLatin1String("addr:"))) return b(zz::LookupAddress(key.mid(5).toLatin1()));
    // A mistyped key cannot pass by accident: run compares this text with the expected value, and
    // the failure message shows it.
    return QStringLiteral("unknown key");
}

// One scenario: the lines to parse, the exact events they must raise, and optionally some state to
// check and a setup step. The members with defaults come last, so a row can leave them out of its
// braces.
struct Row {
    QList<QByteArray> lines;
    // The whole sequence in order, generic events included. A missing, extra or misplaced event
    // fails the row, so a line that should raise nothing of its own still lists its ServerMessage
    // or OtherMessage.
    QStringList events;
    QStringList state = {}; // "key=value" afterwards
    // An empty function means that no setup is needed. It has to be a callback and not a value set
    // while the table is built, because run resets the program state at the start of each row.
    std::function<void(IRCChat&)> setup = {};
};

// Each row on a fresh engine, registered as "me" on the server "srv", with ShowReplies off.
void run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(b(row.lines.join(" / ")).toStdString());
        // The reset comes first because the program state outlives the engine. Without it, a
        // pending last-seen name or a cached label from one row would change the events or state
        // of the next.
        zz::ResetProgramState();
        // Starting from off gives "show=T" its meaning: the row's lines must have turned the
        // replies on again. In the same way "show=F" after an unfinished member list says that
        // they are still off.
        zz::State().ShowReplies = false;
        IRCChat chat;
        // The recorder is declared after the engine and so is destroyed before it. It keeps a
        // plain pointer to the engine and reads signal names through it, so it must not outlive
        // it.
        EventRecorder rec(&chat);
        rec.briefGeneric = true;
        // Status 3 is the registered state. Setting it together with the nickname and server name
        // stands in for a sign-on, so no socket is needed and no sign-on events get into the
        // record.
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::setMyNickname(chat, "me");
        IRCChatProbe::setServerName(chat, "srv");
        // Setup runs after the reset and the identity, so that neither overwrites what it sets,
        // and before the first line, so that the parser sees it.
        if (row.setup) row.setup(chat);
        // Rows hold their lines without line ends, and CR LF is added here. All lines of a row go
        // to the same engine, so a list opened by one line is still open for the next. The events
        // are compared straight afterwards, with no event loop run in between.
        for (const QByteArray& line : row.lines)
            IRCChatProbe::take(chat, line + "\r\n");
        // EXPECT and not ASSERT, so a row with wrong events still has its state checked and the
        // later rows still run.
        EXPECT_EQ(rec.events, row.events);
        for (const QString& expected : row.state) {
            // The key ends at the first "=", so a value may contain that character itself. The
            // full text is then rebuilt and compared: "addr:ann=ann!a@h" gives the key "addr:ann",
            // and the string checked is that key, "=" and the looked-up address. A failure
            // therefore shows which key was wrong.
            const QString key = expected.section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(key + QLatin1Char('=') + stateOf(chat, key), expected);
        }
    }
}

// Makes a setup step that picks the kind of server. The number is captured by value because the
// returned function runs long after this call has ended, once run has reset the state for its row.
auto level(int n) {
    return [n](IRCChat&) { zz::State().ServerLevel = n; };
}

} // namespace

// In the Watch events the first flag is online, the second is T for replies that report a standing
// state (604, 605) and F for changes (600, 601), and the third marks the end of watching (602).
// Away carries "back", so 306 gives F and 305 gives T. The own nickname matches in any case, as in
// "NOTICE ME", except for 744, where "Me" is not "me". A KILL is reported as a Quit of its target
// with "Killed: " before the reason, while the user's own QUIT line raises no Quit.
TEST(EngineEvents, PersonMessageAndPresenceEvents) {
    run({
        {{":ann!a@h PRIVMSG me :hi there"}, {"PrivMsg(ann,me,hi there,T)", "OtherMessage"}, {"addr:ann=ann!a@h"}},
        {{":ann!a@h PRIVMSG #room :\x01"
          "ACTION waves\x01"},
         {"PrivMsg(ann,#room,\x01"
          "ACTION waves\x01,F)",
          "OtherMessage"}},
        {{":ann!a@h PRIVMSG #room ::-)"}, {"PrivMsg(ann,#room,:-),F)", "OtherMessage"}},
        {{":ann!a@h NOTICE ME :reply"}, {"Notice(ann,ME,reply,T)", "OtherMessage"}},
        {{"NOTICE me :no prefix"}, {"Notice(,me,no prefix,T)", "OtherMessage"}},
        {{":ann!a@h DATA me :VOTE :yes please"}, {"data(ann,me,VOTE,yes please,T)", "OtherMessage"}},
        {{":ann!a@h DATA #room VOTE"}, {"data(ann,#room,VOTE,,F)", "OtherMessage"}},
        {{":me!u@h NICK :newme"}, {"NickChange(me,newme,T)", "OtherMessage"}, {"nick=newme", "addr:me=me!u@h"}},
        {{":ann!a@h NICK anna"}, {"NickChange(ann,anna,F)", "OtherMessage"}, {"nick=me", "addr:ann=ann!a@h"}},
        {{":ann!a@h QUIT :bye"}, {"Quit(ann,bye)", "OtherMessage"}},
        {{":ME!u@h QUIT :gone"}, {"OtherMessage"}, {"addr:ME=ME!u@h"}},
        {{":srv KILL me :flooding"}, {"Quit(me,Killed: flooding)", "OtherMessage"}},
        {{":srv KILL ann :(spam)"}, {"Quit(ann,Killed: (spam))", "OtherMessage"}, {"addr:srv=srv!*@*"}},
        {{":ann!a@h INVITE me :#room"}, {"Invite(ann,#room)", "OtherMessage"}, {"addr:ann=ann!a@h"}},
        {{":srv 301 me ann :at lunch"}, {"UserIsAway(ann,at lunch)", "ServerMessage"}},
        {{":srv 306 me :You have been marked as being away"}, {"Away(F)", "ServerMessage"}, {"away=T"}},
        {{":srv 306 me :away", ":srv 305 me :back"},
         {"Away(F)", "ServerMessage", "Away(T)", "ServerMessage"},
         {"away=F"}},
        {{":ann!a@h 822 :at lunch"}, {"UserAway(ann!a@h,at lunch)", "ServerMessage"}, {"addr:ann=ann!*@*"}},
        {{":ann!a@h 821 :back"}, {"UserUnaway(ann!a@h)", "ServerMessage"}},
        {{":srv 604 me ann a h 1199 :is online"}, {"Watch(ann,T,T,F)", "ServerMessage"}},
        {{":srv 600 me ann a h 1199 :logged online"}, {"Watch(ann,T,F,F)", "ServerMessage"}},
        {{":srv 605 me ann * * 0 :is offline"}, {"Watch(ann,F,T,F)", "ServerMessage"}},
        {{":srv 601 me ann a h 1200 :logged offline"}, {"Watch(ann,F,F,F)", "ServerMessage"}},
        {{":srv 602 me ann * * 0 :stopped watching"}, {"Watch(ann,F,F,T)", "ServerMessage"}},
        {{":srv 608 me :Watch list cleared"}, {"WatchClear()", "ServerMessage"}},
        {{":srv 609 me ann u", ":srv 609 me ann a"},
         {"WatchRequest(ann,T)", "ServerMessage", "WatchRequest(ann,F)", "ServerMessage"}},
        {{":srv 303 me :ann bob"}, {"Ison(ann bob)", "ServerMessage"}},
        {{":srv 303 me :"}, {"Ison()", "ServerMessage"}},
        {{":srv 302 me :ann=+a@h bob*=-b@h"}, {"UserHost(ann=+a@h bob*=-b@h)", "ServerMessage"}},
        {{":srv 401 me ann :No such nick"}, {"NoSuchNickChannel(ann)", "ServerMessage"}},
        {{":srv 976 me ann :hello there"}, {"CannotSendToNick(ann,hello there)", "ServerMessage"}},
        {{":srv PONG srv :me"}, {"Pong()", "OtherMessage"}},
        // The own nickname only, with its case; the WHOIS it sends shows its replies.
        {{":srv 744 me Me"}, {"ServerMessage"}, {"bgwhois=F", "show=F"}},
        {{":srv 744 me"}, {"ServerMessage"}, {"bgwhois=F"}},
        {{":srv 744 me me"}, {"ServerMessage"}, {"bgwhois=T", "show=T"}},
    });
}

// Mode letters take parameters from left to right: "+ov-l bob carl" gives bob to o, carl to v and
// nothing to -l, which reports limit 0. Extra spaces between parameters are skipped, and a missing
// parameter is reported as an empty name. In "+lo 99999999999 bob" the limit is too large and
// loses its event, but it still uses up its parameter, so o gets bob. The last Join flag is T for
// names from a 353 and F for a real JOIN, and the number before it comes from the prefix
// character.
TEST(EngineEvents, ChannelEventsModeChangesAndProperties) {
    run({
        {{"CREATE #room 0", ":me!u@h JOIN :#room"},
         {"Entered(#room)", "OtherMessage", "Entered(#room)", "OtherMessage"}},
        {{":ann!a@h JOIN #room"}, {"Join(#room,ann,0,F)", "OtherMessage"}, {"addr:ann=ann!a@h"}},
        {{":me!u@h PART #room"}, {"Exited(#room)", "OtherMessage"}},
        {{":ann!a@h PART #room :bye now"}, {"Part(#room,ann,bye now)", "OtherMessage"}, {"addr:ann=ann!a@h"}},
        {{":ann!a@h KICK #room me :behave"}, {"Kick(#room,ann,me,behave,T)", "OtherMessage"}},
        {{":ann!a@h KICK :#room bob"}, {"Kick(#room,ann,bob,,F)", "OtherMessage"}},
        // Member prefixes: "." owner, "@" host, "+" voice; one prefix character is taken off.
        {{":srv 353 me = #room :.owner @host +voice plain @+both"},
         {"NewMemberList(#room)", "Join(#room,owner,6,T)", "Join(#room,host,2,T)", "Join(#room,voice,1,T)",
          "Join(#room,plain,0,T)", "Join(#room,+both,2,T)", "ServerMessage"},
         {"names=#room", "show=F"}},
        // One member list at a time; a 366 ends only its own channel's list.
        {{":srv 353 me = #room :a", ":srv 353 me = #other :x", ":srv 366 me #other :End", ":srv 353 me = #ROOM :b  :c",
          ":srv 366 me #ROOM :End"},
         {"NewMemberList(#room)", "Join(#room,a,0,T)", "ServerMessage", "ServerMessage", "NamesEnd(#other)",
          "ServerMessage", "Join(#room,b,0,T)", "Join(#room,c,0,T)", "ServerMessage", "NamesEnd(#ROOM)",
          "ServerMessage"},
         {"names=", "show=T"}},
        {{":ann!a@h TOPIC #room :new topic"}, {"TopicChange(#room,ann,new topic)", "OtherMessage"}},
        {{":srv 332 me #room :the topic"}, {"ChannelTopic(#room,the topic)", "ServerMessage"}},
        {{":srv 333 me #room ann 1199145600", ":srv 333 me #room ann :1199145600"},
         {"TopicSetInfo(#room,ann,1199145600)", "ServerMessage", "TopicSetInfo(#room,ann,1199145600)",
          "ServerMessage"}},
        {{":srv 324 me #room +tnl 50", ":srv 324 me #room +lnt :50", ":srv 324 me #room :+"},
         {"ChannelModes(#room,tnl 50)", "ServerMessage", "ChannelModes(#room,lnt 50)", "ServerMessage",
          "ChannelModes(#room,)", "ServerMessage"}},
        {{":srv 329 me #room 1199145600", ":srv 329 me #room :1199145600"},
         {"ChannelCreation(#room,1199145600)", "ServerMessage", "ChannelCreation(#room,1199145600)", "ServerMessage"}},
        // Mode changes, letter by letter, each taking its parameter in turn.
        {{":ann!a@h MODE #room +ov-l bob carl"},
         {"ChannelModesChange(ann,#room,+ov-l bob carl)", "UserStatusChanged(ann,#room,bob,o,T)",
          "UserStatusChanged(ann,#room,carl,v,T)", "ChannelLimitChanged(ann,#room,0,F)", "OtherMessage"},
         {"addr:ann=ann!*@*"}},
        {{":ann!a@h MODE #room +lk 50 sekrit", ":ann!a@h MODE #room -k sekrit"},
         {"ChannelModesChange(ann,#room,+lk 50 sekrit)", "ChannelLimitChanged(ann,#room,50,T)",
          "ChannelKeyChanged(ann,#room,sekrit,T)", "OtherMessage", "ChannelModesChange(ann,#room,-k sekrit)",
          "ChannelKeyChanged(ann,#room,sekrit,F)", "OtherMessage"}},
        {{":ann!a@h MODE #room +ov bob :carl"},
         {"ChannelModesChange(ann,#room,+ov bob carl)", "UserStatusChanged(ann,#room,bob,o,T)",
          "UserStatusChanged(ann,#room,carl,v,T)", "OtherMessage"}},
        {{":ann!a@h MODE #room +beI-b *!*@a *!*@b  *!*@c *!*@d"},
         {"ChannelModesChange(ann,#room,+beI-b *!*@a *!*@b  *!*@c *!*@d)", "ChannelListChanged(ann,#room,*!*@a,b,T)",
          "ChannelListChanged(ann,#room,*!*@b,e,T)", "ChannelListChanged(ann,#room,*!*@c,I,T)",
          "ChannelListChanged(ann,#room,*!*@d,b,F)", "OtherMessage"}},
        {{":ann!a@h MODE #room +mOq-n owner q1"},
         {"ChannelModesChange(ann,#room,+mOq-n owner q1)", "ChannelModeChanged(ann,#room,m,T)",
          "UserStatusChanged(ann,#room,owner,O,T)", "UserStatusChanged(ann,#room,q1,q,T)",
          "ChannelModeChanged(ann,#room,n,F)", "OtherMessage"}},
        {{":ann!a@h MODE #room +o"},
         {"ChannelModesChange(ann,#room,+o)", "UserStatusChanged(ann,#room,,o,T)", "OtherMessage"}},
        {{":ann!a@h MODE #room +lo 99999999999 bob"},
         {"ChannelModesChange(ann,#room,+lo 99999999999 bob)", "UserStatusChanged(ann,#room,bob,o,T)", "OtherMessage"}},
        {{":ann!a@h MODE %#room +m", ":ann!a@h MODE &local -s", ":ann!a@h MODE +modeless +t"},
         {"ChannelModesChange(ann,%#room,+m)", "ChannelModeChanged(ann,%#room,m,T)", "OtherMessage",
          "ChannelModesChange(ann,&local,-s)", "ChannelModeChanged(ann,&local,s,F)", "OtherMessage",
          "ChannelModesChange(ann,+modeless,+t)", "ChannelModeChanged(ann,+modeless,t,T)", "OtherMessage"}},
        {{":me!u@h MODE me :+iw"}, {"UserModeChanged(me,me,i,T,T)", "UserModeChanged(me,me,w,T,T)", "OtherMessage"}},
        {{":srv MODE ann -x"}, {"UserModeChanged(srv,ann,x,F,F)", "OtherMessage"}},
        {{":srv 404 me #room :Cannot send to channel"}, {"CannotSendToChannel(#room)", "ServerMessage"}},
        {{":srv 923 me #room :Whispers are not allowed"},
         {"CannotWhisperInChannel(#room,Whispers are not allowed)", "ServerMessage"}},
        {{":srv 927 me #room :Already in the channel"}, {"AlreadyInChannel(#room)", "ServerMessage"}},
        {{":ann!a@h KNOCK #room 473"}, {"Knock(#room,ann,473)", "OtherMessage"}, {"addr:ann=ann!a@h"}},
        {{":ann!a@h WHISPER #room me ::-)"}, {"Whisper(ann,#room,me,-))", "OtherMessage"}, {"addr:ann=ann!a@h"}},
        // Ban lists: the start once, before the first entry or before the end of an empty list.
        {{":srv 367 me #room *!*@a ann 1199", ":srv 367 me #room *!*@b bob :1200", ":srv 368 me #room :End"},
         {"ChannelBanListStart(#room)", "ChannelBanList(#room,*!*@a,ann 1199)", "ServerMessage",
          "ChannelBanList(#room,*!*@b,bob 1200)", "ServerMessage", "ChannelBanListEnd(#room)", "ServerMessage"},
         {"open=-", "show=T"}},
        {{":srv 368 me #room :End"}, {"ChannelBanListStart(#room)", "ChannelBanListEnd(#room)", "ServerMessage"}},
        // Properties: shown and, for PICS, kept as the channel's rating label.
        {{":srv 818 me #room PICS :(label)", ":srv 818 me #room TOPIC :hello world", ":srv 819 me #room :End"},
         {"PropStart(#room)", "PropItem(PICS,(label))", "ServerMessage", "PropItem(TOPIC,hello world)", "ServerMessage",
          "PropEnd(#room)", "ServerMessage"},
         {"labels=#room:(label)", "open=-"}},
        // While the join check waits for a label, nothing is shown.
        {{":srv 818 me #room PICS :(label)", ":srv 819 me #room :End"},
         {"ServerMessage", "ServerMessage"},
         {"labels=#room:(label)", "open=-"},
         [](IRCChat&) { zz::State().RatingQueryPending = true; }},
        {{":srv 924 me #room :No such property"}, {"ServerMessage"}, {"labels=#room:"}},
        {{":srv 819 me #new :End"},
         {"PropEnd(#new)", "ServerMessage"},
         {"labels=#c2:L2 #c3:L3 #c4:L4 #c5:L5 #c6:L6 #c7:L7 #c8:L8 #c9:L9 #c10:L10 #c11:L11 #new:"},
         [](IRCChat&) {
             // Fills the cache with eleven labels, #c1 to #c11. The 819 for #new then ends a
             // property list that brought no PICS line, so an empty label is stored for it. The
             // expected state shows #c1, the first one added, gone and #new at the end: the cache
             // stays at eleven entries and drops from the front.
             for (int i = 1; i <= 11; ++i)
                 zz::State().RatingLabelCache.Add("#c" + QByteArray::number(i), "L" + QByteArray::number(i));
         }},
        {{":srv 803 me #room :Start of access entries", ":srv 804 me #room OWNER *!*@host 0 ann :trusted one",
          ":srv 805 me #room :End of access entries"},
         {"AccessStart(#room)", "ServerMessage", "AccessItem(OWNER,*!*@host,0,trusted one,ann)", "ServerMessage",
          "AccessEnd(#room)", "ServerMessage"}},
        {{":srv 884 me #room +abc123", ":srv 884 me #room xabc123"},
         {"SetKey(#room,abc123,T)", "ServerMessage", "SetKey(#room,abc123,F)", "ServerMessage"}},
    });
}

// Counts, codes and times are the value of the token's leading number, as the text conversion reads it.
TEST(EngineEvents, NumbersAreReadFromTheirLeadingDigits) {
    // A sign and a decimal point are accepted, but an exponent is not: "1e3" stops at the "e" and
    // gives 1. Text with no leading digits gives 0, and so does an empty token; the event is
    // raised all the same. The long values also depend on the recorder, which prints doubles with
    // 15 significant digits: 123456789012345 appears in full, while the 19-digit number comes out
    // as 1.23456789012346e+18.
    const std::vector<std::pair<QByteArray, QString>> numbers = {{"007", "7"},
                                                                 {"+7", "7"},
                                                                 {"-7", "-7"},
                                                                 {"-0", "0"},
                                                                 {"12.5", "12.5"},
                                                                 {"5.", "5"},
                                                                 {".5", "0.5"},
                                                                 {"-.5", "-0.5"},
                                                                 {"1e3", "1"},
                                                                 {"12abc", "12"},
                                                                 {"abc", "0"},
                                                                 {".", "0"},
                                                                 {"-", "0"},
                                                                 {"", "0"},
                                                                 {"123456789012345", "123456789012345"},
                                                                 {"1234567890123456789", "1.23456789012346e+18"},
                                                                 {"00000000000000000042", "42"}};
    std::vector<Row> rows;
    // Each token becomes a row of its own with a 329 reply, whose time argument is a double, so
    // fractions and large values reach the event without being cut to an integer.
    for (const auto& [token, value] : numbers)
        rows.push_back({{":srv 329 me #room " + token}, {"ChannelCreation(#room," + value + ")", "ServerMessage"}});
    // KNOCK's number is a 32-bit integer, so here the value is rounded and checked for range.
    // Halves go to the even neighbour: 473.5 and 474.5 both give 474. The lowest 32-bit value,
    // -2147483648, still fits, but 2147483648 is one above the highest, so that line loses its
    // Knock and raises OtherMessage alone.
    rows.push_back({{":ann!a@h KNOCK #room 473.5", ":ann!a@h KNOCK #room 474.5", ":ann!a@h KNOCK #room -2147483648",
                     ":ann!a@h KNOCK #room 2147483648"},
                    {"Knock(#room,ann,474)", "OtherMessage", "Knock(#room,ann,474)", "OtherMessage",
                     "Knock(#room,ann,-2147483648)", "OtherMessage", "OtherMessage"}});
    run(rows);
}

// The lists share one pattern: the first entry raises the start event if nothing has opened the
// list yet, later entries do not repeat it, and the end reply closes the list. Some numerics
// depend on what is open. A 312 belongs to user details or to a user's history when one of them is
// open, and outside both it raises ServerMessage alone. A 301 inside user details raises both
// WhoisInfo and UserIsAway.
TEST(EngineEvents, ListAndInformationReplies) {
    // The 813 carries a label for the 812 just before it, so LA belongs to #a. With lines held
    // back, the first 812 raises the start but no item, and the 813 releases #a with its label.
    // The second 812 then has nothing to release and is held itself. The third releases #b with an
    // empty label, and the 817 releases #c before it raises the end.
    const QList<QByteArray> listx = {":srv 812 me #a +tn 5 0 :topic a", ":srv 813 me :LA",
                                     ":srv 812 me #b +t 7 20 :topic b", ":srv 812 me #c + 1 0 :", ":srv 817 me :End"};
    // Servers of kinds 0 and 2 may send a label after each line: every line is given one line late.
    const QStringList held = {"ChannelListStart()",
                              "ServerMessage",
                              "ChannelListItem(#a,5,topic a,+tn,0,LA)",
                              "ServerMessage",
                              "ServerMessage",
                              "ChannelListItem(#b,7,topic b,+t,20,)",
                              "ServerMessage",
                              "ChannelListItem(#c,1,,+,0,)",
                              "ChannelListEnd()",
                              "ServerMessage"};
    // The same five lines run for three server levels. At level 1 each item is raised at once, so
    // the 813 comes too late and #a has no label. A list cut off after one 812 keeps that raw line
    // in "held". Numbers that do not fit are dropped without harm to the rest: 254 with
    // 99999999999 leaves the count at 42, and an EVENT whose time is "soon" raises OtherMessage
    // alone. The last-seen answer matches the awaited name in any case, so "USER ANN WAS LAST
    // SEEN" answers for "ann".
    run({
        {listx, held, {"held=", "open=-", "show=T"}, level(2)},
        {listx, held, {"held=", "open=-"}, level(0)},
        {listx,
         {"ChannelListStart()", "ChannelListItem(#a,5,topic a,+tn,0,)", "ServerMessage", "ServerMessage",
          "ChannelListItem(#b,7,topic b,+t,20,)", "ServerMessage", "ChannelListItem(#c,1,,+,0,)", "ServerMessage",
          "ChannelListEnd()", "ServerMessage"},
         {"held=", "open=-"},
         level(1)},
        {{":srv 812 me #a +tn 5 0 :topic a"},
         {"ChannelListStart()", "ServerMessage"},
         {"held=:srv 812 me #a +tn 5 0 :topic a", "open=C"},
         level(2)},
        {{":srv 813 me :LA"}, {"ServerMessage"}, {"open=-"}, level(2)},
        {{":srv 322 me #room 12 :Welcome all"},
         {"ChannelListStart()", "ChannelListItem(#room,12,Welcome all,,0,)", "ServerMessage"},
         {"open=C"}},
        // 321 and 811 start a list every time.
        {{":srv 321 me Channel :Users Name", ":srv 322 me #room 2 :x", ":srv 811 me :Start", ":srv 323 me :End"},
         {"ChannelListStart()", "ServerMessage", "ChannelListItem(#room,2,x,,0,)", "ServerMessage",
          "ChannelListStart()", "ServerMessage", "ChannelListEnd()", "ServerMessage"},
         {"open=-", "show=T"}},
        // A count too large to hold loses its item, not the line's other events.
        {{":srv 322 me #room 99999999999 :big"}, {"ChannelListStart()", "ServerMessage"}, {"open=C"}},
        {{":srv 352 me #room annid hostA serverB ann H :0 Ann Smith", ":srv 352 me #room b h s bob G@ :2 Bob",
          ":srv 315 me #room :End of WHO list"},
         {"WhoListStart()", "WhoListItem(ann,annid,hostA,serverB,H,0,Ann Smith,#room)", "ServerMessage",
          "WhoListItem(bob,b,h,s,G@,2,Bob,#room)", "ServerMessage", "WhoListEnd()", "ServerMessage"},
         {"open=-", "show=T"}},
        {{":srv 311 me ann a h * :Ann", ":srv 317 me ann 30 1199 :seconds idle", ":srv 301 me ann :at lunch",
          ":srv 318 me ann :End"},
         {"WhoisStart()", "WhoisInfo(ann,311,a h * :Ann,srv)", "ServerMessage",
          "WhoisInfo(ann,317,30 1199 :seconds idle,srv)", "ServerMessage", "WhoisInfo(ann,301,:at lunch,srv)",
          "UserIsAway(ann,at lunch)", "ServerMessage", "WhoisEnd(ann)", "ServerMessage"},
         {"open=-", "show=T"}},
        // Every other user details reply inside them reports its own numeric.
        {{":srv 311 me ann a h * :Ann", ":srv 319 me ann :#a", ":srv 313 me ann :op", ":srv 320 me ann :x",
          ":srv 308 me ann :x", ":srv 309 me ann :x", ":srv 310 me ann :x", ":srv 325 me ann :x", ":srv 307 me ann :x",
          ":srv 275 me ann :x"},
         {"WhoisStart()", "WhoisInfo(ann,311,a h * :Ann,srv)", "ServerMessage", "WhoisInfo(ann,319,:#a,srv)",
          "ServerMessage", "WhoisInfo(ann,313,:op,srv)", "ServerMessage", "WhoisInfo(ann,320,:x,srv)", "ServerMessage",
          "WhoisInfo(ann,308,:x,srv)", "ServerMessage", "WhoisInfo(ann,309,:x,srv)", "ServerMessage",
          "WhoisInfo(ann,310,:x,srv)", "ServerMessage", "WhoisInfo(ann,325,:x,srv)", "ServerMessage",
          "WhoisInfo(ann,307,:x,srv)", "ServerMessage", "WhoisInfo(ann,275,:x,srv)", "ServerMessage"}},
        {{":srv 312 me ann srv :Info"}, {"ServerMessage"}, {"open=-"}},
        {{":srv 314 me ann a h * :Ann", ":srv 312 me ann srv :Sat Dec 19", ":srv 369 me ann :End"},
         {"WhowasStart()", "WhowasInfo(ann,314,a h * :Ann)", "ServerMessage", "WhowasInfo(ann,312,srv :Sat Dec 19)",
          "ServerMessage", "WhowasEnd()", "ServerMessage"},
         {"open=-", "show=T"}},
        // A history reply inside user details opens its state, but its lines stay with the user details.
        {{":srv 311 me ann a h * :Ann", ":srv 314 me ann a h * :Ann"},
         {"WhoisStart()", "WhoisInfo(ann,311,a h * :Ann,srv)", "ServerMessage", "WhowasStart()",
          "WhoisInfo(ann,314,a h * :Ann,srv)", "ServerMessage"},
         {"open=IH"}},
        {{":srv 406 me ann :There was no such nickname"}, {"WhowasNotFound(ann)", "ServerMessage"}},
        {{":srv 364 me hubA leafB :1 Leaf server", ":srv 365 me * :End"},
         {"LinksListStart()", "LinksListItem(hubA,leafB,1,Leaf server)", "ServerMessage", "LinksListEnd()",
          "ServerMessage"},
         {"open=-", "show=T"}},
        {{":srv 375 me :- srv Message of the day -", ":srv 372 me :- text", ":srv 376 me :End"},
         {"MOTDStart(srv,- srv Message of the day -)", "ServerMessage", "MOTDItem(- text)", "ServerMessage",
          "MOTDEnd()", "ServerMessage"},
         {"show=T"}},
        {{":srv 216 me K *@bad.host * * 0 0", ":srv 226 me Q nick :reason", ":srv 219 me K :End"},
         {"StatsItem(K,*@bad.host * * 0 0)", "ServerMessage", "StatsItem(Q,nick :reason)", "ServerMessage",
          "StatsEnd(K)", "ServerMessage"}},
        {{":srv 271 me me :*!*@a", ":srv 271 me me *!*@b", ":srv 272 me :End", ":srv 271 me me *!*@c"},
         {"SilenceListStart()", "SilenceList(*!*@a)", "ServerMessage", "SilenceList(*!*@b)", "ServerMessage",
          "SilenceListEnd()", "ServerMessage", "SilenceListStart()", "SilenceList(*!*@c)", "ServerMessage"},
         {"open=S"}},
        {{":srv EVENT 1199145600 USER LOGON ann!a@h 127.0.0.1", ":srv EVENT soon USER LOGON ann!a@h"},
         {"ServerEvent(srv,1199145600,USER,LOGON,ann!a@h 127.0.0.1)", "OtherMessage", "OtherMessage"}},
        {{":srv 254 me 42 :channels formed", ":srv 254 me 99999999999 :channels formed"},
         {"ServerMessage", "ServerMessage"},
         {"count=42"}},
        // Last seen: the server's answer in place of OtherMessage.
        {{":srv NOTICE me :ann was last seen 3 days ago"},
         {"Notice(srv,me,ann was last seen 3 days ago,T)", "LastSeen(ann,ann was last seen 3 days ago)"},
         {"lastseen="},
         [](IRCChat&) { zz::State().PendingLastSeen = "ann"; }},
        // PING, ERROR, the server's own commands and other people's lines are themselves while it waits.
        {{"PING :srv", ":srv PONG srv :me", ":srv MODE me :+x", ":srv WALLOPS :to the operators",
          ":bob!b@h PRIVMSG me :last seen yesterday", ":bob!b@h NOTICE me :\x01VERSION zz\x01",
          ":srv 406 me ann :There was no such nickname", "ERROR :Closing Link"},
         {"OtherMessage", "Pong()", "OtherMessage", "UserModeChanged(srv,me,x,T,T)", "OtherMessage", "OtherMessage",
          "PrivMsg(bob,me,last seen yesterday,T)", "OtherMessage", "Notice(bob,me,\x01VERSION zz\x01,T)",
          "OtherMessage", "WhowasNotFound(ann)", "ServerMessage", "ERROR(Closing Link)", "Disconnected()",
          "OtherMessage"},
         {"lastseen=ann"},
         [](IRCChat&) { zz::State().PendingLastSeen = "ann"; }},
        {{":srv LASTSEEN me :USER ANN WAS LAST SEEN AT 12:00"},
         {"LastSeen(ann,USER ANN WAS LAST SEEN AT 12:00)"},
         {"lastseen="},
         [](IRCChat&) { zz::State().PendingLastSeen = "ann"; }},
    });
}

// A drop in the middle of a list leaves nothing half open for the next connection.
TEST(EngineEvents, ANewRegistrationStartsEveryListAfresh) {
    // When the 001 arrives, a member list, a WHO list, user details, a channel list and a ban list
    // are all open, and the line for #a is held. After it, the 353 for #other raises
    // NewMemberList, although a second channel's names are passed over while a list is in
    // progress. The 311 raises WhoisStart again for the same reason. The held #a never becomes an
    // item, only the new user details are open at the end, and the awaited last-seen name is
    // cleared.
    run({
        {{":srv 353 me = #room :a", ":srv 352 me #room u h s a H :0 A", ":srv 311 me a u h * :A",
          ":srv 812 me #a + 1 0 :x", ":srv 367 me #room *!*@a", ":srv 001 me :Welcome", ":srv 353 me = #other :b",
          ":srv 311 me b u h * :B"},
         {"NewMemberList(#room)",
          "Join(#room,a,0,T)",
          "ServerMessage",
          "WhoListStart()",
          "WhoListItem(a,u,h,s,H,0,A,#room)",
          "ServerMessage",
          "WhoisStart()",
          "WhoisInfo(a,311,u h * :A,srv)",
          "ServerMessage",
          "ChannelListStart()",
          "ServerMessage",
          "ChannelBanListStart(#room)",
          "ChannelBanList(#room,*!*@a,)",
          "ServerMessage",
          "Registered()",
          "ServerMessage",
          "NewMemberList(#other)",
          "Join(#other,b,0,T)",
          "ServerMessage",
          "WhoisStart()",
          "WhoisInfo(b,311,u h * :B,srv)",
          "ServerMessage"},
         {"names=#other", "open=I", "held=", "lastseen="},
         [](IRCChat&) { zz::State().PendingLastSeen = "ann"; }},
    });
}

// The sender's address is in the cache when its event arrives; a mode change, a kill and the away numerics
// cache nothing.
TEST(EngineEvents, SendersAreCachedBeforeTheirEvent) {
    // Pairs a line with the event during which the cache is inspected. Looking only after the line
    // was parsed could not tell an address stored before the event from one stored after it.
    struct C {
        QByteArray line;
        QString event;
        QByteArray seen; // the sender's address looked up inside the event
    };
    // The sender is ann in every case, so one lookup serves them all. In the first twelve the full
    // address must already be there. In the last four, MODE, KILL, 822 and 821, the lookup must
    // still give the wildcard form, although their prefix carries the full address too.
    const std::vector<C> cases = {
        {":ann!a@h INVITE me #room", "Invite", "ann!a@h"},
        {":ann!a@h NICK anna", "NickChange", "ann!a@h"},
        {":ann!a@h KNOCK #room 1", "Knock", "ann!a@h"},
        {":ann!a@h KICK #room bob", "Kick", "ann!a@h"},
        {":ann!a@h TOPIC #room :t", "TopicChange", "ann!a@h"},
        {":ann!a@h WHISPER #room me :w", "Whisper", "ann!a@h"},
        {":ann!a@h JOIN #room", "Join", "ann!a@h"},
        {":ann!a@h PRIVMSG me :p", "PrivMsg", "ann!a@h"},
        {":ann!a@h DATA me T :d", "data", "ann!a@h"},
        {":ann!a@h NOTICE me :n", "Notice", "ann!a@h"},
        {":ann!a@h PART #room", "Part", "ann!a@h"},
        {":ann!a@h QUIT :q", "Quit", "ann!a@h"},
        {":ann!a@h MODE #room +m", "ChannelModesChange", "ann!*@*"},
        {":ann!a@h KILL bob :k", "Quit", "ann!*@*"},
        {":ann!a@h 822 :away", "UserAway", "ann!*@*"},
        {":ann!a@h 821", "UserUnaway", "ann!*@*"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The state is reset for each case because the order of the table would otherwise matter:
        // an address left by one of the first twelve lines would make the last four find ann!a@h
        // where they expect ann!*@*.
        zz::ResetProgramState();
        IRCChat chat;
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::setMyNickname(chat, "me");
        EventRecorder rec(&chat);
        // This starting text equals neither expected form, so a case whose event never arrives
        // fails and is not mistaken for an empty cache.
        QByteArray seen = "no event";
        // The recorder is connected directly, so this runs while the engine is still raising the
        // event, and the lookup sees the cache as a real handler would at that moment. Other
        // events of the same line are passed over by name.
        rec.onEvent = [&](const QString& name) {
            if (name == c.event) seen = zz::LookupAddress("ann");
        };
        IRCChatProbe::take(chat, c.line + "\r\n");
        EXPECT_EQ(seen, c.seen);
    }
}

// The away flag and the own nickname change after their event: a handler still sees the old state.
TEST(EngineEvents, OwnStateChangesAfterItsEvent) {
    zz::ResetProgramState();
    IRCChat chat;
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");
    QStringList seen;
    // Away is both a getter and a signal, so qOverload has to pick the one that takes a bool&.
    // Each entry holds the event's argument beside the flag read from the engine at that moment,
    // which makes the order of the two visible.
    QObject::connect(&chat, qOverload<bool&>(&IRCChat::Away),
                     [&](bool& back) { seen << QStringLiteral("back=%1 away=%2").arg(tf(back), tf(chat.Away())); });
    QObject::connect(&chat, &IRCChat::NickChange,
                     [&](QByteArray&, QByteArray&, bool&) { seen << QStringLiteral("nick=") + b(chat.MyNickname()); });
    IRCChatProbe::take(chat, ":srv 306 me :away\r\n");
    IRCChatProbe::take(chat, ":srv 305 me :back\r\n");
    // The prefix differs from the stored nickname in case alone and must still count as the user's
    // own. Otherwise the nickname would not become "newme".
    IRCChatProbe::take(chat, ":ME!u@h NICK :newme\r\n");
    // During the 306 the flag is still off, so both values are F. During the 305 it is still on
    // from the 306, so both are T. NickChange likewise sees "me" in its stored spelling, not the
    // "ME" of the prefix and not the new name.
    EXPECT_EQ(seen, (QStringList{"back=F away=F", "back=T away=T", "nick=me"}));
    // Once the lines are done, the changes that the handlers could not see yet have been made.
    EXPECT_FALSE(chat.Away());
    EXPECT_EQ(chat.MyNickname(), QByteArray("newme"));
}

// Handlers may pump messages, so a later line can be parsed inside an event; the list state is shared with
// that nested call, and neither call loses or doubles an event.
TEST(EngineEvents, LinesParsedInsideAnEventKeepTheListsWhole) {
    // A case delivers its lines as usual, but while the trigger event is being raised one more
    // line is parsed inside it. The expected events therefore interleave two calls: those of the
    // nested line stand between the trigger and the rest of the outer line.
    struct C {
        const char* name;
        QList<QByteArray> lines;
        QString trigger; // the first event of this name takes the nested line
        QByteArray nested;
        QStringList events;
        QStringList state = {};
        std::function<void(IRCChat&)> setup = {};
    };
    // In the first case the 366 arrives during the Join of a; b is still reported afterwards, and
    // the list stays closed. The WHO case raises its start once though the nested entry arrives
    // inside it, so bob comes before ann. In the channel list, #a is released by the second 812,
    // and the nested 812 for #c arrives during that event. It must find #b already held and
    // release it, then be held in turn until the 817. Were #b stored only after the event for #a,
    // the order would break.
    const std::vector<C> cases = {
        {"a member list ended inside its own names",
         {":srv 353 me = #room :a b"},
         "Join",
         ":srv 366 me #room :End",
         {"NewMemberList(#room)", "Join(#room,a,0,T)", "NamesEnd(#room)", "ServerMessage", "Join(#room,b,0,T)",
          "ServerMessage"},
         {"names="}},
        {"a who item inside the start",
         {":srv 352 me #room u h s ann H :0 Ann"},
         "WhoListStart",
         ":srv 352 me #room u h s bob H :0 Bob",
         {"WhoListStart()", "WhoListItem(bob,u,h,s,H,0,Bob,#room)", "ServerMessage",
          "WhoListItem(ann,u,h,s,H,0,Ann,#room)", "ServerMessage"},
         {"open=W"}},
        {"user details ended inside their start",
         {":srv 311 me ann u h * :Ann"},
         "WhoisStart",
         ":srv 318 me ann :End",
         {"WhoisStart()", "WhoisEnd(ann)", "ServerMessage", "WhoisInfo(ann,311,u h * :Ann,srv)", "ServerMessage"},
         {"open=-"}},
        {"held channel-list lines stay in order",
         {":srv 812 me #a + 1 0 :a", ":srv 812 me #b + 2 0 :b", ":srv 817 me :End"},
         "ChannelListItem",
         ":srv 812 me #c + 3 0 :c",
         {"ChannelListStart()", "ServerMessage", "ChannelListItem(#a,1,a,+,0,)", "ChannelListItem(#b,2,b,+,0,)",
          "ServerMessage", "ServerMessage", "ChannelListItem(#c,3,c,+,0,)", "ChannelListEnd()", "ServerMessage"},
         {"held=", "open=-"},
         level(2)},
        {"a last-seen answer is taken once",
         {":srv NOTICE me :ann was last seen today"},
         "LastSeen",
         ":srv NOTICE me :Welcome back",
         {"Notice(srv,me,ann was last seen today,T)", "LastSeen(ann,ann was last seen today)",
          "Notice(srv,me,Welcome back,T)", "OtherMessage"},
         {"lastseen="},
         [](IRCChat&) { zz::State().PendingLastSeen = "ann"; }},
        {"an own nickname changed twice",
         {":me!u@h NICK :first"},
         "NickChange",
         ":first!u@h NICK :second",
         {"NickChange(me,first,T)", "NickChange(first,second,T)", "OtherMessage", "OtherMessage"},
         {"nick=second"}},
        {"back while going away",
         {":srv 306 me :away"},
         "Away",
         ":srv 305 me :back",
         {"Away(F)", "Away(T)", "ServerMessage", "ServerMessage"},
         {"away=F"}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        zz::ResetProgramState();
        IRCChat chat;
        EventRecorder rec(&chat);
        rec.briefGeneric = true;
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::setMyNickname(chat, "me");
        IRCChatProbe::setServerName(chat, "srv");
        if (c.setup) c.setup(chat);
        bool fired = false;
        // The flag is set before the nested line is parsed, because that line may raise the
        // trigger event again: the nested NICK raises NickChange, and the nested 812 raises
        // ChannelListItem. Set afterwards, it would let the handler feed the same line to itself
        // without end.
        rec.onEvent = [&](const QString& name) {
            if (fired || name != c.trigger) return;
            fired = true;
            // The recorder has already stored the outer event when it calls this, so in the record
            // the trigger always stands before the events of the nested line.
            IRCChatProbe::take(chat, c.nested + "\r\n");
        };
        for (const QByteArray& line : c.lines)
            IRCChatProbe::take(chat, line + "\r\n");
        EXPECT_EQ(rec.events, c.events);
        // The state shows whether the outer line, finishing last, undid what the nested one did.
        // The nickname must stay "second" and not fall back to "first", and the away flag must
        // stay off although the 306 that was to set it ends after the 305.
        for (const QString& expected : c.state) {
            const QString key = expected.section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(key + QLatin1Char('=') + stateOf(chat, key), expected);
        }
    }
}

// An error a handler lets escape loses that one event; the line's other events and its end still come.
TEST(EngineEvents, AHandlerErrorLosesOnlyItsOwnEvent) {
    zz::ResetProgramState();
    // Switched off here so that the last check of the test can show it being switched on again.
    zz::State().ShowReplies = false;
    IRCChat chat;
    // The recorder must be connected before the handlers that throw. Directly connected slots run
    // in the order of their connection, so each event is recorded first and the error comes after.
    // The other way round, the error would leave the signal before the recorder was called.
    EventRecorder rec(&chat);
    rec.briefGeneric = true;
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");
    // The four signals chosen here are each the first event of one line below, so an error that
    // ended the parsing of its line would take all of that line's later events with it.
    QObject::connect(&chat, &IRCChat::ChannelModesChange,
                     [](QByteArray&, QByteArray&, QByteArray&) { throw std::runtime_error("handler"); });
    QObject::connect(&chat, &IRCChat::NewMemberList, [](QByteArray&) { throw std::runtime_error("handler"); });
    QObject::connect(&chat, &IRCChat::WhoisStart, [] { throw std::runtime_error("handler"); });
    QObject::connect(&chat, &IRCChat::ChannelBanListStart, [](QByteArray&) { throw std::runtime_error("handler"); });
    // One line for each throwing handler, all on the same engine, so each line also shows that the
    // errors before it did not stop the parser.
    for (const QByteArray line :
         {":ann!a@h MODE #room +o bob", ":srv 353 me = #room :a", ":srv 311 me a u h * :A", ":srv 368 me #room :End"})
        IRCChatProbe::take(chat, line + "\r\n");
    // After each failed first event the rest must follow: the status change of bob, the Join of a,
    // the details of the 311 and the end of the ban list, each with its closing generic event. The
    // two lists whose start handlers failed must also not raise their start a second time.
    EXPECT_EQ(rec.events, (QStringList{"ChannelModesChange(ann,#room,+o bob)", "UserStatusChanged(ann,#room,bob,o,T)",
                                       "OtherMessage", "NewMemberList(#room)", "Join(#room,a,0,T)", "ServerMessage",
                                       "WhoisStart()", "WhoisInfo(a,311,u h * :A,srv)", "ServerMessage",
                                       "ChannelBanListStart(#room)", "ChannelBanListEnd(#room)", "ServerMessage"}));
    // The end of a list turns the replies back on. The 368 must still get that far although the
    // handler of the start event, raised by the same line, threw an error.
    EXPECT_TRUE(zz::State().ShowReplies);
}
