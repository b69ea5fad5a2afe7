/*
 * Supplies the small helpers of the core: token cutting, mode strings, line-break and space
 * encodings, the clock, file writing, links and size texts. Most text helpers are templates in the
 * unnamed namespace, run once for QString and once for QByteArray, and the public overloads only
 * forward to them, so both forms follow one rule. Text bound for disk is turned into bytes by
 * TextToAnsi first and then takes the byte path. The functions keep no state between calls except
 * the replaceable clock behind UnixTimeNow. Failures come back as false or an empty string, or are
 * passed over silently, as in AppendLogLine.
 */
#include "zuriziziz/core/module1.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/programstate.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstring>

namespace zz {

namespace {

// The few differences between the text and byte forms of the transforms.
template <class S> struct Str;
// Literals pass through Latin-1, so one ASCII constant in a template means the same character in
// both forms.
template <> struct Str<QString> {
    static QString lit(const char* s) { return QString::fromLatin1(s); }
    static QChar chr(char c) { return QLatin1Char(c); }
};
template <> struct Str<QByteArray> {
    static QByteArray lit(const char* s) { return QByteArray(s); }
    static char chr(char c) { return c; }
};

// Bounds of token `index` (from 1), scanning from the start as the rule says; false when the
// token does not exist. The byte form searches with memchr.
template <class C> const C* findSep(const C* p, const C* end, C sep) {
    // A missing separator gives end, never null; tokenBounds relies on that to recognise the last
    // piece.
    while (p != end && *p != sep)
        ++p;
    return p;
}
template <> const char* findSep<char>(const char* p, const char* end, char sep) {
    const void* hit = std::memchr(p, sep, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
}

// Walks the pieces between separators and numbers them from 1; empty pieces get a number only with
// countEmpty. In "a  b" (two spaces) token 2 is "b" at 3..4, but with countEmpty it is the empty
// piece at 2..2 and "b" is token 3. The index must be at least 1, as the count starts at 0;
// nextToken sees to that. b and e are set only when the result is true.
template <class C>
bool tokenBounds(const C* s, qsizetype n, int index, bool withRest, bool countEmpty, C sep, qsizetype& b,
                 qsizetype& e) {
    const C* end = s + n;
    const C* pos = s;
    int count = 0;
    while (true) {
        const C* stop = findSep(pos, end, sep);
        if (countEmpty || stop != pos) ++count;
        if (count == index) {
            b = pos - s;
            // With the rest, the token runs to the end of the text, separators included: token 2
            // of "a b c" is then "b c".
            e = withRest ? n : stop - s;
            return true;
        }
        // Must come before the step past the separator: with no separator left, stop + 1 would lie
        // beyond the end.
        if (stop == end) return false;
        pos = stop + 1;
    }
}

template <class S, class C> S nextToken(const S& text, int index, bool withRest, bool countEmpty, C sep) {
    if (index < 1) {
        // Every piece lies above the count from the first one on, so each comes with its separator.
        S out;
        out += sep;
        out += text;
        return out;
    }
    qsizetype b = 0, e = 0;
    // A token that does not exist and a counted empty one both come back empty, so a caller cannot
    // tell them apart by isEmpty.
    if (!tokenBounds(text.constData(), text.size(), index, withRest, countEmpty, sep, b, e)) return S();
    return text.mid(b, e - b);
}

// Handed out by reference so that the setter can replace it; an empty function means the system
// clock.
std::function<int64_t()>& clockOverride() {
    static std::function<int64_t()> f;
    return f;
}

int64_t nowMs() {
    const auto& f = clockOverride();
    return f ? f() : QDateTime::currentMSecsSinceEpoch();
}

bool isSep(QChar c) {
    return c == u'/' || c == u'\\';
}

template <class S> S stripLeadingColon(const S& t) {
    return t.startsWith(Str<S>::chr(':')) ? t.mid(1) : t;
}

// Takes out the first colon wherever it stands, not just at the start: "ab:c:d" becomes "abc:d".
template <class S> S removeFirstColon(const S& t) {
    const qsizetype i = t.indexOf(Str<S>::chr(':'));
    if (i < 0) return t;
    S out = t;
    out.remove(i, 1);
    return out;
}

// Each end is tested by itself, so a text with only one delimiter loses that one. A text that is a
// single \x01 is empty after the first test, and the second then finds nothing to cut.
template <class S> S stripCtcpDelimiters(const S& t) {
    S out = t;
    if (out.startsWith(Str<S>::chr('\x01'))) out.remove(0, 1);
    if (out.endsWith(Str<S>::chr('\x01'))) out.chop(1);
    return out;
}

// Takes off one mark at most: "@+bob" becomes "+bob".
template <class S> S stripMemberPrefix(const S& t) {
    if (t.startsWith(Str<S>::chr('@')) || t.startsWith(Str<S>::chr('.')) || t.startsWith(Str<S>::chr('+')))
        return t.mid(1);
    return t;
}

template <class S> S stripCnPrefix(const S& t) {
    if (t.size() >= 3 && t.left(3).toUpper() == Str<S>::lit("CN=")) return t.mid(3);
    return t;
}

constexpr std::array<bool, 256> kMaskChars = [] {
    std::array<bool, 256> t{};
    t['@'] = t['!'] = t['$'] = t[':'] = true;
    return t;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative index
// into the table.
bool isMaskChar(char c) {
    return kMaskChars[static_cast<uchar>(c)];
}
// The range test comes before the narrowing, which would drop the high byte: U+0140 would turn
// into 0x40 and pass for "@".
bool isMaskChar(QChar c) {
    return c.unicode() < 0x80 && isMaskChar(char(c.unicode()));
}

template <class S> S removeMaskChars(const S& t) {
    qsizetype kept = 0;
    for (auto c : t)
        if (!isMaskChar(c)) ++kept;
    // Most texts hold none of them: they come back as they are, without a copy.
    if (kept == t.size()) return t;
    // The buffer starts uninitialised and has exactly the counted size; the second loop must use
    // the same test as the first, or it would leave bytes unset or write past the end.
    S out(kept, Qt::Uninitialized);
    auto* d = out.data();
    for (auto c : t)
        if (!isMaskChar(c)) *d++ = c;
    return out;
}

// A single pass from left to right that does not look again at what it put in, so a replacement
// may contain the searched text, as "\r\n" contains "\n".
template <class S> S replaced(const S& t, const char* from, const char* to) {
    S out = t;
    out.replace(Str<S>::lit(from), Str<S>::lit(to));
    return out;
}

// Cut at each LF; every piece before an LF loses one trailing CR and is followed by the joiner.
template <class S> S joinLines(const S& t, const char* joiner) {
    const auto lf = Str<S>::chr('\n');
    if (t.indexOf(lf) < 0) return t;
    S out;
    out.reserve(t.size() + 16);
    qsizetype pos = 0;
    while (true) {
        const qsizetype i = t.indexOf(lf, pos);
        if (i < 0) {
            // The last piece has no LF after it and keeps a trailing CR: "a\r\nb\r" joined with "
            // - " gives "a - b\r". A text that ends in LF ends in the joiner, since its last piece
            // is empty.
            out += t.mid(pos);
            return out;
        }
        S piece = t.mid(pos, i - pos);
        if (piece.endsWith(Str<S>::chr('\r'))) piece.chop(1);
        out += piece;
        out += Str<S>::lit(joiner);
        pos = i + 1;
    }
}

// Decoding turns each "\@" into a space and ignores the quote argument. Encoding has two forms: "a
// b" becomes "a\@b", or with quote the whole text in double quotes, and then only if it holds a
// space. Decoding does not take such quotes off again.
template <class S> S encodeSpaces(const S& t, bool encode, bool quote) {
    if (!encode) return replaced(t, "\\@", " ");
    if (quote) {
        if (!t.contains(Str<S>::chr(' '))) return t;
        S out;
        out += Str<S>::chr('"');
        out += t;
        out += Str<S>::chr('"');
        return out;
    }
    return replaced(t, " ", "\\@");
}

// Rebuilds the whole mode string, with l and k moved to the end and their parameters following in
// that same order. Adding "l 20" to "+ntkl pw 10" reads the key "pw" and the limit "10", keeps
// "+nt", replaces the limit and gives "+ntlk 20 pw". Removing "k" from the same modes gives "+ntl
// 10".
template <class S> S applyModeChange(const S& modes, const S& change, bool adding) {
    const S letter = NextToken(change, 1);
    const S param = NextToken(change, 2);
    const S letters = NextToken(modes, 1);
    const auto k = Str<S>::chr('k');
    const auto l = Str<S>::chr('l');

    S key, limit;
    // The parameters stand in the order of their letters, so the positions of k and l decide which
    // of tokens 2 and 3 is the key and which the limit.
    const qsizetype ki = letters.indexOf(k), li = letters.indexOf(l);
    if (ki >= 0 && li >= 0) {
        (ki < li ? key : limit) = NextToken(modes, 2);
        (ki < li ? limit : key) = NextToken(modes, 3);
    } else if (li >= 0) {
        limit = NextToken(modes, 2);
    } else if (ki >= 0) {
        key = NextToken(modes, 2);
    }

    // Guards each use of letter[0]: an empty change has no first character. When removing, a
    // longer change matches no letter here.
    const bool single = letter.size() == 1;
    S out;
    for (auto c : letters) {
        if (c == k || c == l) continue;
        if (!adding && single && c == letter[0]) continue;
        out += c;
    }
    const S lStr(1, l), kStr(1, k);
    // A letter the channel already has is kept once.
    if (adding && letter != lStr && letter != kStr && !(single && out.contains(letter[0]))) out += letter;
    if (letter == lStr)
        limit = adding ? param : S();
    else if (letter == kStr)
        key = adding ? param : S();

    // l and k are written only when they have a value, so a removed one, or one added without a
    // parameter, disappears together with its letter.
    if (!limit.isEmpty()) out += l;
    if (!key.isEmpty()) out += k;
    if (!limit.isEmpty()) {
        out += Str<S>::chr(' ');
        out += limit;
    }
    if (!key.isEmpty()) {
        out += Str<S>::chr(' ');
        out += key;
    }
    return out;
}

} // namespace

// --- tokens and bits ---

QByteArray NextToken(const QByteArray& text, int index, bool withRest, bool countEmpty, int separator) {
    // Zero or a negative separator means a space.
    char sep = ' ';
    if (separator > 0 && separator <= 0xFF) {
        sep = static_cast<char>(separator);
    } else if (separator > 0xFF) {
        // A character given by its code: its Windows-1252 byte, or "?" as the system conversion gives.
        const int code = AnsiCode(QChar(static_cast<char16_t>(separator)));
        sep = code < 0 ? '?' : static_cast<char>(code);
    }
    return nextToken(text, index, withRest, countEmpty, sep);
}

QString NextToken(const QString& text, int index, bool withRest, bool countEmpty, int separator) {
    QChar sep(u' ');
    if (separator > 0 && separator <= 0xFF)
        sep = AnsiChar(static_cast<uchar>(separator));
    else if (separator > 0xFF)
        sep = QChar(static_cast<char16_t>(separator));
    return nextToken(text, index, withRest, countEmpty, sep);
}

// Bits are numbered from the left: 1 is 0x80 and 8 is 0x01. HasFlag(5, 6) shifts 00000101 right by
// 2 and is true. Numbers above 8 count as 8, those below 1 give false, and only the low byte of
// the status is read.
bool HasFlag(int status, int bit) {
    if (bit < 1) return false;
    bit = qMin(bit, 8);
    return ((status & 0xFF) >> (8 - bit)) & 1;
}

// Writes the low byte with its highest bit first: 5 gives "00000101", and 256 gives eight zeros.
QString ByteToBinary(int value) {
    QString out(8, u'0');
    for (int i = 0; i < 8; ++i)
        if ((value & 0xFF) & (0x80 >> i)) out[i] = u'1';
    return out;
}

// Counts from 1, so the result is 2 to the power n - 1: 1 gives 1, 8 gives 128. A fractional n is
// rounded first, with halves going to the even number in the default rounding mode, so 2.5 gives
// 2.
double PowerOfTwo(double n) {
    return std::ldexp(1.0, static_cast<int>(std::nearbyint(n)) - 1);
}

bool IsEven(int64_t n) {
    return n % 2 == 0;
}

// --- time ---

double UnixTimeNow(bool withFraction) {
    const int64_t ms = nowMs();
    // Rounds down for times before 1970 too, so the fraction added below is never negative: -1 ms
    // gives second -1 and the fraction 0.999, together -0.001.
    const int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    double result = static_cast<double>(secs);
    if (withFraction) result += static_cast<double>(ms - secs * 1000) / 1000.0;
    return result;
}

QDateTime UnixToLocalTime(double seconds) {
    // Times past the end of the year 9999 (or infinite) are clamped there.
    constexpr double kLatest = 253402300799.0;
    int64_t ms = 0;
    // Values up to one day, and NaN, which fails the comparison, stay at the start of 1970. The
    // upper bound is applied before the multiplication, so the result fits the 64-bit integer.
    if (seconds > 86400) ms = static_cast<int64_t>(std::llround(std::min(seconds, kLatest) * 1000.0));
    // Local time of that moment, so the offset is the one in force then (summer or winter time).
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// The given clock returns milliseconds since 1970 in UTC; an empty function brings the system
// clock back.
void SetUtcClockForTesting(std::function<int64_t()> clock) {
    clockOverride() = std::move(clock);
}

// --- colours ---

int ColorRed(int32_t rgb) {
    // Red is the lowest byte, then green, then blue: 0x00FF8010 has red 16, green 128 and blue
    // 255. The mask after each shift also removes the sign bits of a negative value.
    return rgb & 0xFF;
}
int ColorGreen(int32_t rgb) {
    return (rgb >> 8) & 0xFF;
}
int ColorBlue(int32_t rgb) {
    return (rgb >> 16) & 0xFF;
}

// --- folders and files ---

QString GetSpecialFolder(int folderId) {
    QStandardPaths::StandardLocation loc;
    switch (folderId) {
    case FolderDesktop:
        loc = QStandardPaths::DesktopLocation;
        break;
    case FolderDocuments:
        loc = QStandardPaths::DocumentsLocation;
        break;
    case FolderMusic:
        loc = QStandardPaths::MusicLocation;
        break;
    case FolderPictures:
        loc = QStandardPaths::PicturesLocation;
        break;
    default:
        return QString();
    }
    const QString path = QStandardPaths::writableLocation(loc);
    // An empty location must stay empty: with the separator added it would become "/", the root
    // folder.
    return path.isEmpty() ? QString() : AddTrailingBackslash(path);
}

// Adds a forward slash, the separator Qt uses on every platform. Only "/" counts as already there.
QString AddTrailingBackslash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

QString FileNameFromPath(const QString& path) {
    // Both separators count: names that peers send may use either.
    qsizetype end = path.size();
    // Just one trailing separator is passed over: "a/b/" gives "b", while "a//" and "/" give an
    // empty name.
    if (end > 0 && isSep(path[end - 1])) --end;
    qsizetype start = end;
    while (start > 0 && !isSep(path[start - 1]))
        --start;
    return path.mid(start, end - start);
}

bool FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

QString ReadTextFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return AnsiToText(f.readAll());
}

bool WriteTextFile(const QString& path, const QString& text) {
    return WriteTextFile(path, TextToAnsi(text));
}

bool WriteTextFile(const QString& path, const QByteArray& bytes) {
    // Written aside and renamed over the old file, so a failed write loses nothing.
    QSaveFile f(path);
    // Where the folder does not allow a temporary file, this lets QSaveFile write straight into
    // the target; the replacement by renaming then does not take place.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool MakePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    // Only the levels made here are set; folders that exist are the user's choice.
    QStringList missing;
    // Climbs from the folder to the nearest level that exists, putting each missing one in front,
    // so that parents are made before their children.
    for (QString level = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString up = QFileInfo(level).path();
        // The parent of a root is the root itself; without this stop a root that does not exist
        // would keep the loop going for good.
        if (up == level) break;
        level = up;
    }
    for (const QString& level : std::as_const(missing)) {
        // A failed mkdir is no error if the folder is there by now, for instance made by another
        // process in the meantime.
        if (!QDir().mkdir(level) && !QFileInfo(level).isDir()) return false;
        // The owner's execute right is what allows entering a folder on Unix.
        QFile::setPermissions(level, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Also catches a path that already exists as a plain file: nothing was missing, yet there is
    // no folder.
    return QFileInfo(folder).isDir();
}

void KeepFilePrivate(const QString& path) {
    const QFileInfo info(path);
    // A link is left alone because setting permissions would change the file it points to.
    if (!info.exists() || info.isSymLink() || !info.isFile()) return;
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports the current user's rights in the User bits beside the Owner bits, so those are no
    // sign of wider access. Any other bit, such as group read or owner execute, brings the file
    // back to owner read and write.
    if ((info.permissions() & ~(own | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        QFile::setPermissions(path, own);
}

bool WritePrivateTextFile(const QString& path, const QString& text) {
    return WritePrivateTextFile(path, TextToAnsi(text));
}

bool WritePrivateTextFile(const QString& path, const QByteArray& bytes) {
    // Without the direct-write fallback of WriteTextFile, a folder that refuses a temporary file
    // makes this fail and leaves the old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The file being written is the one that takes the name: private before any byte is in it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A write the disk refuses shows only when the buffer is flushed, and commit would rename
    // the cut file over the old one without noticing.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    // Looks at the rights once more under the final name; the result stays true whatever this can
    // change.
    KeepFilePrivate(path);
    return true;
}

void AppendLogLine(const QString& path, const QString& text) {
    AppendLogLine(path, TextToAnsi(text));
}

void AppendLogLine(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Opened and closed for each line; a log that cannot be opened loses the line without notice.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(bytes + "\r\n");
}

// --- desktop ---

bool FitsServerLine(const QByteArray& line) {
    // A limit below 16 counts as not set, and 512 applies. The 2 added below stand for the closing
    // CR LF: at 512, a line of 510 bytes fits and one of 511 does not.
    const int limit = State().MaxLineLength >= 16 ? State().MaxLineLength : 512;
    return line.size() + 2 <= limit;
}

namespace {

// A mail link keeps its address and the fields a mail program fills in; the rest (such as "attach=",
// which some mail programs follow to a local file) is dropped.
QUrl plainMailto(const QUrl& link) {
    static const QStringList kept = {QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("cc"),
                                     QStringLiteral("bcc")};
    QUrlQuery passed;
    // The name is decoded and lower-cased only for the comparison, so "Subject" and "s%75bject"
    // are both recognised. The pair is passed on still encoded: a "%26" inside a value stays part
    // of it and does not start a new field.
    for (const auto& [key, value] : QUrlQuery(link).queryItems(QUrl::FullyEncoded))
        if (kept.contains(QUrl::fromPercentEncoding(key.toUtf8()).toLower())) passed.addQueryItem(key, value);
    QUrl url(link);
    url.setFragment(QString());
    // A null query removes the "?" as well.
    url.setQuery(passed.isEmpty() ? QString() : passed.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace

QString FormatByteSize(double count) {
    // Halves go to the even neighbour; the number is written without trailing zeros.
    auto shortest = [](double value, int decimals) {
        // With no decimals 10.5 becomes 10 and 11.5 becomes 12.
        const double scale = decimals ? 10.0 : 1.0;
        const double rounded = std::nearbyint(value * scale) / scale;
        // QString::number writes a point in every locale, which the test for ".0" needs; the local
        // decimal sign goes in last.
        QString text = QString::number(rounded, 'f', decimals);
        if (decimals && text.endsWith(QLatin1String(".0"))) text.chop(2);
        return text.replace(u'.', QLocale().decimalPoint());
    };
    // From 102 on, the count rounds to at least 0.1 KB, so no size shows as "0 KB".
    if (count < 102) {
        QString text = QString::number(count, 'g', 15);
        return text.replace(u'.', QLocale().decimalPoint()) + QStringLiteral(" bytes");
    }
    if (count < 10240) return shortest(count / 1024, 1) + QStringLiteral(" KB");
    // The decimal goes at 10 KB, and megabytes begin at 822400 bytes, well before a full one:
    // 822399 gives "803 KB" and 822400 gives "0.8 MB". Below 10 MB one decimal returns.
    if (count < 822400) return shortest(count / 1024, 0) + QStringLiteral(" KB");
    if (count < 10485760) return shortest(count / 1048576, 1) + QStringLiteral(" MB");
    if (count < 1073741824) return shortest(count / 1048576, 0) + QStringLiteral(" MB");
    return shortest(count / 1073741824, 1) + QStringLiteral(" GB");
}

bool ShellOpen(const QString& target) {
    QString t = target.trimmed();
    if (t.isEmpty()) return false;
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) t.prepend(QLatin1String("http://"));
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = scheme.match(t);
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        // A text that starts like a link ends in this branch: a scheme outside the four, "file:"
        // included, is refused and not tried as a path.
        if (s != QLatin1String("http") && s != QLatin1String("https") && s != QLatin1String("ftp") &&
            s != QLatin1String("mailto"))
            return false;
        QUrl url(t, QUrl::TolerantMode);
        if (s == QLatin1String("mailto")) url = plainMailto(url);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
    const QFileInfo fi(t);
    // Without a scheme only an absolute path to something that exists is opened, so the working
    // directory plays no part.
    if (!fi.isAbsolute() || !fi.exists()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

void FocusWindow(QWidget* window) {
    if (!window) return;
    window->activateWindow();
    window->setFocus(Qt::OtherFocusReason);
}

bool IsListItemSelected(const QAbstractItemView* list) {
    if (!list || !list->selectionModel()) return false;
    // Qt keeps the current item apart from the selection: an item can be current with nothing
    // selected, so both are asked.
    const QModelIndex current = list->currentIndex();
    return current.isValid() && list->selectionModel()->isSelected(current);
}

bool IsWin9x() {
    return false;
}

// --- text transforms ---

QString TextToHex(const QString& text) {
    return TextToHex(TextToAnsi(text));
}

QString TextToHex(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        out += QString::number(static_cast<uchar>(c), 16).toUpper();
    return out;
}

int CountChar(const QString& text, int code) {
    const QChar c =
        (code >= 0 && code <= 0xFF) ? AnsiChar(static_cast<uchar>(code)) : QChar(static_cast<char16_t>(code));
    return static_cast<int>(text.count(c));
}

int CountChar(const QByteArray& bytes, int code) {
    // Without this test the cast would wrap, and code 0x141 would count the letter "A" (0x41).
    if (code < 0 || code > 0xFF) return 0;
    return static_cast<int>(bytes.count(static_cast<char>(code)));
}

QString StripLeadingColon(const QString& text) {
    return stripLeadingColon(text);
}
QByteArray StripLeadingColon(const QByteArray& text) {
    return stripLeadingColon(text);
}
QString RemoveFirstColon(const QString& text) {
    return removeFirstColon(text);
}
QByteArray RemoveFirstColon(const QByteArray& text) {
    return removeFirstColon(text);
}
QString StripCtcpDelimiters(const QString& text) {
    return stripCtcpDelimiters(text);
}
QByteArray StripCtcpDelimiters(const QByteArray& text) {
    return stripCtcpDelimiters(text);
}
QString StripMemberPrefix(const QString& text) {
    return stripMemberPrefix(text);
}
QByteArray StripMemberPrefix(const QByteArray& text) {
    return stripMemberPrefix(text);
}
QString StripCnPrefix(const QString& name) {
    return stripCnPrefix(name);
}
QByteArray StripCnPrefix(const QByteArray& name) {
    return stripCnPrefix(name);
}
QString RemoveMaskChars(const QString& text) {
    return removeMaskChars(text);
}
QByteArray RemoveMaskChars(const QByteArray& text) {
    return removeMaskChars(text);
}
bool HasMaskChars(QByteArrayView text) {
    // Without an early way out the loop has no branch per character; the texts are short.
    bool found = false;
    for (char c : text)
        found |= isMaskChar(c);
    return found;
}

// Expects bare LFs: one that already follows a CR gets a second CR.
QString LfToCrLf(const QString& text) {
    return replaced(text, "\n", "\r\n");
}
QByteArray LfToCrLf(const QByteArray& text) {
    return replaced(text, "\n", "\r\n");
}
QString LinesToDashes(const QString& text) {
    return joinLines(text, " - ");
}
QByteArray LinesToDashes(const QByteArray& text) {
    return joinLines(text, " - ");
}
QString LinesToEscapedNewlines(const QString& text) {
    return joinLines(text, "\\n");
}
QByteArray LinesToEscapedNewlines(const QByteArray& text) {
    return joinLines(text, "\\n");
}
// Undoes LinesToDashes only in part: line breaks come back as CR LF, and a " - " that was in the
// text from the start becomes a line break too.
QString DashesToLines(const QString& text) {
    return replaced(text, " - ", "\r\n");
}
QByteArray DashesToLines(const QByteArray& text) {
    return replaced(text, " - ", "\r\n");
}
// Run before LinesToDashes, this keeps the text's own dashes apart from joined lines; to undo it,
// DashesToLines must come before TildesToDashes.
QString DashesToTildes(const QString& text) {
    return replaced(text, " - ", " ~ ");
}
QByteArray DashesToTildes(const QByteArray& text) {
    return replaced(text, " - ", " ~ ");
}
QString TildesToDashes(const QString& text) {
    return replaced(text, " ~ ", " - ");
}
QByteArray TildesToDashes(const QByteArray& text) {
    return replaced(text, " ~ ", " - ");
}
// Every backslash followed by "n" counts as a line break, also one that stood in the text before
// it was escaped.
QString EscapedNewlinesToLines(const QString& text) {
    return replaced(text, "\\n", "\r\n");
}
QByteArray EscapedNewlinesToLines(const QByteArray& text) {
    return replaced(text, "\\n", "\r\n");
}

QString EncodeSpaces(const QString& text, bool encode, bool quote) {
    return encodeSpaces(text, encode, quote);
}
QByteArray EncodeSpaces(const QByteArray& text, bool encode, bool quote) {
    return encodeSpaces(text, encode, quote);
}

QString ApplyModeChange(const QString& modes, const QString& change, bool adding) {
    return applyModeChange(modes, change, adding);
}
QByteArray ApplyModeChange(const QByteArray& modes, const QByteArray& change, bool adding) {
    return applyModeChange(modes, change, adding);
}

} // namespace zz
