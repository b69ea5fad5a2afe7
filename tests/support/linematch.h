#pragma once
// Matching received IRC lines in tests, and a record of lines with a read cursor.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace zztest {

// What a wanted line looks like: the whole line, its start, a part of it, or a regular expression.
// Lines are byte strings; a regular expression sees each byte as one Latin-1 character.
class LineMatch {
public:
    enum Kind { Exact, Prefix, Contains, Regex };
    LineMatch(Kind kind, QByteArray text);
    static LineMatch regex(const QString& pattern);

    bool matches(const QByteArray& line) const;
    // The regex capture groups for line (group 0 is the whole match); for other kinds the line itself.
    QList<QByteArray> captures(const QByteArray& line) const;
    QString describe() const;
    Kind kind() const { return kind_; }

private:
    Kind kind_;
    QByteArray text_;
    QRegularExpression re_;
};

inline LineMatch exact(const QByteArray& line) {
    return LineMatch(LineMatch::Exact, line);
}
inline LineMatch prefix(const QByteArray& start) {
    return LineMatch(LineMatch::Prefix, start);
}
inline LineMatch contains(const QByteArray& part) {
    return LineMatch(LineMatch::Contains, part);
}
inline LineMatch regex(const QString& pattern) {
    return LineMatch::regex(pattern);
}

// The lines one peer sent, in order, with a cursor: waiting for a line searches from the cursor and moves
// it past the line found, so a sequence of waits checks the order of lines.
class LineLog {
public:
    void append(const QByteArray& line) { lines_.append(line); }
    const QList<QByteArray>& lines() const { return lines_; }
    void clear() {
        lines_.clear();
        cursor_ = 0;
    }
    int cursor() const { return cursor_; }
    void setCursor(int c) { cursor_ = qBound(0, c, int(lines_.size())); }
    void skipAll() { cursor_ = int(lines_.size()); }

    // Index of the first line at or after `from` that matches, or -1.
    int find(const LineMatch& m, int from = 0) const;
    // Finds from the cursor; on a match moves the cursor past it.
    std::optional<QByteArray> take(const LineMatch& m);
    // A failure text: what was wanted and the lines since the cursor.
    QString failureText(const LineMatch& m, int timeoutMs, const QString& who) const;

private:
    QList<QByteArray> lines_;
    int cursor_ = 0;
};

// Waits until a line matching m is in log (from its cursor), pumping events; bounded by timeoutMs.
std::optional<QByteArray> waitForLogLine(LineLog& log, const LineMatch& m, int timeoutMs);

// Splits received bytes into lines at LF and removes one CR before it; keeps an unfinished line in `pending`.
QList<QByteArray> splitLines(QByteArray& pending, const QByteArray& data);

} // namespace zztest
