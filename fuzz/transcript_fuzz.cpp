// Adds arbitrary lines, as servers and peers may send them, to a transcript with emoticons, time
// stamps and links on, and checks that its text stays within the trimming bound.
#include "fuzz/support.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

namespace {
IRCHistory* history = nullptr;
}

// The font libraries and Qt's font engines keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libfreetype\nleak:libQt6Gui\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    zz::AppSettings.GestIcons = true;
    zz::AppSettings.TimeStamp = true;
    // One transcript for the whole run, so lines pile up and the trimming is exercised.
    static IRCHistory h;
    h.setMyIdent(QStringLiteral("#fuzz"));
    h.SafeStartURL();
    history = &h;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line =
        zz::WidenBytes(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    history->Text(line);
    if (history->Length() > IRCHistory::MaxLength + line.size() + 64) std::abort();
    if (history->TextPlain().size() != history->Length()) std::abort();
    // The transcript keeps its lines across inputs.
    checkLeaksEvery(1024);
    return 0;
}
