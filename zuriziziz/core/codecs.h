#pragma once

// Conversions between byte strings (QByteArray, as lines travel on the wire) and text (QString,
// as it is shown and typed). Targets whose name begins with "%" carry UTF-8; everything else the
// system's code page, which is the locale's UTF-8 here: received bytes that are not valid UTF-8 are
// read as Windows-1252 (our own table), so text from older programs still reads right. IRCX names use
// the backslash escapes "\\", "\b", "\c", "\r", "\n", "\t"; display names may hold hex escapes
// such as "\5c".

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zz {

// Code pages understood by MultiByteToText and TextToMultiByte; CpAnsi is the system's (see SystemToText).
enum CodePages : int { CpAnsi = -1, CpWindows1252 = 1252, CpLatin1 = 28591, CpAscii = 20127, CpUtf8 = 65001 };

// --- Windows-1252 ---

// The character of one Windows-1252 byte (bytes the code page leaves undefined map to U+0080..U+009F).
QChar AnsiChar(uchar byte);
// The Windows-1252 byte of a character, or -1 when the code page has none.
int AnsiCode(QChar ch);
QString AnsiToText(QByteArrayView bytes);
// Characters the code page lacks become "?".
QByteArray TextToAnsi(QStringView text);

// --- the system's code page ---

// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString SystemToText(QByteArrayView bytes);
// UTF-8.
QByteArray TextToSystem(QStringView text);

// --- byte strings ---

// Each byte becomes the character with that code.
QString WidenBytes(QByteArrayView bytes);
// The low byte of each character.
QByteArray NarrowChars(QStringView text);

// The bytes up to the first zero byte, decoded in the code page;
// an unknown code page gives empty text. Flags are accepted for the callers' sake and unused.
QString MultiByteToText(QByteArrayView bytes, int codePage = CpAnsi, int flags = 0);
// The text up to its first NUL, encoded in the code page; an unknown code page gives nothing.
QByteArray TextToMultiByte(QStringView text, int codePage = CpAnsi, int flags = 0);

// UTF-8 of the text up to its first NUL.
QByteArray EncodeUtf8(QStringView text);
QString DecodeUtf8(QByteArrayView bytes);

// UTF-8 when the target begins with "%", else the system's code page.
QByteArray EncodeForTarget(QStringView text, QByteArrayView target);
QByteArray EncodeForTarget(QStringView text, QStringView target);
QString DecodeForTarget(QByteArrayView bytes, QByteArrayView target);
QString DecodeForTarget(QByteArrayView bytes, QStringView target);

// --- names ---

// The IRCX escaped, UTF-8 form of a nickname or channel name, cut before a NUL.
QByteArray EncodeIrcxName(QStringView text);
// Its inverse; line breaks are dropped, so a displayed name never holds one.
QString DecodeUtf8Name(QByteArrayView name);
// The display text of a name by its prefix ("'" UTF-8 nickname, "%#"/"%&" UTF-8 channel, else the
// system's code page).
QString DecodePrefixedName(QByteArrayView name);
// The display text of any nickname or channel name: what every window shows.
QString DecodeIrcxName(QByteArrayView name);

// Writes (escape true) or undoes the hex name escapes ("\5c", "\20", "\22", ...). keepSlashes
// leaves backslashes and slashes alone when writing.
QString ConvertHexEscapes(QStringView text, bool escape, bool keepSlashes = false);

// Each byte of the text's UTF-16 storage, low byte first, as two upper-case hex digits.
QString BytesToHex(QStringView text);
// "0" in front of a one-character text.
QString PadHex2(QStringView text);
// The inverse of BytesToHex; a pair that is not hexadecimal is skipped.
QString HexToBytes(QStringView hex);

// --- lines ---

// A typed command line encoded for sending, word by word: names by their prefix, the text after
// the first ":" word in UTF-8 (the system's code page and the "%" channels' alike).
QByteArray EncodeCommandLine(QStringView line);
// A received reply line decoded for display, word by word. colonFlag reads every word as a name
// (leading colons dropped); without it the words from the first ":" on are free text.
QString DecodeReplyLine(QByteArrayView line, bool colonFlag);

} // namespace zz
