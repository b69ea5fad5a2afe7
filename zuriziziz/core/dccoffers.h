#pragma once
// Direct-connection offers: the own address as offers carry it, the 32-bit address numbers, and the
// pair of offers sent when the machine is seen under two addresses.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zz {

// ExternalAddress when known, else the chat connection's local address. An IPv4-mapped address
// is written as IPv4; when the chat connection runs over IPv6, an IPv4 address of this machine
// (127.0.0.1 for a loopback connection), empty when it has none.
QString GetDccAddress();
// Primary as GetDccAddress gives it; Secondary the chat connection's local address, empty when it
// equals Primary.
void GetDccAddresses(QString& Primary, QString& Secondary);

// The number as 32 characters "0"/"1", highest bit first; 4294967295 or more gives all ones, a
// negative number all zeros; nothing for a text that is not a number.
std::optional<QString> NumberToBinary(const QString& Text);
// The digits' value, each weighted by 2 to the power of the count of characters after it.
double BinaryToNumber(const QString& Text);

// "a.b.c.d" as the decimal address number of an offer; nothing when it is not four bytes.
std::optional<QByteArray> AddressNumber(const QString& Address);
// An offer's address field as an address to connect to: with a "." it is used as it stands, else
// the number becomes a dotted address; nothing when it is neither.
std::optional<QString> OfferAddress(const QString& Field);

// Sends "PRIVMSG <Nickname> :\x01<Head><number> <PortText>\x01" for the primary address, and the
// same for the secondary one when there is one. False, with nothing sent, when there is no usable
// primary address; a secondary address that cannot be written is left out.
bool SendDccOfferPair(const QByteArray& Nickname, const QByteArray& Head, const QByteArray& PortText);

} // namespace zz
