/*
 * Runs the password prompt from creation to disposal. A caller gets the shared dialog from
 * AuthForm, sets its captions and irc_command, and opens it with Prompt or PromptModal. Accept,
 * Clear, Cancel and the close box all finish in unload, which frees the shared slot at once and
 * deletes the dialog later. Two flags guard this life cycle: open_ refuses a second opening, and
 * unloaded_ makes calls that come after the end do nothing.
 */
#include "zuriziziz/options/frmauth.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPointer<frmAuth> g_auth;

void send(const QByteArray& line, bool raw = false) {
    // With no chat object the line is dropped silently.
    if (IRCChat* chat = zz::services::frmMain().IRCChat()) chat->Send(line, false, raw);
}

} // namespace

frmAuth::frmAuth(QWidget* parent) : QDialog(parent) {
    // Each prompt is a new dialog, so a cancel left over from an earlier request is wiped here,
    // before the caller can look at the flag.
    zz::State().AuthCancelled = false;
    setObjectName(QStringLiteral("frmAuth"));
    setWindowTitle(QStringLiteral("Authorization"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, zz::ToQColor(zz::State().SkinColor));
    setPalette(pal);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    // The server's own text may be shown here: never as rich text, and "&" stays an "&".
    Label1->setTextFormat(Qt::PlainText);
    Label1->setMinimumHeight(2 * fontMetrics().height());
    Label2 = new QLabel(QStringLiteral("Password:"), this);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(32);
    Label2->setBuddy(txtPassword);
    cmdClear = new QPushButton(QStringLiteral("&Clear"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdClear->setAutoDefault(false);
    // Hidden by default; it makes sense only for a channel key, when irc_command is set.
    cmdClear->hide();
    cmdAccept = new QPushButton(QStringLiteral("&OK"), this);
    cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
    cmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);
    connect(cmdAccept, &QPushButton::clicked, this, &frmAuth::accept);
    connect(cmdClear, &QPushButton::clicked, this, &frmAuth::Clear);
    connect(CmdCancel, &QPushButton::clicked, this, &frmAuth::Cancel);
    connect(txtPassword, &QLineEdit::returnPressed, this, &frmAuth::accept);

    auto* grid = new QGridLayout;
    grid->addWidget(image, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(Label1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 1);
    grid->addWidget(txtPassword, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdClear);
    buttons->addStretch();
    buttons->addWidget(cmdAccept);
    buttons->addWidget(CmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
}

frmAuth::~frmAuth() {
    // The typed password goes with the dialog.
    if (txtPassword) txtPassword->clear();
}

void frmAuth::Prompt() {
    if (open_ || unloaded_) return;
    open_ = true;
    show();
    raise();
    activateWindow();
}

bool frmAuth::PromptModal() {
    if (open_ || unloaded_) return false;
    open_ = true;
    // The nested event loop may already have deleted the dialog by the time ExecModal returns, so
    // members may be touched only while this pointer is still set.
    QPointer<frmAuth> self(this);
    platform::ExecModal(this);
    // An answer that left the dialog open still ends its use.
    if (self) unload();
    return true;
}

void frmAuth::accept() {
    // Enter can arrive both through returnPressed and through the default button; once the first
    // has ended the prompt, a second sends nothing.
    if (unloaded_) return;
    const QString password = txtPassword->text();
    if (password.isEmpty()) {
        QPointer<frmAuth> self(this);
        platform::MsgBox(QStringLiteral("You have not entered a password."), platform::MbCritical, QString(), this);
        // The prompt stays open for another try, and nothing has been sent.
        return;
    }
    const QString caption = cmdAccept->text();
    // The caption, with its ampersand, is the mode switch: changing a caption's wording in a
    // caller without changing it here would send the password as PASS.
    if (caption == QLatin1String("&Register")) {
        const QString email = zz::ReadSetting(QStringLiteral("Profile"), QStringLiteral("Email"), QString());
        send("REGISTER " + zz::EncodeForTarget(QString(password + u' ' + email), QByteArrayView()));
    } else if (caption == QLatin1String("&Change")) {
        // Word 2 of the command is the channel, and the key is encoded for it. With "PROP %#room
        // OWNERKEY :" the target is "%#room" and the key follows the colon directly, so
        // irc_command must end where the key is to begin.
        const QByteArray target = zz::NextToken(irc_command, 2);
        send(irc_command + zz::EncodeForTarget(password, QByteArrayView(target)));
    } else {
        // Raw, so the password also goes while the connection is still signing on.
        send("PASS " + zz::EncodeForTarget(password, QByteArrayView()), true);
    }
    txtPassword->clear();
    QDialog::accept();
    unload();
}

void frmAuth::Clear() {
    if (unloaded_) return;
    // Sent without a key, the command ends at its colon and so sets an empty one. Whatever was
    // typed in the box is ignored.
    send(irc_command);
    txtPassword->clear();
    QDialog::accept();
    unload();
}

void frmAuth::Cancel() {
    if (unloaded_) return;
    // Set before reject, so the flag is already right when ending the dialog lets PromptModal's
    // caller run on.
    zz::State().AuthCancelled = true;
    reject();
}

void frmAuth::reject() {
    // The close box ends here too, without marking the request as cancelled.
    txtPassword->clear();
    QDialog::reject();
    unload();
}

void frmAuth::keyPressEvent(QKeyEvent* event) {
    // Escape is the Cancel button's key.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // QDialog's own handling of Escape would go straight to reject and leave AuthCancelled
        // false.
        Cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAuth::unload() {
    if (unloaded_) return;
    // Set first, so anything hide() sets off finds the prompt already ended.
    unloaded_ = true;
    open_ = false;
    hide();
    // Cleared now and not at deletion, so AuthForm can build a fresh prompt while this one still
    // waits for deleteLater. Deferred deletion also lets the calling method finish on a live
    // object.
    if (g_auth == this) g_auth = nullptr;
    deleteLater();
}

frmAuth* AuthForm() {
    if (!g_auth) g_auth = new frmAuth;
    return g_auth;
}

bool AuthPromptOpen() {
    return g_auth && g_auth->IsOpen();
}
