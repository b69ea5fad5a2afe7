/*
 * Turns received bytes into text and typed text into bytes. The plain converters handle one
 * character set each; the name functions add the backslash and hex escapes on top of them, and the
 * two line functions split at blanks and choose a name or text converter for each word. Nothing is
 * remembered between calls, so the order of calls does not matter. Text that cannot be converted
 * becomes a substitute or an empty result, and no function reports an error.
 */
#include "zuriziziz/core/codecs.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace zz {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined keep their value,
// as the system's own conversion does.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reverse lookup by position in the table: U+2122 sits at index 25, so its byte is 0x80 + 25 =
// 0x99. The -1 for a miss is what AnsiCode passes on.
int highCode(char16_t u) {
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    return -1;
}

// The emptiness test comes first because front() may not be called on an empty view; line
// splitting does produce empty words.
bool startsWith(QByteArrayView v, char c) {
    return !v.isEmpty() && v.front() == c;
}
bool startsWith(QStringView v, char16_t c) {
    return !v.isEmpty() && v.front() == QChar(c);
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// Call it only after isHex has accepted the character: whatever is neither a digit nor a to f is
// taken as A to F without a check.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    return c.unicode() - u'A' + 10;
}

// "*!*@*": some "!" with an "@" after it.
bool looksLikeMask(QByteArrayView w) {
    // The second search begins behind the "!", so "a@b!c" is no mask while "a!b@c" is.
    const auto bang = w.indexOf('!');
    return bang >= 0 && w.indexOf('@', bang + 1) >= 0;
}
bool looksLikeMask(QStringView w) {
    const auto bang = w.indexOf(u'!');
    return bang >= 0 && w.indexOf(u'@', bang + 1) >= 0;
}

QString latin1(QByteArrayView v) {
    return QString::fromLatin1(v.data(), v.size());
}

} // namespace

// --- Windows-1252 ---

QChar AnsiChar(uchar byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? QChar(kHigh[byte - 0x80]) : QChar(byte);
}

// Outside 0x80..0x9F character and byte have the same number. Inside it the table decides: U+20AC
// gives 0x80, U+0081 gives 0x81 because the table keeps it, and U+0080 gives -1 because its place
// is taken.
int AnsiCode(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    return highCode(u);
}

QString AnsiToText(QByteArrayView bytes) {
    // The buffer may start uninitialized because the loop writes every position, exactly one
    // character per byte.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = AnsiChar(static_cast<uchar>(bytes[i]));
    return out;
}

QByteArray TextToAnsi(QStringView text) {
    // No UTF-16 unit gives more than one byte, so the text's length is enough room; n counts the
    // bytes really written and the final truncate drops the rest.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            d[n++] = static_cast<char>(c.unicode());
            continue;
        }
        // Only the index moves on; c still holds the high surrogate, which has no byte in the code
        // page, so the pair ends as a single "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i; // one character, one "?"
        const int code = AnsiCode(c);
        d[n++] = code < 0 ? '?' : static_cast<char>(code);
    }
    out.truncate(n);
    return out;
}

// --- the system's code page ---

QString SystemToText(QByteArrayView bytes) {
    // Bytes below 0x80 mean the same in UTF-8 and Windows-1252, so a line made only of them needs
    // no decoder and no validity check.
    qsizetype i = 0;
    while (i < bytes.size() && static_cast<uchar>(bytes[i]) < 0x80)
        ++i;
    if (i == bytes.size()) return latin1(bytes);
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. The bytes "caf" and 0xE9 depend on it: 0xE9 opens a longer UTF-8 sequence that
    // never comes, so the text is read as Windows-1252, "café".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result must be a QString, not auto: decoding runs when the call's result is converted,
    // and hasError has nothing to tell before that.
    QString text = utf8(bytes);
    // One invalid sequence sends the whole input to Windows-1252; the two encodings are not mixed
    // within one result.
    return utf8.hasError() ? AnsiToText(bytes) : text;
}

QByteArray TextToSystem(QStringView text) {
    return text.toUtf8();
}

// --- byte strings ---

QString WidenBytes(QByteArrayView bytes) {
    return latin1(bytes);
}

// Undoes WidenBytes exactly. Characters above U+00FF lose their high byte, so U+20AC becomes 0xAC
// and not "?".
QByteArray NarrowChars(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = static_cast<char>(text[i].unicode() & 0xFF);
    return out;
}

