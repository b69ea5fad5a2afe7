#pragma once
// Every message box of the program goes through MsgBox, and every modal dialog through ExecModal,
// so that tests can answer them without a person.

#include <QByteArray>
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

// The kind of the server line being handled (its numeric or command word), while it lives. A box opened
// for a line (further lines are handled while it is open) is one per kind: while one is open, a box a
// line of the same kind would open goes to the repeat sink instead and takes the box's escape answer.
// A box or modal dialog clears the kind while it is open, so what the user does meanwhile is not a line.
class ServerLineScope {
public:
    explicit ServerLineScope(const QByteArray& kind);
    ~ServerLineScope();
    ServerLineScope(const ServerLineScope&) = delete;
    ServerLineScope& operator=(const ServerLineScope&) = delete;

private:
    QByteArray previous_;
};
// How many boxes and modal dialogs are open now.
int OpenBoxCount();
// Where a repeated box goes (the status window); without a sink it is dropped.
using RepeatedBoxSink = std::function<void(const MessageBoxRequest&)>;
void setRepeatedBoxSink(RepeatedBoxSink sink);

// Test hooks. With an answerer set, no box or modal dialog is shown: the answerer gets the request
// (and may pump events, change the dialog's fields, or accept/reject it) and its return value is the answer.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
using ModalAnswerer = std::function<int(QDialog*)>;
void setMessageBoxAnswerer(MessageBoxAnswerer answerer);
void setModalAnswerer(ModalAnswerer answerer);
bool hasMessageBoxAnswerer();

} // namespace platform
