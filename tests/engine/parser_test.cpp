// The line parser on its own: lines go straight in, events come out. No connection is open, so whatever the
// engine writes in answer goes nowhere; the tests that look at written lines talk to a scripted server.
#include "tests/engine/eventlog.h"
#include "tests/engine/printers.h"
#include "tests/engine/probe.h"
#include "tests/support/answerer.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <gtest/gtest.h>

namespace {

// Latin-1 turns each byte into one character, so control bytes such as \x01 reach the compared
// text unchanged and no byte can fail to decode.
QString b(const QByteArray& a) {
    return QString::fromLatin1(a);
}

struct Fields {
    QStringList generic; // the generic event's arguments, "|"-joined
};

// Captures the arguments of the events these tests look at.
struct Args {
    // One entry per event in the order raised: the event's name, then its arguments joined by "|".
    // Comparing the whole list therefore checks the order and the absence of extra events as well
    // as the values. Signals that are not connected below leave no trace here.
    QStringList log;
    // The handlers hold this object's address and the connections have no receiver that would end
    // them. An Args must therefore stay where it was built, and no event may be raised on the chat
    // once it is gone.
    explicit Args(IRCChat& c) {
        // The arguments come by reference, but the handlers only read them, so recording does not
        // alter what the engine does next. The flags become "E" and "S", or "-" when false.
        QObject::connect(&c, &IRCChat::ServerMessage,
                         [this](QByteArray& server, QByteArray& number, QByteArray& forNick, QByteArray& value,
                                bool& error, QByteArray& raw, bool& suppress) {
                             log << QStringList{QStringLiteral("ServerMessage"),
                                                b(server),
                                                b(number),
                                                b(forNick),
                                                b(value),
                                                error ? "E" : "-",
                                                b(raw),
                                                suppress ? "S" : "-"}
                                        .join(QLatin1Char('|'));
                         });
        // All five arguments are written even when empty, so the field positions hold: an empty
        // line gives "OtherMessage" followed by five bars.
        QObject::connect(
            &c, &IRCChat::OtherMessage,
            [this](QByteArray& source, QByteArray& header, QByteArray& forNick, QByteArray& value, QByteArray& raw) {
                log << QStringList{QStringLiteral("OtherMessage"), b(source), b(header), b(forNick), b(value), b(raw)}
                           .join(QLatin1Char('|'));
            });
        QObject::connect(&c, &IRCChat::ConnectNotice, [this](QByteArray& header, QByteArray& message) {
            log << QStringList{QStringLiteral("ConnectNotice"), b(header), b(message)}.join(QLatin1Char('|'));
        });
        QObject::connect(
            &c, &IRCChat::Notice, [this](QByteArray& nick, QByteArray& target, QByteArray& message, bool& toYou) {
                log << QStringList{QStringLiteral("Notice"), b(nick), b(target), b(message), toYou ? "Y" : "-"}.join(
                    QLatin1Char('|'));
            });
        QObject::connect(
            &c, &IRCChat::PrivMsg, [this](QByteArray& nick, QByteArray& target, QByteArray& message, bool& toYou) {
                log << QStringList{QStringLiteral("PrivMsg"), b(nick), b(target), b(message), toYou ? "Y" : "-"}.join(
                    QLatin1Char('|'));
            });
        QObject::connect(&c, &IRCChat::ERROR,
                         [this](QByteArray& reason) { log << QStringLiteral("ERROR|") + b(reason); });
        QObject::connect(&c, &IRCChat::Disconnected, [this] { log << QStringLiteral("Disconnected"); });
        QObject::connect(&c, &IRCChat::Registered, [this] { log << QStringLiteral("Registered"); });
        QObject::connect(&c, &IRCChat::Entered, [this](QByteArray& ch) { log << QStringLiteral("Entered|") + b(ch); });
        QObject::connect(&c, &IRCChat::NewMemberList,
                         [this](QByteArray& ch) { log << QStringLiteral("NewMemberList|") + b(ch); });
        // The member's status is logged as its plain number. "N" marks a member told by a names
        // list, "-" one who joined on their own.
        QObject::connect(&c, &IRCChat::Join, [this](QByteArray& ch, QByteArray& nick, uint8_t& initial, bool& names) {
            log << QStringList{QStringLiteral("Join"), b(ch), b(nick), QString::number(initial), names ? "N" : "-"}
                       .join(QLatin1Char('|'));
        });
        QObject::connect(&c, &IRCChat::NamesEnd,
                         [this](QByteArray& target) { log << QStringLiteral("NamesEnd|") + b(target); });
        QObject::connect(&c, &IRCChat::LastSeen, [this](QByteArray& nick, QByteArray& details) {
            log << QStringLiteral("LastSeen|") + b(nick) + QLatin1Char('|') + b(details);
        });
        QObject::connect(&c, &IRCChat::Pong, [this] { log << QStringLiteral("Pong"); });
    }
};

struct Case {
    // Put into the engine directly before the line is read. 3 is the status that reading 001 leads
    // to; lower ones above 0 stand for a connection still signing on.
    int status;
    QByteArray line;
    // The full log wanted, in order. An empty list demands that none of the captured events is
    // raised.
    QStringList expected;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A failed check below reports the same source line for each case, so the trace is what
        // tells which input went wrong.
        SCOPED_TRACE(c.line.toStdString());
        // The program state is global and outlives a chat. Without the reset, flags left by one
        // case would reach the next.
        zz::ResetProgramState();
        IRCChat chat;
        Args args(chat);
        // A status above 0 also marks the session as open, so a line that ends the connection,
        // such as ERROR, has an end to report.
        IRCChatProbe::setStatus(chat, c.status);
        // The toYou flag is judged against this nickname. A message to "Me" counts as well, so the
        // comparison ignores case.
        IRCChatProbe::setMyNickname(chat, "me");
        // The line end is added here, while the expected raw text has none: the engine must strip
        // it before it raises events.
        IRCChatProbe::take(chat, c.line + "\r\n");
        EXPECT_EQ(args.log, c.expected);
    }
}

} // namespace

