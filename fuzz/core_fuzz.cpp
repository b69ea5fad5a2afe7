// Feeds arbitrary bytes to the text procedures that read what peers and servers send, and checks
// the properties that must hold for any input, not only that nothing crashes.
#include "tests/core/referencetoken.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"

#include <cstdint>
#include <cstdlib>

using zztest::referenceNextToken;

namespace {

// Aborts in every build, unlike assert, which NDEBUG removes; libFuzzer reports the abort and
// keeps the input.
void check(bool ok) {
    if (!ok) std::abort();
}

// Looks for the codes that StripFormatCodes must not leave behind.
bool hasCode(const QByteArray& b) {
    for (char c : b)
        if (c == 0x02 || c == 0x03 || c == 0x0F || c == 0x16 || c == 0x1F) return true;
    return false;
}

} // namespace

// The first byte chooses the group of procedures by its remainder and also supplies their options;
// the rest is the payload, which may be empty. Calls cast to void have no property to check and
// are run only for crashes and sanitizer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    switch (mode % 6) {
    case 0: { // byte strings and the code page
        // Both round trips must give back every byte value unchanged.
        check(zz::NarrowChars(zz::WidenBytes(bytes)) == bytes);
        check(zz::TextToAnsi(zz::AnsiToText(bytes)) == bytes);
        const QString text = zz::DecodeUtf8(bytes);
        (void)zz::EncodeForTarget(text, QByteArrayView("%#x"));
        (void)zz::EncodeForTarget(text, QByteArrayView("#x"));
        (void)zz::MultiByteToText(bytes, zz::CpUtf8);
        check(zz::HexToBytes(zz::BytesToHex(text)) == text);
        break;
    }
    case 1: { // names
        // No escape brings a line break into a shown name.
        const QString shown = zz::DecodeIrcxName(bytes);
        const QString name = zz::DecodeUtf8Name(bytes);
        // A line break already in the input may pass through, so the check covers only input
        // without one.
        if (!bytes.contains('\r') && !bytes.contains('\n')) {
            check(!shown.contains(u'\r') && !shown.contains(u'\n'));
            check(!name.contains(u'\r') && !name.contains(u'\n'));
        }
        (void)zz::DecodePrefixedName(bytes);
        QString text = zz::DecodeUtf8(bytes);
        // The round trips below are checked only for text without line breaks or NUL. It is cut at
        // the first NUL, so "ab", NUL, "cd" becomes "ab".
        text.remove(u'\r').remove(u'\n');
        text.truncate(text.indexOf(QChar(u'\0')) < 0 ? text.size() : text.indexOf(QChar(u'\0')));
        check(zz::DecodeUtf8Name(zz::EncodeIrcxName(text)) == text);
        check(zz::ConvertHexEscapes(zz::ConvertHexEscapes(text, true), false) == text);
        (void)zz::ConvertHexEscapes(text, false);
        break;
    }
    case 2: { // lines
        const QString shown = zz::DecodeReplyLine(bytes, mode & 0x40);
        (void)zz::EncodeCommandLine(shown);
        (void)zz::EncodeCommandLine(zz::WidenBytes(bytes));
        break;
    }
    case 3: { // addresses and masks
        const zz::AddressMask a = zz::ParseAddress(QByteArrayView(bytes));
        // Holds for any input, even an empty one: the parser must fill in missing parts and leave
        // no separator inside a field.
        for (const QByteArray* f : {&a.Nickname, &a.UserID, &a.Hostname, &a.Server, &a.Extra}) {
            check(!f->isEmpty());
            check(!f->contains('@') && !f->contains('!') && !f->contains('$') && !f->contains(':'));
        }
        check(zz::MaskMatch(QByteArrayView(bytes), QByteArrayView(bytes)));
        // Escaped text used as a mask must match the text it came from, whatever wildcards that
        // text holds.
        check(zz::MaskMatch(QByteArrayView(bytes), zz::EscapeMaskText(bytes)));
        check(zz::UnescapeMaskText(zz::EscapeMaskText(bytes)) == bytes);
        // Splits one input into a text and a mask that differ; 5 bytes give 2 and 3.
        const qsizetype half = bytes.size() / 2;
        (void)zz::MaskMatch(QByteArrayView(bytes).first(half), QByteArrayView(bytes).sliced(half));
        (void)zz::MaskMatch(zz::WidenBytes(bytes.first(half)), zz::WidenBytes(bytes.sliced(half)));
        break;
    }
    case 4: { // formatting codes
        const QByteArray plain = zz::StripFormatCodes(bytes);
        check(!hasCode(plain));
        // A second pass must change nothing, so removing one code may not join its neighbours into
        // a new one.
        check(zz::StripFormatCodes(plain) == plain);
        check(zz::StripFormatCodes(zz::WidenBytes(bytes)) == zz::WidenBytes(plain));
        qsizetype shown = 0;
        for (const zz::FormattedRun& run : zz::ReadFormatCodes(zz::WidenBytes(bytes)))
            shown += run.Text.size();
        // Allows some growth but catches a reader that returns the same text over and over.
        check(shown <= bytes.size() * 2);
        break;
    }
    case 5: { // tokens and mode texts
        // Gives -1 to 7, so a negative index and ones past the last token are tried too. A mode of
        // 77 lands here (77 % 6 = 5) and gives 9 % 9 - 1 = -1, with countEmpty set and withRest
        // clear.
        const int index = static_cast<int>((mode >> 3) % 9) - 1;
        const bool withRest = mode & 0x80, countEmpty = mode & 0x40;
        // Results must equal those of a separate reference implementation, for both separators.
        for (const char sep : {' ', ','})
            check(zz::NextToken(bytes, index, withRest, countEmpty, sep) ==
                  referenceNextToken(bytes, index, withRest, countEmpty, sep));
        const qsizetype half = bytes.size() / 2;
        (void)zz::ApplyModeChange(bytes.first(half), bytes.sliced(half), withRest);
        break;
    }
    }
    return 0;
}
