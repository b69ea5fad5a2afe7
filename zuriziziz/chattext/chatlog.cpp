/*
 * Keeps a conversation's transcript in a dated text file. Open fixes the path and writes the two
 * header lines, Append adds a line and Close adds the final one; all three go through write, which
 * converts the text and reports trouble. A non-empty path_ is what makes the log count as open,
 * and no method clears it, so one object serves one file.
 */
#include "zuriziziz/chattext/chatlog.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/module1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace chatlog {

// Slashes, dots and spaces fall away with the rest: "a b/c.d#1" gives "abcd#1". A name made only
// of dropped characters gives empty text.
QString CleanFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar ch : name) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
            c == u'&' || c == u'#')
            out += ch;
    }
    return out;
}

// Open asks for the path once, so a session running past midnight stays in the file of its first
// day.
QString LogFilePath(const QString& logPath, const QString& ident, const QDate& date) {
    QString folder = logPath;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + CleanFileName(ident) + QLatin1Char('_') + date.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".log");
}

QString SessionTime(const QDateTime& when) {
    return QLocale::system().toString(when, QStringLiteral("ddd MMM dd HH:mm:ss yyyy"));
}

QString SuggestedSaveName(const QString& filename, const QDate& date) {
    return CleanFileName(filename) + QLatin1Char('_') +
           QLocale::system().toString(date, QStringLiteral("dd MMM yyyy")) + QStringLiteral(".rtf");
}

QDateTime LocalNow() {
    return zz::UnixToLocalTime(zz::UnixTimeNow(true));
}

void ChatLog::Open(const QString& ident, const QString& logPath) {
    if (!path_.isEmpty() || ident.isEmpty() || logPath.isEmpty()) return;
    const QDateTime now = LocalNow();
    path_ = LogFilePath(logPath, ident, now.date());
    write(QStringLiteral("Session Start: ") + SessionTime(now));
    write(QStringLiteral("Session Ident: ") + ident);
}

void ChatLog::Append(const QString& line) {
    if (path_.isEmpty()) return;
    write(line);
}

void ChatLog::Close() {
    if (path_.isEmpty() || closed_) return;
    // Set before the write, so a close line that fails is not tried again.
    closed_ = true;
    write(QStringLiteral("Session Close: ") + SessionTime(LocalNow()));
}

void ChatLog::write(const QString& line) {
    // Opened, written and closed for every line, so the file is never held open.
    const QByteArray bytes = zz::TextToAnsi(line) + "\r\n";
    // The log holds a private conversation: made 0600 (in a 0700 folder when the folder is made here).
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, own)) {
        // A folder that does not exist yet is made, rather than losing the line.
        const QString folder = QFileInfo(path_).absolutePath();
        if (!QFileInfo(folder).isDir() && zz::MakePrivateFolder(folder))
            file.open(QIODevice::WriteOnly | QIODevice::Append, own);
    }
    // The permissions given to open count only when it creates the file, so one that already
    // existed is dealt with here, at the first successful open.
    if (!checkedPrivate_ && file.isOpen()) {
        checkedPrivate_ = true;
        zz::KeepFilePrivate(path_);
    }
    bool ok = file.isOpen() && file.write(bytes) == bytes.size() && file.flush();
    // Read before close, which can clear the error text.
    QString reason = file.errorString();
    if (file.isOpen()) {
        file.close();
        ok = ok && file.error() == QFileDevice::NoError;
        if (!ok && file.error() != QFileDevice::NoError) reason = file.errorString();
    }
    if (ok) {
        // A written line ends the run of failures, so the next failure is reported again.
        failing_ = false;
        return;
    }
    if (failing_) return;
    failing_ = true;
    if (onFailure)
        onFailure(QStringLiteral("The chat log %1 could not be written (%2); lines are missing from it.")
                      .arg(QDir::toNativeSeparators(path_), reason));
}

} // namespace chatlog
