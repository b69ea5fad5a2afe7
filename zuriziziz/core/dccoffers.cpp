/*
 * Finds the IPv4 addresses to put into a DCC offer and sends the offer once for each different
 * one. Addresses travel as one decimal number, and the conversion in both directions goes through
 * a string of 32 binary digits. An address that cannot be converted gives an empty optional, and
 * the pair is not started unless the first address converts.
 */
#include "zuriziziz/core/dccoffers.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <cmath>

namespace zz {

namespace {

// IPv4 stays; IPv4-mapped IPv6 becomes IPv4; other IPv6 gives an IPv4 address of this machine.
QString offerable(const QString& address) {
    QHostAddress a;
    // Text that is no IP address, such as a host name, is passed on unchanged; AddressNumber
    // decides later whether it can be sent.
    if (!a.setAddress(address)) return address;
    bool mapped = false;
    // The flag is also set for a plain IPv4 address, so both kinds return on the next line.
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) return QHostAddress(v4).toString();
    if (a.isLoopback()) return QStringLiteral("127.0.0.1");
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (!(nic.flags() & QNetworkInterface::IsUp) || !(nic.flags() & QNetworkInterface::IsRunning) ||
            (nic.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : nic.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
    }
    // An empty result makes AddressNumber fail, which stops an offer for this address.
    return QString();
}

QString localAddress() {
    ::IRCChat* c = services::frmMain().IRCChat();
    return c ? offerable(c->LocalIPAddress()) : QString();
}

} // namespace

QString GetDccAddress() {
    const QString external = State().ExternalAddress;
    return !external.isEmpty() ? offerable(external) : localAddress();
}

void GetDccAddresses(QString& Primary, QString& Secondary) {
    Primary = GetDccAddress();
    Secondary = localAddress();
    // Without an external address both are the same, and clearing the second avoids a duplicate
    // offer.
    if (Secondary == Primary) Secondary.clear();
}

std::optional<QString> NumberToBinary(const QString& Text) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(v)) return std::nullopt;
    // Values outside the range are settled before the cast, because converting such a double to
    // quint32 is undefined.
    if (v >= 4294967295.0) return QString(32, u'1');
    if (v < 0) return QString(32, u'0');
    const auto n = quint32(std::nearbyint(v));
    QString out(32, u'0');
    // The leftmost character is the highest bit: 5 gives 29 zeros followed by "101".
    for (int i = 0; i < 32; ++i)
        if (n & (0x80000000u >> i)) out[i] = u'1';
    return out;
}

// Each digit is weighted by its distance from the right end, "101" giving 4 + 0 + 1 = 5. A double
// holds 32 such digits exactly.
double BinaryToNumber(const QString& Text) {
    double sum = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i)
        sum += Text.at(i).digitValue() * std::ldexp(1.0, int(n - 1 - i));
    return sum;
}

std::optional<QByteArray> AddressNumber(const QString& Address) {
    const QStringList parts = Address.split(u'.', Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    QString bits;
    for (const QString& p : parts) {
        bool ok = false;
        const int b = p.toInt(&ok);
        if (!ok || b < 0 || b > 255) return std::nullopt;
        bits += ByteToBinary(b);
    }
    return QByteArray::number(qulonglong(BinaryToNumber(bits)));
}

std::optional<QString> OfferAddress(const QString& Field) {
    // A field with a dot is returned without any check; only numbers are converted.
    if (Field.contains(u'.')) return Field;
    const std::optional<QString> bits = NumberToBinary(Field);
    if (!bits) return std::nullopt;
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(qulonglong(BinaryToNumber(bits->mid(i * 8, 8))));
    return parts.join(u'.');
}

bool SendDccOfferPair(const QByteArray& Nickname, const QByteArray& Head, const QByteArray& PortText) {
    QString primary, secondary;
    GetDccAddresses(primary, secondary);
    const std::optional<QByteArray> first = AddressNumber(primary);
    if (!first) return false;
    ::IRCChat* c = services::frmMain().IRCChat();
    if (!c) return false;
    // The address follows Head directly, so Head must bring its own closing blank.
    const QByteArray start = "PRIVMSG " + Nickname + " :\x01" + Head;
    c->Send(start + *first + ' ' + PortText + '\x01');
    if (secondary.isEmpty()) return true;
    if (const std::optional<QByteArray> second = AddressNumber(secondary)) {
        // The connection is fetched anew after the first Send. A second address that cannot be
        // sent does not change the result.
        if (::IRCChat* now = services::frmMain().IRCChat()) now->Send(start + *second + ' ' + PortText + '\x01');
    }
    return true;
}

} // namespace zz
