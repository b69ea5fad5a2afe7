// Reads arbitrary text as rich text, as a saved conversation file may hold, and checks that what
// the writer makes of the result reads back to the very same rich text.
#include "zuriziziz/chattext/rtf.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument first;
    QTextCursor c1(&first);
    rtf::Read(text, c1);
    const QString written = rtf::Write(first);
    QTextDocument second;
    QTextCursor c2(&second);
    if (!rtf::Read(written, c2)) std::abort();
    if (rtf::Write(second) != written) std::abort();
    return 0;
}