// The same numeric is read at different statuses to fix what depends on sign-on: 433 is an error
// either way, but only the status 1 case is marked suppressed. A PRIVMSG at status 1 gives PrivMsg
// alone, while at status 3 OtherMessage follows it.
TEST(EngineParser, GenericRoutingBeforeAndAfterRegistration) {
    // Without a leading colon nothing is set aside as the source, so the words shift: "PING :abc
    // def" gives source PING, header ":abc" and forNick "def". In "::-)" PrivMsg loses one colon
    // and keeps ":-)", while OtherMessage keeps both. Runs of blanks are skipped between the
    // leading words but kept inside the value, including the one at its end.
    runCases({
        {3, ":srv 372 me :- hello", {"ServerMessage|srv|372|me|:- hello|-|:srv 372 me :- hello|-"}},
        {3,
         ":srv 433 * nick :Nickname is already in use",
         {"ServerMessage|srv|433|*|nick :Nickname is already in use|E|:srv 433 * nick :Nickname is already in use|-"}},
        {1,
         ":srv 433 * nick :Nickname is already in use",
         {"ServerMessage|srv|433|*|nick :Nickname is already in use|E|:srv 433 * nick :Nickname is already in use|S"}},
        {3, ":srv 999 me x", {"ServerMessage|srv|999|me|x|E|:srv 999 me x|-"}},
        {3, ":srv 600 me x", {"ServerMessage|srv|600|me|x|-|:srv 600 me x|-"}},
        {2,
         "NOTICE AUTH :Looking up your hostname",
         {"Notice||AUTH|Looking up your hostname|Y", "ConnectNotice|AUTH|:Looking up your hostname"}},
        {2, ":srv NOTICE * :text", {"Notice|srv|*|text|-", "ConnectNotice|NOTE|:text"}},
        {2, ":srv 800 me 0 0 ANON 512 *", {}},
        {2, ":srv 451 * :You have not registered", {}},
        {1, ":srv 002 me :Your host", {"ServerMessage|srv|002|me|:Your host|-|:srv 002 me :Your host|S"}},
        {1, ":srv PRIVMSG me :early", {"PrivMsg|srv|me|early|Y"}},
        {3,
         "ERROR :Closing Link",
         {"ERROR|Closing Link", "Disconnected", "OtherMessage|ERROR|:Closing|Link||ERROR :Closing Link"}},
        {3, "", {"OtherMessage|||||"}},
        {3, "PING :abc def", {"OtherMessage|PING|:abc|def||PING :abc def"}},
        {3, "ping :abc", {"OtherMessage|ping|:abc|||ping :abc"}},
        {3, ":srv PONG srv :me", {"Pong", "OtherMessage|srv|PONG|srv|:me|:srv PONG srv :me"}},
        {3,
         ":ann!a@h PRIVMSG #room ::-)",
         {"PrivMsg|ann|#room|:-)|-", "OtherMessage|ann!a@h|PRIVMSG|#room|::-)|:ann!a@h PRIVMSG #room ::-)"}},
        {3,
         ":ann!a@h PRIVMSG Me :\x01VERSION\x01",
         {"PrivMsg|ann|Me|\x01VERSION\x01|Y", "OtherMessage|ann!a@h|PRIVMSG|Me|:\x01VERSION\x01|:ann!a@h PRIVMSG Me "
                                              ":\x01VERSION\x01"}},
        {3,
         ":srv   372    me   :-  two  blanks ",
         {"ServerMessage|srv|372|me|:-  two  blanks |-|:srv   372    me   :-  two  blanks |-"}},
    });
}

