#pragma once
// Every message box of the program goes through MsgBox, and every modal dialog through ExecModal,
// so that tests can answer them without a person.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace platform {

// Button sets, icons and default buttons, combined by adding, as the program's boxes describe them.
enum MsgBoxStyle : int {
    MbOkOnly = 0,
    MbOkCancel = 1,
    MbAbortRetryIgnore = 2,
    MbYesNoCancel = 3,
    MbYesNo = 4,
    MbRetryCancel = 5,
    MbCritical = 16,
    MbQuestion = 32,
    MbExclamation = 48,
    MbInformation = 64,
    MbDefaultButton2 = 256,
    MbDefaultButton3 = 512,
};

// The answer of a box.
enum MsgBoxResult : int {
    MbResultOk = 1,
    MbResultCancel = 2,
    MbResultAbort = 3,
    MbResultRetry = 4,
    MbResultIgnore = 5,
    MbResultYes = 6,
    MbResultNo = 7,
};

// The title used when a box names none.
QString defaultMessageBoxTitle();
void setDefaultMessageBoxTitle(const QString& title);

struct MessageBoxRequest {
    QString text;
    int style = MbOkOnly;
    QString title; // as shown: the caller's title or the default one
    int buttons() const { return style & 7; }
    int icon() const { return style & 0x70; }
};

// Shows a modal box (it pumps events while open) and returns the button chosen.
int MsgBox(const QString& text, int style = MbOkOnly, const QString& title = QString(), QWidget* owner = nullptr);

// Runs a dialog modally (exec) and returns its result code.
int ExecModal(QDialog* dialog);

// Test hooks. With an answerer set, no box or modal dialog is shown: the answerer gets the request
// (and may pump events, change the dialog's fields, or accept/reject it) and its return value is the answer.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
using ModalAnswerer = std::function<int(QDialog*)>;
void setMessageBoxAnswerer(MessageBoxAnswerer answerer);
void setModalAnswerer(ModalAnswerer answerer);
bool hasMessageBoxAnswerer();

} // namespace platform
