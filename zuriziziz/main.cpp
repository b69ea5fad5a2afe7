// The program's entry: the main window's creation starts the program, and its unload ends it.
#include "dovecrest/dovecrest.h"
#include "hexwire/fastsock.h"
#include "lumenfold/lumenfold.h"
#include "pembrook/pembrook.h"
#include "platform/messagebox.h"
#include "platform/termination.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zuriziziz"));
    // Ties the windows to the installed desktop entry, whose icon the desktop shows for them.
    QGuiApplication::setDesktopFileName(QStringLiteral("zuriziziz"));
    // The program lives on in the notification area when its windows are closed.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::setDefaultMessageBoxTitle(QStringLiteral("VarnelIRC Zuriziziz"));
    registerHexwireControls();
    registerLumenfoldControls();
    registerPembrookControls();
    registerDovecrestControls();

    auto* main = new frmMain;
    int rc = 0;
    if (main->Initialize()) {
        // The end of the session or a request from outside ends the program in order.
        platform::onTerminationRequest([main] {
            zz::State().ExitingFlag = true;
            main->CloseRequest(3);
        });
        if (!main->Ended()) rc = app.exec();
    }
    delete main;
    zz::CloseSettingsStore();
    return rc;
}