// No nickname or server name is set beforehand: both must come from the 001 line, the nickname
// from its target and the server name from its prefix.
TEST(EngineParser, RegistrationReplyGivesRegisteredThenServerMessage) {
    zz::ResetProgramState();
    IRCChat chat;
    Args args(chat);
    IRCChatProbe::setStatus(chat, 2);
    IRCChatProbe::take(chat, ":irc.test 001 Jane :Welcome to the test net Jane\r\n");
    // Registered comes first, so its listeners run before the welcome text is shown. The closing
    // "-" says that 001 is not suppressed, unlike 002 in the routing test at status 1.
    EXPECT_EQ(args.log, (QStringList{"Registered", "ServerMessage|irc.test|001|Jane|:Welcome to the test net "
                                                   "Jane|-|:irc.test 001 Jane :Welcome to the test net Jane|-"}));
    EXPECT_EQ(chat.Status(), 3);
    EXPECT_EQ(chat.MyNickname(), QByteArray("Jane"));
    EXPECT_EQ(chat.ServerName(), QByteArray("irc.test"));
    EXPECT_TRUE(chat.IsMe("JANE"));
}

// The word after the server's name in 004 sets the level. QUORVEL gives 2 for 2.6 and 3.0, but 1
// for 1.9, 4.0 or no number. The match minds case: "varnelirc1.2" falls to 0 like an unknown
// server.
TEST(EngineParser, ServerTypeFromTheVersionWord) {
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"VARNELIRC1.2", 2}, {"varnelirc1.2", 0}, {"QUORVEL2.6", 2}, {"QUORVEL3.0", 2},
        {"QUORVEL1.9", 1},   {"QUORVEL", 1},      {"QUORVEL4.0", 1}, {"ngircd-26.1", 0},
    };
    for (const auto& [word, level] : cases) {
        SCOPED_TRACE(word.toStdString());
        zz::ResetProgramState();
        IRCChat chat;
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::take(chat, ":srv 004 me srv.test " + word + " aoOirw abeiIklmnoOqrRstv\r\n");
        EXPECT_EQ(zz::State().ServerLevel, level);
        // Away notices go with level 2 alone; level 1 does not turn them on.
        EXPECT_EQ(zz::State().ServerAwayNotify, level == 2);
    }
}

