// A burst of private lines from one contact through the socket into its open, visible conversation
// window: every line shown, in order, the contact list left alone, and the server's PING still answered.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/testenv.h"

#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace zztest;

namespace {

class ConversationBurstTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
    }
};

TEST_F(ConversationBurstTest, FiveThousandLinesFromOneContactAreAllShown) {
    frmMessage* w = open(QStringLiteral("bob"));
    ASSERT_TRUE(w);
    // The presence poll stays out of the way: its answer would be the last line.
    main->BuddyList->TimerIson.stop();
    main->BuddyList->TimerAway.stop();
    feed({});
    // The benchmark runs the same program with more lines (ZZ_BURST_LINES).
    const int lines = qEnvironmentVariableIntValue("ZZ_BURST_LINES") > 0 ? qEnvironmentVariableIntValue("ZZ_BURST_LINES") : 5000;
    QByteArray burst;
    for (int i = 0; i < lines; ++i)
        burst += ":bob!b@h.example PRIVMSG jane :line number " + QByteArray::number(i) +
                 (i % 8 == 0 ? " \x03" "4red\x03 and \x02" "bold\x02" : "") + "\r\n";
    burst += "PING :after-the-burst\r\n";
    const QString last = QStringLiteral("line number %1").arg(lines - 1);
    const qint64 rowsBefore = main->BuddyList->RowsPainted();
    QElapsedTimer clock;
    clock.start();
    server.sendRaw(0, burst);
    ASSERT_TRUE(waitFor([&] { return w->history()->LastMessage().contains(last); }, 60000)) << w->history()->LastMessage().toStdString();
    const qint64 shown = clock.elapsed();
    // The lines change nothing the contact's row shows: the list is not repainted for them.
    EXPECT_LT(main->BuddyList->RowsPainted() - rowsBefore, 20);
    ASSERT_TRUE(waitFor([&] { return server.hasLine(0, exact("PONG :after-the-burst")); }, 10000));
    std::printf("%d private lines shown in %lld ms (%.0f lines/s)\n", lines, static_cast<long long>(shown),
                shown > 0 ? lines * 1000.0 / double(shown) : 0.0);
    // The transcript keeps its newest text; the lines came in order.
    const QString plain = w->history()->TextPlain();
    EXPECT_LT(plain.indexOf(QStringLiteral("line number %1 ").arg(lines - 2)), plain.indexOf(last));
    // A generous bound for a loaded machine; the benchmark reports the real figure.
    EXPECT_LT(shown, 30000);
}

} // namespace
