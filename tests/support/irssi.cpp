/*
 * Runs a real irssi inside a private tmux server and drives it as a user would: lines go in as key
 * presses, and results are read from the captured screen or from two logs that irssi writes.
 * start() brings up tmux, then irssi, then the logs, and waits at each stage because the next
 * depends on it. The expect methods poll their source until the text turns up or the time is over,
 * and show what was there on failure.
 */
#include "tests/support/irssi.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace zztest {

namespace {
// Given to the tmux server, to each tmux command and to the irssi session, so that all of them
// agree on UTF-8.
const QStringList kUtf8Env = {QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LC_ALL=C.UTF-8")};
}

IrssiClient::~IrssiClient() {
    // Has to run while the members still exist: stopping goes through the socket in the temporary
    // folder.
    stop();
}

// Runs one tmux command against the private socket, so a tmux of the user's own is not touched.
// True means it ended with exit code 0 within 5 s; *out is filled even when the code is another
// one.
bool IrssiClient::tmux(const QStringList& args, QByteArray* out) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Splits at the first "=": "LANG=C.UTF-8" gives the name LANG and the value C.UTF-8.
    for (const QString& e : kUtf8Env)
        env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("tmux"), QStringList{QStringLiteral("-S"), socket_} + args);
    // Also false when tmux could not be started. The second wait lets a killed process end before
    // its QProcess is destroyed.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

::testing::AssertionResult IrssiClient::start(quint16 port, const QByteArray& nick, int timeoutMs) {
    if (findProgram(QStringLiteral("irssi")).isEmpty() || findProgram(QStringLiteral("tmux")).isEmpty())
        return ::testing::AssertionFailure() << "irssi and tmux are needed (Debian packages irssi, tmux)";
    dir_ = std::make_unique<TempDir>(QStringLiteral("irssi"));
    const QString home = dir_->filePath(QStringLiteral("home"));
    // The folder has to exist before the configuration is written into it; irssi finds the file
    // through --home.
    QDir().mkpath(home);
    // The terminal is UTF-8; outgoing text is recoded only when a test asks for another charset.
    dir_->writeFile(QStringLiteral("home/config"), "settings = {\n"
                                                   "  core = { real_name = \"" + nick + "\"; user_name = \"" + nick +
                                                       "\"; nick = \"" + nick + "\"; };\n"
                                                       "  \"fe-common/core\" = { term_charset = \"UTF-8\"; };\n"
                                                       "};\n");
    socket_ = dir_->filePath(QStringLiteral("tmux.sock"));
    ScopedProcess::Options o;
    o.env = kUtf8Env;
    o.logFile = dir_->filePath(QStringLiteral("tmux.log"));
    // The server stays in the foreground, so it is this object's child and goes with it.
    if (!server_.start(QStringLiteral("tmux"),
                       {QStringLiteral("-S"), socket_, QStringLiteral("-f"), QStringLiteral("/dev/null"),
                        QStringLiteral("-D")},
                       o))
        return ::testing::AssertionFailure() << "tmux does not start: " << server_.errorString().toStdString();
    // Without the socket, new-session would start a tmux server of its own in the background,
    // which would not be this object's child.
    if (!waitFor([&] { return QFileInfo::exists(socket_); }, 5000))
        return ::testing::AssertionFailure() << "tmux made no socket within 5 s";
    // exec replaces the shell with irssi, so no shell prompt is left to receive typed lines if
    // irssi quits.
    const QString command = QStringLiteral("exec irssi --home=%1 -n %2 -c 127.0.0.1 -p %3")
                                .arg(home, QString::fromLatin1(nick), QString::number(port));
    // The session is detached because there is no terminal to attach. 200 columns by 50 rows leave
    // room for long lines and some history on the screen.
    if (!tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("irssi"),
               QStringLiteral("-x"), QStringLiteral("200"), QStringLiteral("-y"), QStringLiteral("50"),
               QStringLiteral("-e"), kUtf8Env[0], QStringLiteral("-e"), kUtf8Env[1], command}))
        return ::testing::AssertionFailure() << "tmux does not start irssi";
    // Lines typed before the connection stands are lost: wait for the server's welcome.
    if (auto r = expectScreen(QStringLiteral("Welcome"), timeoutMs); !r) return r;
    const QString raw = dir_->filePath(QStringLiteral("raw.log"));
    const QString all = dir_->filePath(QStringLiteral("all.log"));
    // The first setting makes irssi accept DCC chats from anyone without asking.
    if (!type(QStringLiteral("/set dcc_autochat_masks *")) || !type(QStringLiteral("/log open ") + all) ||
        !type(QStringLiteral("/rawlog open ") + raw))
        return ::testing::AssertionFailure() << "cannot type to irssi";
    // type() succeeds once tmux has taken the keys, which says nothing about irssi. The log files
    // show that irssi has carried out the commands, and since they were typed last, the /set
    // before them is done too.
    if (!waitFor([&] { return QFileInfo::exists(raw) && QFileInfo::exists(all); }, 5000))
        return ::testing::AssertionFailure() << "irssi opened no log";
    return ::testing::AssertionSuccess();
}

