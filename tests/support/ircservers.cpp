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

QByteArray path(const TempDir& dir, const char* name) {
    return QFile::encodeName(dir.filePath(QLatin1String(name)));
}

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
    options_ = o;
    ownLog_.clear();
    return launch([this](TempDir& dir, Launch& l, QString* error) {
        port_ = freePort();
        tlsPort_ = options_.tls ? freePort() : 0;
        // Run as root, ngircd drops to nobody after reading its configuration and certificate.
        const QString run = dir.writableSubdir(QStringLiteral("run"));
        QByteArray conf = "[Global]\n"
                          "\tName = " +
                          options_.name +
                          "\n"
                          "\tInfo = Zuriziziz test server\n"
                          "\tAdminInfo1 = test\n\tAdminInfo2 = test\n\tAdminEMail = test@localhost\n"
                          "\tListen = 127.0.0.1\n"
                          "\tPorts = " +
                          QByteArray::number(port_) +
                          "\n"
                          "\tPidFile = " +
                          QFile::encodeName(run) +
                          "/ngircd.pid\n"
                          "\tMotdPhrase = \"Zuriziziz test server\"\n";
        if (!options_.password.isEmpty()) conf += "\tPassword = " + options_.password + "\n";
        conf += "[Limits]\n"
                "\tMaxConnectionsIP = 0\n"
                "\tMaxJoins = 0\n" +
                QByteArray(options_.penalties ? "" : "\tMaxPenaltyTime = 0\n") +
                "\tMaxNickLength = " + QByteArray::number(options_.maxNickLength) +
                "\n"
                "[Options]\n"
                "\tPAM = no\n\tDNS = no\n\tIdent = no\n\tConnectIPv6 = no\n";
        if (options_.tls) {
            if (!certFor(options_.certificate, &cert_, dir, error) ||
                !dir.writeFile(QStringLiteral("dh.pem"), kFfdhe2048))
                return false;
            conf += "[SSL]\n"
                    "\tCertFile = " +
                    path(dir, "server.crt") +
                    "\n"
                    "\tKeyFile = " +
                    path(dir, "server.key") +
                    "\n"
                    "\tDHFile = " +
                    path(dir, "dh.pem") +
                    "\n"
                    "\tPorts = " +
                    QByteArray::number(tlsPort_) + "\n";
        }
        conf += options_.extraConfig;
        if (!dir.writeFile(QStringLiteral("ngircd.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
        l.args = {QStringLiteral("-n"), QStringLiteral("-f"), dir.filePath(QStringLiteral("ngircd.conf"))};
        l.ports = {port_};
        if (tlsPort_) l.ports << tlsPort_;
        return true;
    });
}

::testing::AssertionResult InspircdServer::start(const Options& o) {
    options_ = o;
    ownLog_ = QStringLiteral("ircd.log");
    return launch([this](TempDir& dir, Launch& l, QString* error) {
        port_ = freePort();
        tlsPort_ = options_.tls ? freePort() : 0;
        linkPort_ = options_.servicesLink ? freePort() : 0;
        const QByteArray n = options_.name;
        QByteArray conf = "<server name=\"" + n + "\" description=\"Zuriziziz test server\" network=\"" +
                          options_.network +
                          "\">\n"
                          "<admin name=\"test\" nick=\"test\" email=\"test@localhost\">\n"
                          "<bind address=\"127.0.0.1\" port=\"" +
                          QByteArray::number(port_) + "\" type=\"clients\">\n";
        if (options_.tls) {
            if (!certFor(options_.certificate, &cert_, dir, error)) return false;
            conf += "<bind address=\"127.0.0.1\" port=\"" + QByteArray::number(tlsPort_) +
                    "\" type=\"clients\" sslprofile=\"Clients\">\n"
                    "<module name=\"ssl_gnutls\">\n"
                    "<sslprofile name=\"Clients\" provider=\"gnutls\" certfile=\"" +
                    path(dir, "server.crt") + "\" keyfile=\"" + path(dir, "server.key") +
                    "\" dhfile=\"\" hash=\"sha256\">\n";
        }
        // No flood limits: tests send bursts.
        conf += "<connect allow=\"*\" timeout=\"60\" pingfreq=\"120\" threshold=\"1000000\" commandrate=\"1000000\" "
                "fakelag=\"no\" hardsendq=\"8M\" softsendq=\"1M\" recvq=\"64K\" localmax=\"1000\" globalmax=\"1000\" "
                "maxchans=\"100\" resolvehostnames=\"no\" useident=\"no\"";
        if (!options_.password.isEmpty()) conf += " password=\"" + options_.password + "\"";
        conf += ">\n"
                "<dns server=\"127.0.0.1\" timeout=\"1\">\n"
                "<pid file=\"" +
                path(dir, "inspircd.pid") +
                "\">\n"
                "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" +
                path(dir, "ircd.log") +
                "\">\n"
                "<power diepass=\"die-" +
                QByteArray::number(port_) + "\" restartpass=\"restart-" + QByteArray::number(port_) +
                "\">\n"
                "<files motd=\"" +
                path(dir, "motd.txt") + "\">\n";
        QStringList modules = options_.modules;
        if (options_.servicesLink) {
            modules << QStringLiteral("spanningtree") << QStringLiteral("services_account") << QStringLiteral("sasl")
                    << QStringLiteral("cap") << QStringLiteral("svshold");
            const QByteArray s = options_.servicesName, pw = options_.linkPassword;
            conf += "<bind address=\"127.0.0.1\" port=\"" + QByteArray::number(linkPort_) +
                    "\" type=\"servers\">\n"
                    "<link name=\"" +
                    s + "\" ipaddr=\"127.0.0.1\" port=\"" + QByteArray::number(linkPort_) + "\" sendpass=\"" + pw +
                    "\" recvpass=\"" + pw +
                    "\">\n"
                    "<uline server=\"" +
                    s +
                    "\" silent=\"yes\">\n"
                    "<sasl target=\"" +
                    s + "\">\n";
        }
        modules.removeDuplicates();
        for (const QString& m : std::as_const(modules))
            conf += "<module name=\"" + m.toLatin1() + "\">\n";
        conf += options_.extraConfig;
        if (!dir.writeFile(QStringLiteral("motd.txt"), "Zuriziziz test server\n") ||
            !dir.writeFile(QStringLiteral("inspircd.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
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
    QString base = QString::fromLatin1(f.readAll());
    const InspircdServer::Options& o = uplink.options();
    // The packaged example, pointed at our server: protocol module, names, link, and no HTTP listener.
    base.replace(QStringLiteral("#loadmodule \"modules/protocol/charybdis\";"),
                 QStringLiteral("loadmodule \"modules/protocol/inspircd\";"));
    base.replace(QStringLiteral("name = \"services.int\";"),
                 QStringLiteral("name = \"%1\";").arg(QString::fromLatin1(o.servicesName)));
    base.replace(QStringLiteral("loadmodule \"modules/misc/httpd\";"), QString());
    base.replace(QStringLiteral("loadmodule \"modules/transport/xmlrpc\";"), QString());
    base.remove(QRegularExpression(QStringLiteral("uplink \"irc6\\.example\\.net\" \\{.*?\\n\\};\\n"),
                                   QRegularExpression::DotMatchesEverythingOption));
    const QRegularExpression uplinkBlock(QStringLiteral("uplink \"irc\\.example\\.net\" \\{.*?\\n\\};\\n"),
                                         QRegularExpression::DotMatchesEverythingOption);
    if (!base.contains(uplinkBlock) || !base.contains(QStringLiteral("modules/protocol/inspircd")))
        return ::testing::AssertionFailure() << "unexpected layout of " << example.toStdString();
    base.replace(uplinkBlock, QStringLiteral("uplink \"%1\" {\n\thost = \"127.0.0.1\";\n\tsend_password = \"%2\";\n"
                                             "\treceive_password = \"%2\";\n\tport = %3;\n};\n")
                                  .arg(QString::fromLatin1(o.name), QString::fromLatin1(o.linkPassword))
                                  .arg(uplink.linkPort()));
    const QByteArray conf = base.toLatin1();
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
        l.ready = [log] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("finished synching");
        };
        l.timeoutMs = timeoutMs;
        return true;
    });
}

} // namespace zztest