TEST(EngineParser, MemberListOfAJoinedChannel) {
    zz::ResetProgramState();
    IRCChat chat;
    Args args(chat);
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");
    // CREATE and the own JOIN each report the room as entered, hence two Entered events. The names
    // for #other must yield no members, since that channel was never joined, yet its end is still
    // reported. The room's own list ends under the spelling "#ROOM".
    const QList<QByteArray> lines = {
        "CREATE #room 0",
        ":me!u@h JOIN :#room",
        ":srv 353 me = #room :.owner @host +voice plain @+both",
        ":srv 353 me = #other :stranger",
        ":srv 366 me #other :End of /NAMES list.",
        ":srv 366 me #ROOM :End of /NAMES list.",
        ":ann!a@h JOIN #room",
    };
    for (const QByteArray& line : lines)
        IRCChatProbe::take(chat, line + "\r\n");
    QStringList own;
    // The generic events can accompany these lines too; they are left out so that only the channel
    // events and their order are compared.
    for (const QString& e : args.log) {
        if (!e.startsWith(QLatin1String("OtherMessage")) && !e.startsWith(QLatin1String("ServerMessage"))) own << e;
    }
    // One leading mark is taken off and turned into a number: "." gives 6, "@" gives 2, "+" gives
    // 1, none gives 0. Only the first mark counts, so "@+both" is logged as the nick "+both" with
    // 2. The last Join has "-" because ann came by her own JOIN line.
    EXPECT_EQ(own, (QStringList{"Entered|#room", "Entered|#room", "NewMemberList|#room", "Join|#room|owner|6|N",
                                "Join|#room|host|2|N", "Join|#room|voice|1|N", "Join|#room|plain|0|N",
                                "Join|#room|+both|2|N", "NamesEnd|#other", "NamesEnd|#ROOM", "Join|#room|ann|0|-"}));
    // No names list may stay open after the end line, although that line spelled the channel
    // differently.
    EXPECT_TRUE(IRCChatProbe::namesChannel(chat).isEmpty());
}

TEST(EngineParser, ListEndsShowRepliesAgainAndEveryRoutedLineClearsTheMemoFlag) {
    zz::ResetProgramState();
    IRCChat chat;
    IRCChatProbe::setStatus(chat, 3);
    // Both flags start opposite to what a list end leaves, so the 353 below can show that it
    // clears the memo flag without turning replies back on.
    zz::State().ShowReplies = false;
    zz::State().MemoSendPendingFlag = true;
    IRCChatProbe::take(chat, ":srv 353 me = #a :x\r\n");
    EXPECT_FALSE(zz::State().ShowReplies);
    EXPECT_FALSE(zz::State().MemoSendPendingFlag);
    for (const QByteArray n : {"315", "318", "323", "365", "366", "368", "369", "376", "816", "817"}) {
        // Set back each time, so that each numeric has to restore the flag by itself.
        zz::State().ShowReplies = false;
        IRCChatProbe::take(chat, ":srv " + n + " me #a :End\r\n");
        EXPECT_TRUE(zz::State().ShowReplies) << n.toStdString();
    }
    // The NTLM lines outside an exchange change nothing.
    zz::State().ShowReplies = false;
    zz::State().MemoSendPendingFlag = true;
    // Attached only now, so the log holds nothing from the lines above and must stay empty after
    // the AUTH line.
    EventLog log(&chat);
    IRCChatProbe::take(chat, "AUTH NTLM S :challenge\r\n");
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_FALSE(zz::State().ShowReplies);
    EXPECT_TRUE(zz::State().MemoSendPendingFlag);
}