void IrssiClient::stop() {
    // Asks tmux to end first, which takes irssi with it, and gives it 2 s before the process is
    // stopped directly.
    if (server_.isRunning()) {
        tmux({QStringLiteral("kill-server")});
        waitFor([&] { return !server_.isRunning(); }, 2000);
    }
    server_.stop();
}

bool IrssiClient::type(const QString& line) {
    // -l sends the text literally, so a line such as "Enter" or "C-c" is typed out and not taken
    // as a key. The real Enter key therefore needs a second command without -l.
    return tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("irssi"), QStringLiteral("-l"),
                 line}) &&
           tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("irssi"), QStringLiteral("Enter")});
}

QString IrssiClient::screen() const {
    QByteArray out;
    // -J joins wrapped rows, so a 250-character line comes back whole though the screen is 200
    // wide. If the capture fails the text is empty, and a waiting caller just tries again.
    tmux({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-J"), QStringLiteral("-t"),
          QStringLiteral("irssi")},
         &out);
    return QString::fromUtf8(out);
}

::testing::AssertionResult IrssiClient::expectScreen(const QString& text, int timeoutMs) const {
    if (waitFor([&] { return screen().contains(text); }, timeoutMs)) return ::testing::AssertionSuccess();
    // The screen is captured anew for the message, so it can show text that arrived just after the
    // time ran out.
    return ::testing::AssertionFailure() << "irssi shows no \"" << text.toStdString() << "\" within " << timeoutMs
                                         << " ms; it shows:\n"
                                         << screen().toStdString();
}

QByteArray IrssiClient::rawLog() const {
    // There is no folder before start(), and so nothing to read.
    if (!dir_) return {};
    QFile f(dir_->filePath(QStringLiteral("raw.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

::testing::AssertionResult IrssiClient::expectRaw(const QByteArray& bytes, int timeoutMs) const {
    if (waitFor([&] { return rawLog().contains(bytes); }, timeoutMs)) return ::testing::AssertionSuccess();
    // Percent encoding makes control and non-ASCII bytes visible: a CR shows as %0D, a UTF-8 "é"
    // as %C3%A9. The list passed for the log keeps spaces, line ends and common IRC punctuation
    // readable.
    return ::testing::AssertionFailure() << "irssi's raw log holds no \"" << bytes.toPercentEncoding().constData()
                                         << "\" within " << timeoutMs << " ms; it holds:\n"
                                         << rawLog().toPercentEncoding(" :#!@<>~.-_\n").constData();
}

QList<QByteArray> IrssiClient::logLines() const {
    if (!dir_) return {};
    // A log that ends in a line end gives an empty last entry: "a\nb\n" becomes "a", "b" and "".
    return readWholeFile(dir_->filePath(QStringLiteral("all.log"))).split('\n');
}

::testing::AssertionResult IrssiClient::expectLog(const LineMatch& m, int timeoutMs) const {
    const bool ok = waitFor(
        [&] {
            // Each poll scans the log from its start and keeps no cursor, so a line logged before
            // this call counts as well. To wait for a repeated event, a test needs a line that
            // differs from the earlier one.
            for (const QByteArray& l : logLines())
                if (m.matches(l)) return true;
            return false;
        },
        timeoutMs);
    if (ok) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "irssi never logged " << m.describe().toStdString() << "; its log:\n";
    for (const QByteArray& l : logLines())
        failure << l.constData() << "\n";
    return failure;
}

} // namespace zztest
