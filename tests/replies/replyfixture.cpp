#include "tests/replies/replyfixture.h"

#include "tests/support/testenv.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/options/frmauth.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace zztest {

QString tag(const char* tagLiteral, const char* textLiteral) {
    return QStringLiteral("\x03") + QLatin1String(tagLiteral) + QStringLiteral("\x03") + QLatin1String(textLiteral);
}

void ReplyTest::SetUp() {
    MainWindowTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    static const QString logon = QStringLiteral("jdoe");
    zz::SetLogonNameForTesting(&logon);
}

void ReplyTest::TearDown() {
    // The shared password prompt has no owner: a test's prompt never stays for the next test.
    if (AuthPromptOpen()) AuthForm()->reject();
    delete AuthForm();
    MainWindowTest::TearDown();
    zz::SetLogonNameForTesting(nullptr);
}

QByteArray ReplyTest::fromServer(const QByteArray& text) {
    return ":irc.fake.test " + text;
}

void ReplyTest::startConnecting(const SettingsList& extra) {
    server.useScript(script);
    ASSERT_TRUE(server.listen());
    SettingsList s = configured(server.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")} << extra;
    writeSettings(s);
    ASSERT_TRUE(start());
}

void ReplyTest::signOn(const SettingsList& extra) {
    startConnecting(extra);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server.waitForClient(1));
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; })) << "no sign-on";
    // The settling request is seen before the program's own handlers of the line run.
    QObject::connect(main->IRCChat(), &IRCChat::PrivMsg, main.get(),
                     [this](QByteArray&, QByteArray&, QByteArray& message, bool&) {
                         if (!message.startsWith("\x01ZZSETTLE ")) return;
                         seen_ = message.mid(10).chopped(1).toInt();
                         statusAtSentinel_ = StatusForm()->lines();
                         // Taken inside a box that an earlier line opened: that line's other work
                         // follows once the box is answered.
                         sentinelInBox_ = answerer.openBoxes() > 0;
                     });
    settle();
    answerer.clear();
}

void ReplyTest::settle() {
    const int n = ++sentinel_;
    const QByteArray token = "settle" + QByteArray::number(n);
    server.send(0, ":zz!zz@zz.test PRIVMSG jane :\x01ZZSETTLE " + QByteArray::number(n) + "\x01");
    // Its answer comes after every line the program sent before.
    server.send(0, "PING :" + token);
    ASSERT_TRUE(waitFor([&] { return seen_ == n && server.hasLine(0, exact("PONG :" + token)); }, 8000))
        << "the program did not handle the lines";
    if (sentinelInBox_) {
        ASSERT_TRUE(waitFor([&] { return answerer.openBoxes() == 0; }, 8000)) << "a box stayed open";
        statusAtSentinel_ = StatusForm()->lines();
        // Less what the sentinel itself wrote, taken inside the box: its lines and the separator before them.
        QStringList kept;
        for (const QString& l : std::as_const(statusAtSentinel_)) {
            if (l.contains(QLatin1String("ZZSETTLE")) || l.contains(QLatin1String("settle"))) {
                if (!kept.isEmpty() && kept.last() == QLatin1String("-")) kept.removeLast();
                continue;
            }
            kept << l;
        }
        statusAtSentinel_ = kept;
        sentinelInBox_ = false;
    }
}

Outcome ReplyTest::run(const QList<QByteArray>& lines) {
    frmStatus* status = StatusForm();
    // A marker, so the first line of the row never meets a "-" left by an earlier row; the row's lines
    // follow it (the window keeps only its latest lines, so they are found by the marker, not by count).
    status->Text(QStringLiteral("marker"));
    const qsizetype boxesBefore = answerer.boxes().size();
    const qsizetype sentBefore = server.received(0).size();
    server.sendLines(0, lines);
    settle();
    Outcome out;
    const qsizetype marker = statusAtSentinel_.lastIndexOf(QStringLiteral("marker"));
    if (marker >= 0) out.status = statusAtSentinel_.mid(marker + 1);
    out.boxes = answerer.boxes().mid(boxesBefore);
    for (const QByteArray& line : server.received(0).mid(sentBefore))
        if (!line.startsWith("PONG :settle")) out.sent << line;
    return out;
}

} // namespace zztest
