/*
 * Splits user addresses, remembers those of recent senders, and matches them against wildcard
 * masks. The templates are written once and serve both wire bytes and dialog text. The parser and
 * the cache meet in ParseAndCacheAddress, which stores a sender under "ID" plus nickname in the
 * program state; LookupAddress reads it back, and the ignore check matches that result against
 * each mask. A mask is compiled into a list of items first and then run over the upper-cased text.
 * Sender addresses must be cached before the ignore check, or masks on user id or host have
 * nothing real to compare with.
 */
#include "zuriziziz/core/address.h"

#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"

#include <QVarLengthArray>

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace zz {

namespace {

constexpr qsizetype kCacheSize = 100;

// What the templates below need to know about a string type: its view, its character, and how to
// make a "*" or an owned copy.
template <class S> struct Chars;
template <> struct Chars<QByteArray> {
    using View = QByteArrayView;
    using C = char;
    static char c(char x) { return x; }
    static QByteArray star() { return QByteArrayLiteral("*"); }
    static QByteArray str(View v) { return v.toByteArray(); }
};
template <> struct Chars<QString> {
    using View = QStringView;
    using C = QChar;
    static QChar c(char x) { return QLatin1Char(x); }
    static QString star() { return QStringLiteral("*"); }
    static QString str(View v) { return v.toString(); }
};

// Where each part of an address lies in its text, before the cleaning. A missing part is left empty: it reads
// "*" in the record, as an empty one does.
template <class View> struct AddressParts { View Nickname, UserID, Hostname, Server, Extra; };

// Cuts from the right: first the server part at "$", then the host at "@", then the user id at
// "!", and what remains is the nickname. For "bob!u@h$s:x" this gives s and x, then h, then u,
// then bob. The parts are views into the text, which must outlive them.
template <class S> AddressParts<typename Chars<S>::View> splitAddress(typename Chars<S>::View text) {
    using T = Chars<S>;
    using View = typename T::View;
    AddressParts<View> a;
    View rest = text;
    const qsizetype d = text.indexOf(T::c('$'));
    const bool hasDollar = d >= 0;
    const bool hasAt = text.indexOf(T::c('@')) >= 0;

    if (hasDollar) {
        const View server = text.sliced(d + 1);
        rest = text.first(d);
        const qsizetype colon = server.indexOf(T::c(':'));
        if (colon >= 0) {
            a.Extra = server.sliced(colon + 1);
            a.Server = server.first(colon);
        } else {
            a.Server = server;
        }
    }

    const qsizetype at = rest.indexOf(T::c('@'));
    // With a "$" but no "@", what stands before the "$" is a host, not a nickname: "h$s" gives
    // host h and server s.
    if (at < 0 && hasDollar) {
        a.Hostname = rest;
        rest = rest.first(0);
    } else if (at >= 0) {
        a.Hostname = rest.sliced(at + 1);
        rest = rest.first(at);
    }

    const qsizetype bang = rest.indexOf(T::c('!'));
    // With an "@" but no "!", the text before the "@" is a user id: "u@h" leaves the nickname
    // empty. A bare "bob" has neither sign and stays a nickname.
    if (bang < 0 && hasAt) {
        a.UserID = rest;
        rest = rest.first(0);
    } else if (bang >= 0) {
        a.UserID = rest.sliced(bang + 1);
        rest = rest.first(bang);
    }

    a.Nickname = rest;
    return a;
}

// A part as the record holds it: without "@", "!", "$" and ":", and "*" when nothing is left.
template <class S> S finishPart(typename Chars<S>::View part) {
    if (part.isEmpty()) return Chars<S>::star();
    // A part can still hold a separator, since the split uses the first one: in "a!b!c@h" the user
    // id is "b!c" and becomes "bc". A part made of separators alone ends as "*".
    const S cleaned = RemoveMaskChars(Chars<S>::str(part));
    return cleaned.isEmpty() ? Chars<S>::star() : cleaned;
}

template <class S> BasicAddressMask<S> parseAddress(typename Chars<S>::View text) {
    const auto parts = splitAddress<S>(text);
    BasicAddressMask<S> a;
    a.Nickname = finishPart<S>(parts.Nickname);
    a.UserID = finishPart<S>(parts.UserID);
    a.Hostname = finishPart<S>(parts.Hostname);
    a.Server = finishPart<S>(parts.Server);
    a.Extra = finishPart<S>(parts.Extra);
    return a;
}

// Upper case by character code: ASCII and Latin-1 for bytes, Unicode for text.
constexpr std::array<uchar, 256> makeUpper() {
    std::array<uchar, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int c = i;
        // 0xE9 becomes 0xC9, as ASCII "a" becomes "A". 0xF7 is the division sign and 0xFF has its
        // capital outside Latin-1, so both stay as they are.
        if ((i >= 'a' && i <= 'z') || (i >= 0xE0 && i <= 0xFE && i != 0xF7)) c = i - 0x20;
        t[i] = static_cast<uchar>(c);
    }
    return t;
}
constexpr std::array<uchar, 256> kUpper = makeUpper();

std::vector<char32_t> upperCodes(QByteArrayView v) {
    std::vector<char32_t> out(static_cast<size_t>(v.size()));
    for (qsizetype i = 0; i < v.size(); ++i)
        out[static_cast<size_t>(i)] = kUpper[static_cast<uchar>(v[i])];
    return out;
}
std::vector<char32_t> upperCodes(QStringView v) {
    // Upper-casing can lengthen the text, as "ß" becomes "SS", so the size is taken from the
    // result and not from the input.
    const QString up = v.toString().toUpper();
    std::vector<char32_t> out(static_cast<size_t>(up.size()));
    for (qsizetype i = 0; i < up.size(); ++i)
        out[static_cast<size_t>(i)] = up[i].unicode();
    return out;
}

bool equalNoCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (kUpper[static_cast<uchar>(a[i])] != kUpper[static_cast<uchar>(b[i])]) return false;
    return true;
}
bool equalNoCase(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One element of a compiled mask pattern; every element but Star matches exactly one character.
struct PatternItem {
    enum Kind { Literal, Star, AnyChar, Digit, List } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    static PatternItem of(Kind k, char32_t c = 0) {
        PatternItem p;
        p.kind = k;
        p.ch = c;
        return p;
    }

    // A Star returns false here because matchPattern handles it before asking; it has no fixed
    // length of one character.
    bool matches(char32_t c) const {
        switch (kind) {
        case Literal:
            return c == ch;
        case AnyChar:
            return true;
        case Digit:
            return c >= '0' && c <= '9';
        case List: {
            bool in = false;
            for (const auto& r : ranges)
                if (c >= r.first && c <= r.second) in = true;
            return in != negated;
        }
        case Star:
            break;
        }
        return false;
    }
};

// Compiles the upper-cased mask; false for an invalid pattern.
bool compile(const std::vector<char32_t>& m, std::vector<PatternItem>& out) {
    for (size_t i = 0; i < m.size(); ++i) {
        const char32_t c = m[i];
        if (c == '*') {
            // A run of stars means the same as one, so "**" becomes a single item.
            if (out.empty() || out.back().kind != PatternItem::Star) out.push_back(PatternItem::of(PatternItem::Star));
        } else if (c == '?') {
            out.push_back(PatternItem::of(PatternItem::AnyChar));
        } else if (c == '#') {
            out.push_back(PatternItem::of(PatternItem::Digit));
        } else if (c == '[') {
            size_t j = i + 1;
            PatternItem item = PatternItem::of(PatternItem::List);
            if (j < m.size() && m[j] == '!') {
                item.negated = true;
                ++j;
            }
            const size_t start = j;
            while (j < m.size() && m[j] != ']')
                ++j;
            if (j >= m.size()) return false; // "[" without its "]"
            if (start == j) {
                i = j;
                if (item.negated) // "[!]": any one character
                    out.push_back(PatternItem::of(PatternItem::AnyChar));
                continue; // "[]" matches no character at all
            }
            for (size_t k = start; k < j; ++k) {
                // A "-" makes a range only with a character on both sides inside the list: "[A-C]"
                // is one range, while "[A-]" lists "A" and "-".
                if (k + 2 < j && m[k + 1] == '-') {
                    if (m[k] > m[k + 2]) return false; // a range written highest first
                    item.ranges.emplace_back(m[k], m[k + 2]);
                    k += 2;
                } else {
                    item.ranges.emplace_back(m[k], m[k]);
                }
            }
            out.push_back(std::move(item));
            // Leaves i on the "]", which the loop's own step then passes.
            i = j;
        } else {
            out.push_back(PatternItem::of(PatternItem::Literal, c));
        }
    }
    return true;
}

// Greedy match with one back-tracking point per star; each other item takes one character.
bool matchPattern(const std::vector<char32_t>& t, const std::vector<PatternItem>& p) {
    // starP is the last star met and starT the text position where its run ends. On a mismatch the
    // star takes one more character and matching resumes just after it. With text "ABAC" and mask
    // "*AC", "A" matches, "B" fails against "C", the star grows to "AB", and "AC" then fits. Going
    // back to the last star is enough, as an earlier star could gain nothing by growing.
    size_t ti = 0, pi = 0;
    size_t starP = SIZE_MAX, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == PatternItem::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && p[pi].matches(t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so the items left may only be stars, which match an empty run.
    while (pi < p.size() && p[pi].kind == PatternItem::Star)
        ++pi;
    return pi == p.size();
}

template <class View> bool maskMatch(View text, View mask) {
    // Plain equality comes first, so a mask such as "a[b" still matches the same name although it
    // is not a valid pattern.
    if (equalNoCase(text, mask)) return true;
    std::vector<PatternItem> pattern;
    if (!compile(upperCodes(mask), pattern)) return false;
    return matchPattern(upperCodes(text), pattern);
}

// "a[1]*" becomes "a[[]1][*]"; with keepWildcards the final "*" stays a wildcard and only "[" and
// "#" are enclosed.
template <class S, class View> S escapeMask(View text, bool keepWildcards = false) {
    S out;
    out.reserve(text.size() + 4);
    for (auto c : text) {
        if (c == Chars<S>::c('[') || c == Chars<S>::c('#') ||
            (!keepWildcards && (c == Chars<S>::c('?') || c == Chars<S>::c('*')))) {
            out += Chars<S>::c('[');
            out += c;
            out += Chars<S>::c(']');
        } else {
            out += c;
        }
    }
    return out;
}

template <class S, class View> S unescapeMask(View mask) {
    S out;
    out.reserve(mask.size());
    for (qsizetype i = 0; i < mask.size(); ++i) {
        // Only a list holding exactly one of the four escaped characters is undone: "[#]" gives
        // "#", while "[A]" is copied unchanged. Skipping two here plus the loop's step passes all
        // three characters.
        if (mask[i] == Chars<S>::c('[') && i + 2 < mask.size() && mask[i + 2] == Chars<S>::c(']')) {
            const auto c = mask[i + 1];
            if (c == Chars<S>::c('[') || c == Chars<S>::c('?') || c == Chars<S>::c('#') || c == Chars<S>::c('*')) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += mask[i];
    }
    return out;
}

} // namespace

AddressMask ParseAddress(QByteArrayView text) {
    return parseAddress<QByteArray>(text);
}
AddressMaskText ParseAddress(QStringView text) {
    return parseAddress<QString>(text);
}

QByteArray AddressNickname(QByteArrayView text) {
    return finishPart<QByteArray>(splitAddress<QByteArray>(text).Nickname);
}

namespace {

// Pieces joined on the stack: the cache's key "ID" + nickname and its value nickname!userid@host are looked up
// and compared before any copy is made.
class Joined {
public:
    Joined(std::initializer_list<QByteArrayView> pieces) {
        qsizetype size = 0;
        for (QByteArrayView p : pieces)
            size += p.size();
        text_.resize(size);
        char* d = text_.data();
        for (QByteArrayView p : pieces) {
            // An empty view may hold a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (!p.isEmpty()) std::memcpy(d, p.data(), size_t(p.size()));
            d += p.size();
        }
    }
    QByteArrayView view() const { return QByteArrayView(text_.constData(), text_.size()); }

private:
    QVarLengthArray<char, 128> text_;
};

// A part of a parsed address as ParseAddress cleans it, read in place when there is nothing to clean.
class CleanedPart {
public:
    explicit CleanedPart(QByteArrayView part) {
        if (part.isEmpty()) {
            view_ = QByteArrayView("*");
            return;
        }
        if (!HasMaskChars(part)) {
            view_ = part;
            return;
        }
        cleaned_ = RemoveMaskChars(part.toByteArray());
        view_ = cleaned_.isEmpty() ? QByteArrayView("*") : QByteArrayView(cleaned_);
    }
    QByteArrayView view() const { return view_; }

private:
    QByteArray cleaned_;
    QByteArrayView view_;
};

// Stores nickname!userid@host under "ID" + nickname as the newest entry. The value is given as the pieces and,
// when the caller has it whole already, as that text, which the entry then shares.
void cacheAddress(QByteArrayView nickname, QByteArrayView userId, QByteArrayView host, const QByteArray* whole) {
    KeyedList<QByteArray>& cache = State().AddressCache;
    const Joined key{QByteArrayView("ID"), nickname};
    const Joined value{nickname, QByteArrayView("!"), userId, QByteArrayView("@"), host};
    // The caller's text is shared only when it is exactly the value to store: "bob!u@h" is, but
    // "bob!u@h$s" has a server part that the cache leaves out, so a new string is made.
    const auto valueText = [&] { return whole && value.view() == *whole ? *whole : value.view().toByteArray(); };

    const qsizetype i = cache.IndexOf(key.view());
    if (i < 0) {
        cache.Add(key.view().toByteArray(), valueText());
    } else {
        // A sender seen before moves to the newest end; what is unchanged is kept rather than copied again.
        const auto& e = cache.At(i);
        // The new key and value are held as strings of their own before Renew moves the entry that
        // e refers to.
        const QByteArray newKey = e.Key == key.view() ? e.Key : key.view().toByteArray();
        const QByteArray newValue = e.Value == value.view() ? e.Value : valueText();
        cache.Renew(i, newKey, newValue);
    }
    // The newest entries are at the end, so index 0 is the sender not heard from for the longest
    // time.
    while (cache.Count() > kCacheSize)
        cache.RemoveAt(0);
}

} // namespace

void CacheAddress(const AddressMask& address) {
    cacheAddress(address.Nickname, address.UserID, address.Hostname, nullptr);
}

// The parts are stored as given, without the cleaning ParseAddress does. The two "*" only fill the
// record, as server and extra are not cached.
void CacheAddress(const QByteArray& nickname, const QByteArray& userId, const QByteArray& host) {
    CacheAddress(AddressMask{nickname, userId, host, QByteArrayLiteral("*"), QByteArrayLiteral("*")});
}

// An address without all its parts is cached with "*" in the gaps, so "bob" is stored as
// "bob!*@*". The result is a copy, as the views end with this call.
QByteArray ParseAndCacheAddress(const QByteArray& text) {
    const auto parts = splitAddress<QByteArray>(text);
    const CleanedPart nickname(parts.Nickname), userId(parts.UserID), host(parts.Hostname);
    cacheAddress(nickname.view(), userId.view(), host.view(), &text);
    return nickname.view().toByteArray();
}

QByteArray LookupAddress(QByteArrayView nickname) {
    const QByteArray* v = State().AddressCache.Find(Joined{QByteArrayView("ID"), nickname}.view());
    return v ? *v : nickname.toByteArray() + "!*@*";
}

bool MaskMatch(QByteArrayView text, QByteArrayView mask) {
    return maskMatch(text, mask);
}
bool MaskMatch(QStringView text, QStringView mask) {
    return maskMatch(text, mask);
}

bool MatchesIgnoreList(QByteArrayView nickname) {
    const QByteArrayList& masks = State().IgnoreMaskList;
    if (masks.isEmpty()) return false;
    const AddressMask a = ParseAddress(LookupAddress(nickname));
    // Server and extra are left out because masks have the form nickname!userid@host. For a sender
    // not in the cache the probe is "bob!*@*", where the stars are plain text: the mask "bob!*@*"
    // matches it, but "*!*@h" does not.
    const QByteArray probe = a.Nickname + '!' + a.UserID + '@' + a.Hostname;
    for (const QByteArray& mask : masks)
        if (MaskMatch(probe, mask)) return true;
    return false;
}

QByteArray EscapeMaskText(QByteArrayView text) {
    return escapeMask<QByteArray>(text);
}
QString EscapeMaskText(QStringView text) {
    return escapeMask<QString>(text);
}
// Keeps "*" and "?" working while "#" and "[" lose their special meaning: "#a*" becomes "[#]a*",
// which matches names that begin with "#a" and not with a digit.
QString PatternFromMask(QStringView mask) {
    return escapeMask<QString>(mask, true);
}
QByteArray UnescapeMaskText(QByteArrayView mask) {
    return unescapeMask<QByteArray>(mask);
}
QString UnescapeMaskText(QStringView mask) {
    return unescapeMask<QString>(mask);
}

// The name is escaped before the wildcard part is added, so only the added stars act as wildcards:
// "a[b" gives "a[[]b!*@*".
QByteArray NicknameMask(QByteArrayView nickname) {
    return EscapeMaskText(nickname) + "!*@*";
}
QByteArray HostMask(QByteArrayView host) {
    return "*!*@" + EscapeMaskText(host);
}

} // namespace zz
