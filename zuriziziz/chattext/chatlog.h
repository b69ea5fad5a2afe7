#pragma once
// The chat log file of one transcript: a plain text file per conversation and day, framed by a
// start line, an identity line and a close line, appended one line at a time.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace chatlog {

// The name with only A-Z, a-z, 0-9, "+", "&" and "#" kept, in their order.
QString CleanFileName(const QString& name);
// The log file of a conversation opened on that date: folder, cleaned identity, "_", YYYYMMDD, ".log".
QString LogFilePath(const QString& logPath, const QString& ident, const QDate& date);
// "Wed Dec 16 18:13:16 2026", names in the system's language.
QString SessionTime(const QDateTime& when);
// The name Save History suggests: cleaned name, "_", "16 Dec 2026", ".rtf".
QString SuggestedSaveName(const QString& filename, const QDate& date);
// The local date and time now, from the program's clock.
QDateTime LocalNow();

class ChatLog {
public:
    // Opens the log when it is not open yet and both the identity and the folder are given:
    // the file's path is fixed from today's date and the start and identity lines are written.
    void Open(const QString& ident, const QString& logPath);
    bool IsOpen() const { return !path_.isEmpty(); }
    bool IsClosed() const { return closed_; }
    QString FilePath() const { return path_; }

    // Appends one line when the log is open (also after the close line).
    void Append(const QString& line);
    // Writes the close line, once.
    void Close();

    // Told when lines cannot be written, once until a line is written again; the argument is
    // the notice for the user.
    std::function<void(const QString& notice)> onFailure;

private:
    void write(const QString& line);

    QString path_;
    bool closed_ = false;
    bool failing_ = false;
    bool checkedPrivate_ = false;
};

} // namespace chatlog
