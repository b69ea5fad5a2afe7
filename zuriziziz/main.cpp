// The program's entry: the main window's creation starts the program, and its unload ends it.
#include "dovecrest/dovecrest.h"
#include "hexwire/fastsock.h"
#include "lumenfold/lumenfold.h"
#include "pembrook/pembrook.h"
#include "platform/hiddenwindows.h"
#include "platform/messagebox.h"
#include "platform/termination.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zuriziziz"));
    // Ties the windows to the installed desktop entry, whose icon the desktop shows for them.
    QGuiApplication::setDesktopFileName(QStringLiteral("zuriziziz"));
    // The program lives on in the notification area when its windows are closed.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ReleaseStoresOfHiddenWindows(&app);
    platform::setDefaultMessageBoxTitle(QStringLiteral("VarnelIRC Zuriziziz"));
    registerHexwireControls();
    registerLumenfoldControls();
    registerPembrookControls();
    registerDovecrestControls();

    // The end of the session or a request from outside ends the program in order, also while it
    // starts: a box shown then is closed, the start runs to its end, and the program ends from there.
    frmMain* main = nullptr;
    bool starting = true, endAsked = false;
    QTimer closeBoxes;
    closeBoxes.setInterval(100);
    QObject::connect(&closeBoxes, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    platform::onTerminationRequest([&] {
        zz::State().ExitingFlag = true;
        if (starting) {
            endAsked = true;
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
            closeBoxes.start();
            return;
        }
        main->CloseRequest(3);
    });

    main = new frmMain;
    int rc = 0;
    const bool started = main->Initialize();
    starting = false;
    closeBoxes.stop();
    if (started) {
        if (endAsked) main->CloseRequest(3);
        if (!main->Ended()) rc = app.exec();
    }
    // Windows whose end had to wait for a handler to return go before the main window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete main;
    zz::CloseSettingsStore();
    return rc;
}
