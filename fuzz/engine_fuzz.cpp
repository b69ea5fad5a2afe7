// Arbitrary bytes, cut into lines at LF, through the engine's line pump and parser at every connection
// state. The first byte of the input picks the state and the own nickname.
#include "platform/messagebox.h"
#include "tests/engine/probe.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // Nothing here goes through a proxy: asking the system (libproxy, on a thread of its own) each time
    // a voice socket opens took a tenth of the run.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    // Boxes of refused registrations are answered at once.
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest&) { return int(platform::MbResultOk); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    {
        IRCChat chat;
        const int status = data[0] & 3;
        IRCChatProbe::setMyNickname(chat, (data[0] & 4) ? QByteArray("me") : QByteArray());
        const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        qsizetype start = 0;
        while (start <= input.size()) {
            qsizetype end = input.indexOf('\n', start);
            if (end < 0) end = input.size();
            IRCChatProbe::setStatus(chat, status);
            IRCChatProbe::take(chat, input.mid(start, end - start + 1));
            start = end + 1;
        }
    }
    // Each input leaves the program's state as it found it, freeing what it added: an input that ends
    // holding more heap blocks than it began with is run a second time by libFuzzer to look for a leak.
    zz::ResetProgramState();
    return 0;
}