TEST(EngineParser, ALastSeenRequestWaitsForTheServersAnswer) {
    zz::ResetProgramState();
    IRCChat chat;
    Args args(chat);
    IRCChatProbe::setStatus(chat, 3);
    IRCChatProbe::setMyNickname(chat, "me");
    // No 001 is read here, so the name is set by hand. The answer is known by coming from this
    // server, which is why bob's message with similar words does not count.
    IRCChatProbe::setServerName(chat, "irc.test");
    // Stands in for a request already sent. The 406 for the same nick must not use it up, since
    // the LastSeen event is still due later.
    zz::State().PendingLastSeen = "ann";
    IRCChatProbe::take(chat, ":irc.test 406 me ann :There was no such nickname\r\n");
    // Another person's line is not the answer.
    IRCChatProbe::take(chat, ":bob!b@h PRIVMSG me :last seen yesterday\r\n");
    IRCChatProbe::take(chat, ":irc.test NOTICE me :ann was last seen yesterday\r\n");
    // Five entries: one for the 406, two for bob's message, two for the server's notice. This must
    // stop the test on failure, because the lines below index into the log.
    ASSERT_EQ(args.log.size(), 5);
    EXPECT_TRUE(args.log[0].startsWith(QLatin1String("ServerMessage|irc.test|406")));
    EXPECT_EQ(args.log[1], QStringLiteral("PrivMsg|bob|me|last seen yesterday|Y"));
    EXPECT_TRUE(args.log[2].startsWith(QLatin1String("OtherMessage|bob!b@h|PRIVMSG")));
    EXPECT_EQ(args.log[3], QStringLiteral("Notice|irc.test|me|ann was last seen yesterday|Y"));
    EXPECT_EQ(args.log[4], QStringLiteral("LastSeen|ann|ann was last seen yesterday"));
    EXPECT_TRUE(zz::State().PendingLastSeen.isEmpty());
}

// The word after the list of sign-on methods is the length. A missing word, "x" or 0 leaves 512 in
// place, while 300.6 is rounded to 301.
TEST(EngineParser, AReplyWithoutALineLengthKeepsTheInputLimit) {
    struct C {
        QByteArray line;
        int32_t expected;
    };
    for (const C& c : std::vector<C>{{":srv 800 me 1 0 NTLM,ANON 400 *", 400},
                                     {":srv 800 me 1 0 NTLM,ANON", 512},
                                     {":srv 800 me 1 0 NTLM,ANON x", 512},
                                     {":srv 800 me 1 0 NTLM,ANON 0", 512},
                                     {":srv 800 me 1 0 NTLM,ANON 300.6", 301}}) {
        SCOPED_TRACE(c.line.toStdString());
        zz::ResetProgramState();
        // Set after the reset, which would otherwise overwrite it, so that a kept limit can be
        // told from a newly read one.
        zz::State().MaxLineLength = 512;
        IRCChat chat;
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::take(chat, c.line + "\r\n");
        EXPECT_EQ(zz::State().MaxLineLength, c.expected);
    }
}