QString MultiByteToText(QByteArrayView bytes, int codePage, int) {
    // Cutting the view here gives all code pages the same end-of-text rule; the converters called
    // below do not stop at a zero byte themselves.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) bytes = bytes.first(nul);
    switch (codePage) {
    case CpAnsi:
        return SystemToText(bytes);
    case CpWindows1252:
        return AnsiToText(bytes);
    case CpLatin1:
        return latin1(bytes);
    case CpAscii: {
        QString s = latin1(bytes);
        for (QChar& c : s)
            if (c.unicode() > 0x7F) c = QChar(u'?');
        return s;
    }
    case CpUtf8:
        // Invalid sequences become U+FFFD here; the Windows-1252 fallback belongs to SystemToText
        // alone.
        return QString::fromUtf8(bytes);
    default:
        return QString();
    }
}

QByteArray TextToMultiByte(QStringView text, int codePage, int) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) text = text.first(nul);
    switch (codePage) {
    case CpAnsi:
        return TextToSystem(text);
    case CpWindows1252:
        return TextToAnsi(text);
    case CpLatin1: {
        QByteArray out;
        out.reserve(text.size());
        // Each UTF-16 unit is judged alone, so a surrogate pair gives two "?" here, where
        // TextToAnsi gives one.
        for (QChar c : text)
            out.append(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
        return out;
    }
    case CpAscii: {
        QByteArray out;
        out.reserve(text.size());
        for (QChar c : text)
            out.append(c.unicode() <= 0x7F ? static_cast<char>(c.unicode()) : '?');
        return out;
    }
    case CpUtf8:
        return text.toUtf8();
    default:
        return QByteArray();
    }
}

// Going through TextToMultiByte is what cuts the text at its first NUL; TextToSystem keeps a NUL
// and all that follows it.
QByteArray EncodeUtf8(QStringView text) {
    return TextToMultiByte(text, CpUtf8);
}

QString DecodeUtf8(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);
}

// The target is only looked at, not encoded. An empty target counts as one without "%".
QByteArray EncodeForTarget(QStringView text, QByteArrayView target) {
    return startsWith(target, '%') ? EncodeUtf8(text) : TextToSystem(text);
}
QByteArray EncodeForTarget(QStringView text, QStringView target) {
    return startsWith(target, u'%') ? EncodeUtf8(text) : TextToSystem(text);
}
QString DecodeForTarget(QByteArrayView bytes, QByteArrayView target) {
    return startsWith(target, '%') ? DecodeUtf8(bytes) : SystemToText(bytes);
}
QString DecodeForTarget(QByteArrayView bytes, QStringView target) {
    return startsWith(target, u'%') ? DecodeUtf8(bytes) : SystemToText(bytes);
}

// --- names ---

QByteArray EncodeIrcxName(QStringView text) {
    // Escaping comes before the UTF-8 step and touches ASCII characters only. The blank and the
    // comma separate words and list items in a line, so "my room,1" must leave as "my\broom\c1".
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u' ':
            escaped += QLatin1String("\\b");
            break;
        case u',':
            escaped += QLatin1String("\\c");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += c;
        }
    }
    return EncodeUtf8(escaped);
}

QString DecodeUtf8Name(QByteArrayView name) {
    const QString text = DecodeUtf8(name);
    if (!text.contains(u'\\')) return text;
    // One pass from the left, so an escaped backslash is never read as the start of another escape.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has no partner and is kept as it is.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        // Both characters of an escape are consumed together. Two backslashes followed by "b"
        // therefore give one backslash and the letter "b", not a backslash and a blank.
        const QChar n = text[i + 1];
        switch (n.unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'b':
            out += u' ';
            break;
        case u'c':
            out += u',';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
        case u'n':
            break; // line breaks never reach a displayed name
        default:
            // Unknown escapes stay whole, backslash included, so that a hex escape such as "\5c"
            // is still there for undoHex to turn later.
            out += c;
            out += n;
        }
        ++i;
    }
    return out;
}

// The prefix is removed along with the escapes: "%#room" is returned as "room". A "'" name that
// holds a blank or a tab is put in double quotes to remain one visible unit, so "'my\bnick" gives
// "my nick" with the quotes around it.
QString DecodePrefixedName(QByteArrayView name) {
    if (startsWith(name, '\'')) {
        QString s = DecodeUtf8Name(name.sliced(1));
        if (s.contains(u' ') || s.contains(u'\t')) s = u'"' + s + u'"';
        return s;
    }
    if (name.size() >= 2 && name[0] == '%' && (name[1] == '#' || name[1] == '&')) return DecodeUtf8Name(name.sliced(2));
    return SystemToText(name);
}

