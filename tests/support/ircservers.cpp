/*
 * Starts three real daemons by turning options into a configuration file and a command line. Each
 * start() passes launch() a callback that writes the files into the fixture's temporary folder and
 * fills in a Launch with arguments, plus ports for the two IRC servers or a readiness test for
 * atheme. The InspIRCd server has to be started first, with its services link on, because atheme
 * takes its names, password and link port from it. A port number of 0 marks a listener that was
 * not asked for.
 */
#include "tests/support/ircservers.h"

#include <QFile>
#include <QRegularExpression>

namespace zztest {

namespace {

// The RFC 7919 ffdhe2048 group: with it ngircd need not generate DH parameters at start (~0.5 s).
const QByteArray kFfdhe2048 = "-----BEGIN DH PARAMETERS-----\n"
                              "MIIBCAKCAQEA//////////+t+FRYortKmq/cViAnPTzx2LnFg84tNpWp4TZBFGQz\n"
                              "+8yTnc4kmz75fS/jY2MMddj2gbICrsRhetPfHtXV/WVhJDP1H18GbtCFY2VVPe0a\n"
                              "87VXE15/V8k1mE8McODmi3fipona8+/och3xWKE2rec1MKzKT0g6eXq8CrGCsyT7\n"
                              "YdEIqUuyyOP7uWrat2DX9GgdT0Kj3jlN9K5W7edjcrsZCwenyO4KbXCeAvzhzffi\n"
                              "7MA0BM0oNC9hkXL+nOmFg/+OTxIy7vKBg8P+OxtMb61zO7X8vC7CIAXFjvGDfRaD\n"
                              "ssbzSibBsu/6iGtCOGEoXJf//////////wIBAg==\n"
                              "-----END DH PARAMETERS-----\n";

// Puts the given certificate, or a new self-signed one when it is null, into *out and writes it to
// the folder. Both server templates refer to the files as server.crt and server.key, so a rename
// here has to be made there too.
bool certFor(const CertPair& given, CertPair* out, TempDir& dir, QString* error) {
    *out = given.isNull() ? makeSelfSignedCert() : given;
    if (out->isNull() ||
        !out->writeFiles(dir.filePath(QStringLiteral("server.crt")), dir.filePath(QStringLiteral("server.key")))) {
        *error = QStringLiteral("cannot make the test certificate");
        return false;
    }
    return true;
}

} // namespace

::testing::AssertionResult NgircdServer::start(const Options& o) {
    // The callback reads the member rather than the parameter, and name() still needs the values
    // after start() has returned.
    options_ = o;
    ownLog_.clear();
    return launch([this](TempDir& dir, Launch& l, QString* error) {
        port_ = freePort();
        // The 0 is tested again below, where it keeps the TLS port out of the launch list.
        tlsPort_ = options_.tls ? freePort() : 0;
        // Run as root, ngircd drops to nobody after reading its configuration and certificate: the pid file
        // goes to a folder nobody may write.
        const QString run = dir.writableSubdir(QStringLiteral("run"));
        // ${password} and ${penalty} stand directly before the next section header, so their
        // values must bring their own tab and line end. Password "x" gives a line "Password = x"
        // followed by "[Limits]"; an empty one leaves just "[Limits]".
        QByteArray conf = R"([Global]
	Name = ${name}
	Info = Zuriziziz test server
	AdminInfo1 = test
	AdminInfo2 = test
	AdminEMail = test@localhost
	Listen = 127.0.0.1
	Ports = ${port}
	PidFile = ${run}/ngircd.pid
	MotdPhrase = "Zuriziziz test server"
${password}[Limits]
	MaxConnectionsIP = 0
	MaxJoins = 0
	MaxNickLength = ${nicklen}
${penalty}[Options]
	PAM = no
	DNS = no
	Ident = no
	ConnectIPv6 = no
)";
        if (options_.tls) {
            // The files have to exist before the server starts, since the section added below
            // names them by path.
            if (!certFor(options_.certificate, &cert_, dir, error) ||
                !dir.writeFile(QStringLiteral("dh.pem"), kFfdhe2048))
                return false;
            conf += R"([SSL]
	CertFile = ${dir}/server.crt
	KeyFile = ${dir}/server.key
	DHFile = ${dir}/dh.pem
	Ports = ${tlsport}
)";
        }
        // The extra configuration is joined on before the fill, so it can use ${dir} and the other
        // names as well. It follows the last section: a key without its own header would land in
        // [SSL], or in [Options] when TLS is off. With penalties on, no MaxPenaltyTime line is
        // written and ngircd keeps its own limit.
        conf =
            fill(conf + options_.extraConfig,
                 {{"name", options_.name},
                  {"port", QByteArray::number(port_)},
                  {"tlsport", QByteArray::number(tlsPort_)},
                  {"run", QFile::encodeName(run)},
                  {"dir", QFile::encodeName(dir.path())},
                  {"nicklen", QByteArray::number(options_.maxNickLength)},
                  {"password", options_.password.isEmpty() ? QByteArray() : "\tPassword = " + options_.password + "\n"},
                  {"penalty", options_.penalties ? QByteArray() : QByteArray("\tMaxPenaltyTime = 0\n")}});
        if (!dir.writeFile(QStringLiteral("ngircd.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
        // -n keeps ngircd in the foreground, so the process that was started is the server itself
        // and not a parent that exits at once.
        l.args = {QStringLiteral("-n"), QStringLiteral("-f"), dir.filePath(QStringLiteral("ngircd.conf"))};
        l.ports = {port_};
        if (tlsPort_) l.ports << tlsPort_;
        return true;
    });
}

::testing::AssertionResult InspircdServer::start(const Options& o) {
    options_ = o;
    // Must be the same name as the target of the <log> tag in the template below.
    ownLog_ = QStringLiteral("ircd.log");
    return launch([this](TempDir& dir, Launch& l, QString* error) {
        port_ = freePort();
        tlsPort_ = options_.tls ? freePort() : 0;
        // AthemeServices::start() refuses an uplink whose link port is 0.
        linkPort_ = options_.servicesLink ? freePort() : 0;
        // No flood limits in the connect class: tests send bursts.
        QByteArray conf = R"(<server name="${name}" description="Zuriziziz test server" network="${network}">
<admin name="test" nick="test" email="test@localhost">
<bind address="127.0.0.1" port="${port}" type="clients">
<connect allow="*" timeout="60" pingfreq="120" threshold="1000000" commandrate="1000000" fakelag="no"
         hardsendq="8M" softsendq="1M" recvq="64K" localmax="1000" globalmax="1000" maxchans="100"
         resolvehostnames="no" useident="no"${password}>
<dns server="127.0.0.1" timeout="1">
<pid file="${dir}/inspircd.pid">
<log method="file" type="* -USERINPUT -USEROUTPUT" level="default" target="${dir}/ircd.log">
<power diepass="die-${port}" restartpass="restart-${port}">
<files motd="${dir}/motd.txt">
)";
        if (options_.tls) {
            if (!certFor(options_.certificate, &cert_, dir, error)) return false;
            // The sslprofile attribute of the bind tag refers to the profile by name, so "Clients"
            // has to be the same in both tags.
            conf += R"(<bind address="127.0.0.1" port="${tlsport}" type="clients" sslprofile="Clients">
<module name="ssl_gnutls">
<sslprofile name="Clients" provider="gnutls" certfile="${dir}/server.crt" keyfile="${dir}/server.key" dhfile="" hash="sha256">
)";
        }
        // Works on a copy, so options() still reports just the modules the test asked for.
        QStringList modules = options_.modules;
        if (options_.servicesLink) {
            modules << QStringLiteral("spanningtree") << QStringLiteral("services_account") << QStringLiteral("sasl")
                    << QStringLiteral("cap") << QStringLiteral("svshold");
            // Atheme connects in to this port, and the link block admits it by name and password.
            // The uline gives the services server the right to change modes and the like without
            // being an operator, and the sasl tag names the server that login attempts are passed
            // to. All of them use ${services}, because the name atheme announces has to match.
            conf += R"(<bind address="127.0.0.1" port="${linkport}" type="servers">
<link name="${services}" ipaddr="127.0.0.1" port="${linkport}" sendpass="${linkpass}" recvpass="${linkpass}">
<uline server="${services}" silent="yes">
<sasl target="${services}">
)";
        }
        // A test may itself have listed a module the link adds, such as "cap"; each module should
        // get a single tag.
        modules.removeDuplicates();
        for (const QString& m : std::as_const(modules))
            conf += "<module name=\"" + m.toLatin1() + "\">\n";
        // The password value brings its own leading space, because its placeholder touches the
        // attribute before it: "x" gives useident="no" password="x", and an empty one adds
        // nothing.
        conf = fill(
            conf + options_.extraConfig,
            {{"name", options_.name},
             {"network", options_.network},
             {"port", QByteArray::number(port_)},
             {"tlsport", QByteArray::number(tlsPort_)},
             {"linkport", QByteArray::number(linkPort_)},
             {"services", options_.servicesName},
             {"linkpass", options_.linkPassword},
             {"dir", QFile::encodeName(dir.path())},
             {"password", options_.password.isEmpty() ? QByteArray() : " password=\"" + options_.password + "\""}});
        if (!dir.writeFile(QStringLiteral("motd.txt"), "Zuriziziz test server\n") ||
            !dir.writeFile(QStringLiteral("inspircd.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
        // --nofork keeps the server as the started process, and --runasroot is there because
        // inspircd otherwise refuses to run as root.
        l.args = {QStringLiteral("--config=") + dir.filePath(QStringLiteral("inspircd.conf")),
                  QStringLiteral("--nofork"), QStringLiteral("--runasroot")};
        l.ports = {port_};
        if (tlsPort_) l.ports << tlsPort_;
        if (linkPort_) l.ports << linkPort_;
        return true;
    });
}

::testing::AssertionResult AthemeServices::start(const InspircdServer& uplink, int timeoutMs) {
    if (!uplink.linkPort())
        return ::testing::AssertionFailure() << "the inspircd fixture was started without servicesLink";
    ownLog_ = QStringLiteral("atheme.log");
    const QString example = QStringLiteral("/usr/share/doc/atheme-services/examples/atheme.conf.example");
    QFile f(example);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << example.toStdString() << " (package atheme-services)";
    // Latin-1 maps each byte to one character and back, so whatever encoding the example uses, its
    // untouched parts come out of toLatin1() below byte for byte.
    QString base = QString::fromLatin1(f.readAll());
    const InspircdServer::Options& o = uplink.options();
    // The packaged example, pointed at our server: protocol module, names, link, and no HTTP listener.
    base.replace(QStringLiteral("#loadmodule \"modules/protocol/charybdis\";"),
                 QStringLiteral("loadmodule \"modules/protocol/inspircd\";"));
    // This is the name the server's link and uline tags expect.
    base.replace(QStringLiteral("name = \"services.int\";"),
                 QStringLiteral("name = \"%1\";").arg(QString::fromLatin1(o.servicesName)));
    base.replace(QStringLiteral("loadmodule \"modules/misc/httpd\";"), QString());
    base.replace(QStringLiteral("loadmodule \"modules/transport/xmlrpc\";"), QString());
    // The dot has to match line ends for the block to span lines, and the lazy .*? stops at the
    // first "};" on a line of its own. A greedy match would run on to the last such line and take
    // the settings between with it.
    base.remove(QRegularExpression(QStringLiteral("uplink \"irc6\\.example\\.net\" \\{.*?\\n\\};\\n"),
                                   QRegularExpression::DotMatchesEverythingOption));
    const QRegularExpression uplinkBlock(QStringLiteral("uplink \"irc\\.example\\.net\" \\{.*?\\n\\};\\n"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // A replace that finds nothing leaves the text unchanged without a word. A file with no uplink
    // block, or with no mention of the inspircd module, is therefore turned down here instead of
    // giving services that never link.
    if (!base.contains(uplinkBlock) || !base.contains(QStringLiteral("modules/protocol/inspircd")))
        return ::testing::AssertionFailure() << "unexpected layout of " << example.toStdString();
    // The block is named after the IRC server, and one password serves both directions, as in the
    // server's own link tag. The first arg() call fills %1 and %2 together and leaves %3 for the
    // port.
    base.replace(uplinkBlock, QStringLiteral("uplink \"%1\" {\n\thost = \"127.0.0.1\";\n\tsend_password = \"%2\";\n"
                                             "\treceive_password = \"%2\";\n\tport = %3;\n};\n")
                                  .arg(QString::fromLatin1(o.name), QString::fromLatin1(o.linkPassword))
                                  .arg(uplink.linkPort()));
    const QByteArray conf = base.toLatin1();
    // The text is finished before the launch and captured by value, so the callback needs nothing
    // from the uplink object.
    return launch([this, conf, timeoutMs](TempDir& dir, Launch& l, QString* error) {
        const QString data = dir.writableSubdir(QStringLiteral("data"));
        if (!dir.writeFile(QStringLiteral("atheme.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
        l.args = {QStringLiteral("-n"),
                  QStringLiteral("-c"),
                  dir.filePath(QStringLiteral("atheme.conf")),
                  QStringLiteral("-D"),
                  data,
                  QStringLiteral("-l"),
                  dir.filePath(QStringLiteral("atheme.log")),
                  QStringLiteral("-p"),
                  dir.filePath(QStringLiteral("atheme.pid"))};
        const QString log = dir.filePath(QStringLiteral("atheme.log"));
        // Atheme opens no port that could be probed, so its log tells when the link is up. The
        // file is read afresh on each call, and one that does not exist yet counts as not ready.
        // The path is captured by value because this function is used after the callback has
        // returned.
        l.ready = [log] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("finished synching");
        };
        l.timeoutMs = timeoutMs;
        return true;
    });
}

} // namespace zztest
