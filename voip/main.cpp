// VoIP: the hidden voice player. "VoIP /p PORT" plays the voice datagrams that arrive on 127.0.0.1:PORT.
#include "lumenfold/lumenfold.h"
#include "voip/frmhost.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The player never shows a window, so it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerLumenfoldControls();
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    frmHost host(args.join(QLatin1Char(' ')));
    if (!host.Start()) return 0;
    // Ending leaves every event loop, also one that a playback is running.
    QObject::connect(&host, &frmHost::ending, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