namespace {

// Most names hold no backslash: then the decoded text is the result as it stands.
QString undoHex(QString text) {
    return text.contains(u'\\') ? ConvertHexEscapes(text, false) : text;
}

QString decodeIdentity(QByteArrayView name) {
    // The first "/" of a user/domain identity is shown as "@".
    const qsizetype slash = name.indexOf('/');
    if (slash < 0) return undoHex(DecodePrefixedName(name));
    // The view does not own its bytes and cannot be written to, so the change is made in a copy.
    QByteArray copy = name.toByteArray();
    // Swapping before decoding keeps an escaped slash apart from the separator: "a\2fb/c" becomes
    // "a\2fb@c" and then "a/b@c". Working on bytes is possible because "/" is never part of a
    // longer UTF-8 sequence.
    copy[slash] = '@';
    return undoHex(DecodePrefixedName(copy));
}

} // namespace

QString DecodeIrcxName(QByteArrayView name) {
    // name[0] below must not be read from an empty view.
    if (name.isEmpty()) return QString();
    switch (name[0]) {
    case '%':
    case '#':
    case '&':
    case '+':
        // Channel names keep their "/" and their hex escapes; only the other names pass through
        // decodeIdentity.
        return DecodePrefixedName(name);
    default:
        return decodeIdentity(name);
    }
}

// Writing maps single characters, "a b" to "a\20b". With keepSlashes a backslash already in the
// text stays bare, so a later undo can take it and two hex digits after it for an escape.
QString ConvertHexEscapes(QStringView text, bool escape, bool keepSlashes) {
    if (escape) {
        QString out;
        out.reserve(text.size());
        for (QChar c : text) {
            switch (c.unicode()) {
            case u'\\':
                out += keepSlashes ? QString(c) : QStringLiteral("\\5c");
                break;
            case u' ':
                out += QLatin1String("\\20");
                break;
            case u'"':
                out += QLatin1String("\\22");
                break;
            case u'&':
                out += QLatin1String("\\26");
                break;
            case u'\'':
                out += QLatin1String("\\27");
                break;
            case u'/':
                out += keepSlashes ? QString(c) : QStringLiteral("\\2f");
                break;
            case u':':
                out += QLatin1String("\\3a");
                break;
            case u'<':
                out += QLatin1String("\\3c");
                break;
            case u'>':
                out += QLatin1String("\\3e");
                break;
            case u'@':
                out += QLatin1String("\\40");
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    // Undo: every backslash goes; a piece after one that starts with two hex digits has them
    // turned into the character of that code. Pieces that do not start with a hex pair keep their
    // characters, and no escape may bring in a control character (a line break in a shown name).
    const qsizetype first = text.indexOf(u'\\');
    if (first < 0) return text.toString();
    QString out;
    out.reserve(text.size());
    out += text.first(first);
    qsizetype pos = first + 1;
    while (true) {
        const qsizetype next = text.indexOf(u'\\', pos);
        // After a backslash at the end pos equals the size, which sliced allows; the last piece is
        // then empty and the loop ends normally.
        const QStringView piece = text.sliced(pos, (next < 0 ? text.size() : next) - pos);
        if (piece.size() >= 2 && isHex(piece[0]) && isHex(piece[1])) {
            const int code = hexValue(piece[0]) * 16 + hexValue(piece[1]);
            // A refused code loses only its backslash: "a\0ab" becomes "a0ab", not a line feed
            // followed by "b".
            if (code >= 0x20 && code != 0x7F) {
                // The code is a Windows-1252 byte, so "\80" gives U+20AC. The character goes
                // straight to the output and is not scanned again, so a backslash made from "\5c"
                // starts no new escape.
                out += AnsiChar(static_cast<uchar>(code));
                out += piece.sliced(2);
            } else {
                out += piece;
            }
        } else {
            out += piece;
        }
        if (next < 0) break;
        pos = next + 1;
    }
    return out;
}

QString BytesToHex(QStringView text) {
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 4);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The low byte goes first whatever the machine's own byte order: "A" gives "4100" and
        // U+20AC gives "AC20".
        for (int b : {u & 0xFF, u >> 8}) {
            out += QLatin1Char(digits[b >> 4]);
            out += QLatin1Char(digits[b & 0xF]);
        }
    }
    return out;
}

// Texts of other lengths, the empty one included, come back unchanged.
QString PadHex2(QStringView text) {
    return text.size() == 1 ? u'0' + text.toString() : text.toString();
}

QString HexToBytes(QStringView hex) {
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // The index moves by two even over a bad pair, so later pairs stay aligned; a single digit
    // left at the end is ignored.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        if (isHex(hex[i]) && isHex(hex[i + 1]))
            bytes.append(static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1])));
    // The bytes are UTF-16 storage, low byte first; an odd last byte stands alone.
    QString out;
    out.reserve((bytes.size() + 1) / 2);
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const char16_t lo = static_cast<uchar>(bytes[i]);
        // With an odd number of bytes the last character gets a zero high byte, so "41" alone
        // gives "A", as "4100" does.
        const char16_t hi = i + 1 < bytes.size() ? static_cast<uchar>(bytes[i + 1]) : 0;
        out += QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
}

