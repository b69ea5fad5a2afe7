#pragma once

// User addresses: nickname!userid@host$server:extra, the cache of the last 100 senders, wildcard
// masks and the ignore list.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zz {

// An address split into its parts; no part is empty and none holds "@", "!", "$" or ":"
// (a missing part reads "*").
template <class S> struct BasicAddressMask {
    S Nickname, UserID, Hostname, Server, Extra;
    bool operator==(const BasicAddressMask&) const = default;
};
using AddressMask = BasicAddressMask<QByteArray>;  // from the wire
using AddressMaskText = BasicAddressMask<QString>; // typed in a dialog

AddressMask ParseAddress(QByteArrayView text);
AddressMaskText ParseAddress(QStringView text);
// The Nickname field of ParseAddress(text), without making the other fields.
QByteArray AddressNickname(QByteArrayView text);

// Remembers the sender's nickname!userid@host as the newest of at most 100 entries.
void CacheAddress(const AddressMask& address);
void CacheAddress(const QByteArray& nickname, const QByteArray& userId, const QByteArray& host);
// ParseAddress and then CacheAddress of a sender's address, in one pass; returns its Nickname.
QByteArray ParseAndCacheAddress(const QByteArray& text);
// The cached address of the nickname, or the nickname followed by "!*@*".
QByteArray LookupAddress(QByteArrayView nickname);

// True when the text equals the mask without regard to case, or matches it as a pattern after
// both are upper-cased: "*" any run, "?" one character, "#" one digit, "[A-Z]", "[ABC]", "[!...]"
// one character from (or not from) the list, "[]" nothing. An invalid pattern gives false.
bool MaskMatch(QByteArrayView text, QByteArrayView mask);
bool MaskMatch(QStringView text, QStringView mask);

// True when the nickname's cached address (or nickname!*@*) matches a mask of the ignore list.
bool MatchesIgnoreList(QByteArrayView nickname);

// Mask building. A nickname may hold "[", "?", "#" or "*", which a mask pattern would read as
// wildcards; these write each of them as a one-character list ("[[]", "[?]", "[#]", "[*]") so
// that the mask matches exactly that name. "]" needs no escape outside a list.
QByteArray EscapeMaskText(QByteArrayView text);
QString EscapeMaskText(QStringView text);
// The inverse, for a server, whose masks take those characters literally.
QByteArray UnescapeMaskText(QByteArrayView mask);
QString UnescapeMaskText(QStringView mask);
// A mask as a person or a server writes it ("*" and "?" wildcards, every other character literal)
// in the form the matcher reads: "[" and "#" escaped as above.
QString PatternFromMask(QStringView mask);
// nickname!*@* and *!*@host with the name parts escaped.
QByteArray NicknameMask(QByteArrayView nickname);
QByteArray HostMask(QByteArrayView host);

} // namespace zz
