/*
 * Compares received lines, kept as raw bytes, with a wanted text or pattern, and searches a
 * growing list of them in order. splitLines makes whole lines out of received chunks, a LineLog
 * holds lines, and waitForLogLine repeats take() until a match turns up or time runs out. The
 * log's cursor is the state that successive waits share.
 */
#include "tests/support/linematch.h"

#include "tests/support/testenv.h"

namespace zztest {

LineMatch::LineMatch(Kind kind, QByteArray text) : kind_(kind), text_(std::move(text)) {
    if (kind_ == Regex) re_ = QRegularExpression(QString::fromLatin1(text_));
}

LineMatch LineMatch::regex(const QString& pattern) {
    // Characters beyond Latin-1 do not survive this, so a pattern for UTF-8 text must spell out
    // its bytes: \xC3\xA9 for é.
    return LineMatch(Regex, pattern.toLatin1());
}

bool LineMatch::matches(const QByteArray& line) const {
    switch (kind_) {
    case Exact:
        return line == text_;
    case Prefix:
        return line.startsWith(text_);
    case Contains:
        return line.contains(text_);
    case Regex:
        return re_.match(QString::fromLatin1(line)).hasMatch();
    }
    return false;
}

// An empty list means no match. Trailing groups that took no part are left off, earlier ones come
// out empty: (a)|(b) gives two entries for "a" but three for "b", the middle one empty.
QList<QByteArray> LineMatch::captures(const QByteArray& line) const {
    QList<QByteArray> out;
    if (kind_ != Regex) {
        if (matches(line)) out.append(line);
        return out;
    }
    const QRegularExpressionMatch m = re_.match(QString::fromLatin1(line));
    if (!m.hasMatch()) return out;
    for (int i = 0; i <= m.lastCapturedIndex(); ++i)
        out.append(m.captured(i).toLatin1());
    return out;
}

QString LineMatch::describe() const {
    // Indexed by kind_, so the order must follow enum Kind.
    static const char* names[] = {"exactly", "starting with", "containing", "matching regex"};
    return QStringLiteral("a line %1 \"%2\"").arg(QLatin1String(names[kind_]), QString::fromLatin1(text_));
}

int LineLog::find(const LineMatch& m, int from) const {
    for (int i = qMax(0, from); i < lines_.size(); ++i)
        if (m.matches(lines_[i])) return i;
    return -1;
}

// Lines passed over are lost to later calls: with A, B, C and the cursor at 0, taking B moves it
// to 2 and A is no longer found. A failed take leaves it alone.
std::optional<QByteArray> LineLog::take(const LineMatch& m) {
    const int i = find(m, cursor_);
    if (i < 0) return std::nullopt;
    cursor_ = i + 1;
    return lines_[i];
}

QString LineLog::failureText(const LineMatch& m, int timeoutMs, const QString& who) const {
    QString s = QStringLiteral("%1 sent no %2 within %3 ms after line %4 of %5; the last lines (> after the cursor):")
                    .arg(who, m.describe())
                    .arg(timeoutMs)
                    .arg(cursor_)
                    .arg(lines_.size());
    const int first = qMax(0, int(lines_.size()) - 40);
    if (first > 0) s += QStringLiteral("\n  ...");
    for (int i = first; i < lines_.size(); ++i)
        s += (i >= cursor_ ? QStringLiteral("\n> ") : QStringLiteral("\n  ")) + QString::fromLatin1(lines_[i]);
    return s;
}

std::optional<QByteArray> waitForLogLine(LineLog& log, const LineMatch& m, int timeoutMs) {
    std::optional<QByteArray> got;
    waitFor(
        [&] {
            got = log.take(m);
            return got.has_value();
        },
        timeoutMs);
    return got;
}

// With "PI" pending, the data "NG\r\nPO" yields "PING" and leaves "PO". Joining before the search
// also handles a CR and LF that arrive in separate chunks.
QList<QByteArray> splitLines(QByteArray& pending, const QByteArray& data) {
    QList<QByteArray> out;
    pending += data;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = pending.indexOf('\n', start);
        if (lf < 0) break;
        qsizetype end = lf;
        if (end > start && pending[end - 1] == '\r') --end;
        out.append(pending.mid(start, end - start));
        start = lf + 1;
    }
    pending.remove(0, start);
    return out;
}

} // namespace zztest