TEST(EngineParser, MalformedLinesNeverCrashTheEngine) {
    zztest::BoxAnswerer boxes;
    // Lines with NUL bytes are built with an explicit length, as a plain literal would end at the
    // first NUL. The long runs of nines exceed 64 bits, 1e400 exceeds a double, and 1e300 fits a
    // double but no integer type.
    QList<QByteArray> lines = {
        "",
        ":",
        "::",
        ": :",
        " ",
        QByteArray(1000, ' '),
        QByteArray(1000, ' ') + "PING :x",
        QByteArray("\0\0\0", 3),
        QByteArray(":srv\0 001 me", 12),
        QByteArray(":srv 353 me = #a :\0x @\0", 24),
        ":srv 99999999999999999999 me :huge",
        ":srv 001",
        ":srv 004",
        ":srv 353",
        ":srv 353 me = #a",
        ":srv 366",
        ":srv 254 me 99999999999999999999 :channels",
        ":srv 254 me -99999999999999999999 :channels",
        ":srv 800",
        ":srv 800 me 1 0 NTLM 1e300",
        ":srv 883 me notaport 1234",
        ":srv 883 me 5000 zzzzzzzz",
        "AUTH NTLM",
        "NOTICE",
        "ERROR",
        "PING",
        ":srv PING",
        ":srv JOIN",
        ":srv PRIVMSG",
        ":srv NOTICE",
        "CREATE",
        "\x01\x02\x03\x1f\x16",
        QByteArray(70000, 'x'),
        ":" + QByteArray(5000, '!') + " 353 me = #a :" + QByteArray(5000, '@'),
        ":srv 465 me",
        ":srv 513 me :",
        ":srv 433",
        ":srv 910",
        ":srv 451",
        // The event branches with their tokens missing or out of range.
        ":srv 822",
        ":srv 821",
        ":srv 744",
        ":srv 744 me",
        ":srv 302",
        ":srv 401",
        ":srv 976",
        ":srv 301",
        ":srv 305",
        ":srv 306",
        ":srv 600",
        ":srv 609",
        ":srv 303",
        ":srv INVITE",
        ":srv NICK",
        ":srv QUIT",
        "KILL",
        ":srv KILL",
        ":srv DATA",
        ":srv DATA me",
        ":srv PART",
        ":srv KICK",
        ":srv TOPIC",
        ":srv 332",
        ":srv 333",
        ":srv 333 me #a b 1e400",
        ":srv 324",
        ":srv 324 me #a :",
        ":srv 329 me #a :",
        "MODE",
        ":srv MODE",
        ":srv MODE #a",
        ":srv MODE #a +",
        ":srv MODE #a +-+-",
        ":srv MODE #a +lkbovqOeI",
        ":srv MODE #a +l 99999999999999999999",
        ":srv MODE #a +l -99999999999999999999",
        ":srv MODE #a +o :",
        ":srv MODE me +iw",
        ":srv MODE :",
        ":srv 404",
        ":srv 923",
        ":srv 927",
        ":srv KNOCK",
        ":srv KNOCK #a 99999999999999999999",
        ":srv WHISPER",
        ":srv WHISPER #a b :",
        ":srv 367",
        ":srv 368",
        ":srv 818",
        ":srv 818 me #a PICS",
        ":srv 819",
        ":srv 924",
        ":srv 803",
        ":srv 804",
        ":srv 804 me #a OWNER m 99999999999999999999 x :y",
        ":srv 805",
        ":srv 884",
        ":srv 884 me #a",
        ":srv 884 me #a +",
        ":srv 321",
        ":srv 322",
        ":srv 322 me #a 99999999999999999999",
        ":srv 812",
        ":srv 812 me #a + 99999999999999999999 1",
        ":srv 813",
        ":srv 813 me",
        ":srv 817",
        ":srv 352",
        ":srv 352 me #a u h s n H :99999999999999999999",
        ":srv 315",
        ":srv 311",
        ":srv 314",
        ":srv 318",
        ":srv 369",
        ":srv 406",
        ":srv 364",
        ":srv 364 me a b :1e30",
        ":srv 365",
        ":srv 375",
        ":srv 372",
        ":srv 376",
        ":srv 216",
        ":srv 219",
        ":srv 271",
        ":srv 272",
        ":srv EVENT",
        ":srv EVENT nan",
        ":srv EVENT inf x y",
        ":srv EVENT 1e400 x y",
        ":srv LASTSEEN",
    };
    // One chat reads the whole list at each status, so a line also meets whatever the earlier
    // lines left behind in the engine.
    for (int status = 0; status <= 3; ++status) {
        zz::ResetProgramState();
        IRCChat chat;
        EventLog log(&chat);
        IRCChatProbe::setMyNickname(chat, "me");
        for (const QByteArray& line : lines) {
            // Repeated before each line, because a line may itself change the status or close the
            // session, and the rest would then run under another one.
            IRCChatProbe::setStatus(chat, status);
            // Every other line also meets an open list and a waiting last-seen request.
            zz::State().PendingLastSeen = (status & 1) ? QByteArray("ann") : QByteArray();
            // These settings follow the status, not the line's place in the list: "ann" is awaited
            // at statuses 1 and 3, a rating query at 2, and the server level runs 0, 1, 2, 0. They
            // are renewed for each line, since reading one may use them up.
            zz::State().RatingQueryPending = status == 2;
            zz::State().ServerLevel = status % 3;
            // Fed without a line end, unlike in the other tests.
            IRCChatProbe::take(chat, line);
        }
        // Getting this far is the real result. The check only makes sure that the lines reached
        // the parser and raised something at this status, even at 0.
        EXPECT_FALSE(log.names.isEmpty());
    }
}
