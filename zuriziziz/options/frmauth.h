#pragma once
// The password prompt: one shared dialog that sends a password in one of three ways, chosen by the
// caption of its accept button: "&Register" (REGISTER with the profile's e-mail address), "&Change"
// (a channel key: irc_command followed by the key; "&Clear" sends irc_command alone) or anything
// else (PASS, sent even before sign-on). Cancel alone marks the request as cancelled (AuthCancelled).
//
// There is one prompt at a time: while it is open (shown, or run modally) callers leave it alone, so
// a request that arrives while the user is typing neither opens a second prompt nor sends anything.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class frmAuth : public QDialog {
    Q_OBJECT
public:
    explicit frmAuth(QWidget* parent = nullptr);
    ~frmAuth() override;

    // Shows the prompt without waiting.
    void Prompt();
    // Runs the prompt modally and returns once it is closed (or was already open: then at once,
    // with false). True when it ran; AuthCancelled then tells whether the user cancelled it.
    bool PromptModal();
    // The prompt has been shown and is not closed yet.
    bool IsOpen() const { return open_; }

    void accept() override;
    void reject() override;
    void Clear();
    void Cancel();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;
    // The channel-key command the key is appended to, e.g. "PROP %#room OWNERKEY :".
    QByteArray irc_command;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void unload();
    bool open_ = false;
    bool unloaded_ = false;
};

// The one prompt; made on first use (with the design values), gone once closed.
frmAuth* AuthForm();
// The prompt is open: a caller that would set it up again must leave it as it is.
bool AuthPromptOpen();
