#pragma once

// Small stateless procedures shared by the whole program: the token splitter, status-byte bits,
// Unix time, colour components, folders and whole files, and the text transforms the protocol and
// the windows use. Byte-string forms (QByteArray) work on raw bytes; text forms (QString) on
// characters, with character codes read in Windows-1252 where a code is asked for.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace zz {

// --- tokens and bits ---

// Token `index` (from 1) of the text split at the separator (code 0 is the blank). Without
// countEmpty, runs of separators count as one and leading ones are skipped; withRest gives the
// token and everything after it unchanged. A token that does not exist gives empty text.
QByteArray NextToken(const QByteArray& text, int index, bool withRest = false, bool countEmpty = false,
                     int separator = 0);
QString NextToken(const QString& text, int index, bool withRest = false, bool countEmpty = false, int separator = 0);

// True when bit `bit` of the status byte is set, counted from the high end (1 is 128, 8 is 1);
// a bit number above 8 tests the bit of value 1.
bool HasFlag(int status, int bit);
// The byte as eight "0"/"1" characters, highest bit first.
QString ByteToBinary(int value);
// 2 to the power (n - 1), n rounded to a whole number.
double PowerOfTwo(double n);
bool IsEven(int64_t n);

// --- time ---

// Seconds since 1970-01-01 UTC, optionally with the milliseconds as a fraction.
double UnixTimeNow(bool withFraction = false);
// The local date and time of a Unix time, with the UTC offset in force at that moment. Times of
// 86400 or less give the first moment of 1970.
QDateTime UnixToLocalTime(double seconds);
// Replaces the system clock (milliseconds since 1970 UTC) for tests; an empty function restores it.
void SetUtcClockForTesting(std::function<int64_t()> clock);

// --- colours ---

int ColorRed(int32_t rgb);
int ColorGreen(int32_t rgb);
int ColorBlue(int32_t rgb);

// --- folders and files ---

// Shell folder ids the program asks for.
enum SpecialFolders : int { FolderDesktop = 0, FolderDocuments = 5, FolderMusic = 13, FolderPictures = 39 };
// The folder's path ending in "/", or empty text when it is not known.
QString GetSpecialFolder(int folderId);
// The path with "/" appended unless it already ends with one.
QString AddTrailingBackslash(const QString& path);
// The name after the last folder separator ("/" or "\"); a path ending in a separator gives the
// name of its last folder.
QString FileNameFromPath(const QString& path);
bool FileExists(const QString& path);
// The whole file as Windows-1252 text; empty text on any error.
QString ReadTextFile(const QString& path);
// Creates or replaces the file with exactly the text (Windows-1252) or bytes; false on failure.
bool WriteTextFile(const QString& path, const QString& text);
bool WriteTextFile(const QString& path, const QByteArray& bytes);
// Files of private conversations and contacts (chat logs, Contacts.dat) are the user's own, as the
// settings file is: folders made for them are 0700 and the files 0600, whatever the umask.
bool MakePrivateFolder(const QString& folder);
void KeepFilePrivate(const QString& path);
// Replaced whole or not at all: written beside the old file and renamed over it, never in place,
// so a failed write (a full disk, a folder that refuses new files) keeps the old one.
bool WritePrivateTextFile(const QString& path, const QString& text);
bool WritePrivateTextFile(const QString& path, const QByteArray& bytes);
// Appends the text (Windows-1252) or bytes and CR LF, creating the file; failures are ignored.
void AppendLogLine(const QString& path, const QString& text);
void AppendLogLine(const QString& path, const QByteArray& bytes);

// --- desktop ---

// Whether a line fits the server's line length (its line end included). Lines built from names the
// server gave are checked, so an overlong name never makes a line the server would cut or refuse.
bool FitsServerLine(const QByteArray& line);

// Opens a web or mail address (http, https, ftp, mailto only) or an existing local file with the
// program the desktop associates with it. Anything else is refused. Returns whether it was passed on.
bool ShellOpen(const QString& target);
// The size text of a byte count: "101 bytes", "1.5 KB", "803 KB", "0.8 MB", "1 GB".
QString FormatByteSize(double count);
// Gives the window the keyboard focus.
void FocusWindow(QWidget* window);
// True when the list has a current item and it is selected; false for no list.
bool IsListItemSelected(const QAbstractItemView* list);
// Never true here: the program does not run on that old platform family.
bool IsWin9x();

// --- text transforms ---

// The hexadecimal code of each character (Windows-1252 code for text), upper case, no leading zeros.
QString TextToHex(const QString& text);
QString TextToHex(const QByteArray& bytes);
int CountChar(const QString& text, int code);
int CountChar(const QByteArray& bytes, int code);

QString StripLeadingColon(const QString& text);
QByteArray StripLeadingColon(const QByteArray& text);
QString RemoveFirstColon(const QString& text);
QByteArray RemoveFirstColon(const QByteArray& text);
QString StripCtcpDelimiters(const QString& text);
QByteArray StripCtcpDelimiters(const QByteArray& text);
QString StripMemberPrefix(const QString& text);
QByteArray StripMemberPrefix(const QByteArray& text);
QString StripCnPrefix(const QString& name);
QByteArray StripCnPrefix(const QByteArray& name);
QString RemoveMaskChars(const QString& text);
QByteArray RemoveMaskChars(const QByteArray& text);
// True when RemoveMaskChars would remove something from the text.
bool HasMaskChars(QByteArrayView text);

QString LfToCrLf(const QString& text);
QByteArray LfToCrLf(const QByteArray& text);
QString LinesToDashes(const QString& text);
QByteArray LinesToDashes(const QByteArray& text);
QString LinesToEscapedNewlines(const QString& text);
QByteArray LinesToEscapedNewlines(const QByteArray& text);
QString DashesToLines(const QString& text);
QByteArray DashesToLines(const QByteArray& text);
QString DashesToTildes(const QString& text);
QByteArray DashesToTildes(const QByteArray& text);
QString TildesToDashes(const QString& text);
QByteArray TildesToDashes(const QByteArray& text);
QString EscapedNewlinesToLines(const QString& text);
QByteArray EscapedNewlinesToLines(const QByteArray& text);

// Sound-request file names: encode and quote puts a name with blanks between double quotes;
// encode alone writes each blank as "\@"; decoding turns "\@" back into blanks.
QString EncodeSpaces(const QString& text, bool encode, bool quote = false);
QByteArray EncodeSpaces(const QByteArray& text, bool encode, bool quote = false);

// A channel mode text (letters, then the limit, then the key) after one change: "k key", "l limit",
// "l" or a single letter, added or removed.
QString ApplyModeChange(const QString& modes, const QString& change, bool adding);
QByteArray ApplyModeChange(const QByteArray& modes, const QByteArray& change, bool adding);

} // namespace zz