// --- lines ---

QByteArray EncodeCommandLine(QStringView line) {
    QByteArray out;
    out.reserve(line.size() + 16);
    // Once set it stays set to the end of the line, so words of the message that look like names
    // or masks are not escaped.
    bool textMode = false;
    qsizetype pos = 0;
    bool firstWord = true;
    while (true) {
        const qsizetype blank = line.indexOf(u' ', pos);
        // Splitting at each single blank makes an empty word of every extra one; since a blank is
        // written before each word but the first, runs of blanks survive unchanged.
        const QStringView word = line.sliced(pos, (blank < 0 ? line.size() : blank) - pos);
        if (!firstWord) out += ' ';
        firstWord = false;
        if (!textMode && startsWith(word, u':')) textMode = true;
        if (textMode) {
            // Whole, a NUL included: the sender refuses such a line instead of losing what follows it.
            out += TextToSystem(word);
        } else if (word.startsWith(u"%#") || word.startsWith(u"%+") || word.startsWith(u"%&") ||
                   startsWith(word, u'\'') || looksLikeMask(word)) {
            // In "PRIVMSG %#a,b :x,y" the channel word leaves as "%#a\cb", while ":x,y" keeps its
            // comma because text mode began with the colon.
            out += EncodeIrcxName(word);
        } else {
            out += TextToSystem(word);
        }
        if (blank < 0) break;
        pos = blank + 1;
    }
    return out;
}

QString DecodeReplyLine(QByteArrayView line, bool colonFlag) {
    QString out;
    out.reserve(line.size());
    // colonFlag decides which of the flags can be set: textMode only without it, colonSeen only
    // with it. utf8 is set by a "%" channel word and, like the others, holds for the rest of the
    // line.
    bool textMode = false;
    bool utf8 = false;
    bool colonSeen = false;
    qsizetype pos = 0;
    bool firstWord = true;
    while (true) {
        const qsizetype blank = line.indexOf(' ', pos);
        QByteArrayView word = line.sliced(pos, (blank < 0 ? line.size() : blank) - pos);
        if (!firstWord) out += u' ';
        firstWord = false;
        if (startsWith(word, ':')) {
            if (colonFlag) {
                // One colon is taken from every word that has one, not just from the first.
                word = word.sliced(1);
                colonSeen = true;
            } else if (!textMode) {
                textMode = true;
            }
        }
        if (textMode) {
            // Decoding word by word is possible because a blank is never part of a longer UTF-8
            // sequence. The Windows-1252 fallback is then chosen for each word, so one odd word
            // does not change its neighbours.
            out += utf8 ? DecodeUtf8(word) : SystemToText(word);
        } else if (colonSeen && word.contains('/')) {
            // This must come before the name branches: DecodeIrcxName would turn the "/" into "@".
            out += latin1(word);
        } else if (word.size() >= 2 && ((word[1] == '%' && (word[0] == '.' || word[0] == '@' || word[0] == '+')) ||
                                        (word[0] == '%' && (word[1] == '#' || word[1] == '&' || word[1] == '+')))) {
            // DecodeUtf8Name undoes the escapes but leaves the prefix, so "%#my\broom" is shown as
            // "%#my room"; DecodePrefixedName would drop the "%#".
            out += DecodeUtf8Name(word);
            utf8 = true;
        } else if (startsWith(word, '\'') || looksLikeMask(word)) {
            out += DecodeUtf8Name(word);
        } else {
            out += DecodeIrcxName(word);
        }
        if (blank < 0) break;
        pos = blank + 1;
    }
    return out;
}

} // namespace zz
