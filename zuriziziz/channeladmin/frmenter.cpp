/*
 * Builds the prompt for a channel name and key, and turns what was entered into a JOIN or IDENTIFY
 * request. The constructor lays out the plain form; PasswordMode swaps the name field for a
 * heading but still fills the hidden field, because chosenName compares that field with Channel to
 * decide whether the stored bytes can be sent. The OK button, Enter in the password field and
 * accept() lead to CmdAccept_Click, which checks the name, encodes name and key, sends, and
 * closes. State().IdentifyMode, read at that moment, picks the command.
 */
#include "zuriziziz/channeladmin/frmenter.h"

#include "platform/messagebox.h"
#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/skin.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace zz;

namespace {

bool hasStandardPrefix(QStringView name) {
    return name.startsWith(u'#') || name.startsWith(u'&') || name.startsWith(u'+');
}

bool hasIrcxPrefix(QStringView name) {
    return name.startsWith(u"%#") || name.startsWith(u"%&") || name.startsWith(u"%+");
}

// The same six prefixes as the two tests above, but looked for in the encoded bytes, since
// chosenName must judge the name that goes out and not the typed text.
bool hasChannelPrefix(QByteArrayView name) {
    return name.startsWith("#") || name.startsWith("&") || name.startsWith("+") || name.startsWith("%#") ||
           name.startsWith("%&") || name.startsWith("%+");
}

// False also when there is no connection object; a name without a prefix then gets "#".
bool onIrcxServer() {
    IRCChat* chat = services::frmMain().IRCChat();
    return chat && chat->IRCX();
}

} // namespace

frmEnter::frmEnter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEnter"));
    setWindowTitle(QStringLiteral("Enter Channel"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    FillWithSkin(this);
    Main = new QWidget(this);
    Main->setObjectName(QStringLiteral("Main"));
    FillWithSkin(Main);

    Image1 = new QLabel(Main);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Image1->hide();
    Label3 = new QLabel(QStringLiteral("#Channel"), Main);
    Label3->setObjectName(QStringLiteral("Label3"));
    // A channel name from the server: shown as it is, "&" included.
    Label3->setTextFormat(Qt::PlainText);
    QFont heading = Label3->font();
    heading.setBold(true);
    heading.setPointSizeF(12);
    Label3->setFont(heading);
    Label3->hide();
    Label1 = new QLabel(QStringLiteral("Enter the name of a new or existing channel:"), Main);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtChannel = new QLineEdit(Main);
    txtChannel->setObjectName(QStringLiteral("txtChannel"));
    txtChannel->setMaxLength(50);
    // A comma separates channels on the wire: it never gets into a name, typed or pasted.
    txtChannel->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), txtChannel));
    txtChannel->installEventFilter(this);
    Label2 = new QLabel(QStringLiteral("Optional Password:"), Main);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtPassword = new QLineEdit(Main);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(32);
    txtPassword->installEventFilter(this);
    Label2->setBuddy(txtPassword);
    CmdAccept = new QPushButton(QStringLiteral("&OK"), Main);
    CmdAccept->setObjectName(QStringLiteral("CmdAccept"));
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), Main);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(CmdAccept, &QPushButton::clicked, this, &frmEnter::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmEnter::reject);

    auto* head = new QHBoxLayout;
    head->addWidget(Image1);
    head->addWidget(Label3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    auto* inner = new QVBoxLayout(Main);
    inner->addLayout(head);
    inner->addWidget(Label1);
    inner->addWidget(txtChannel);
    inner->addWidget(Label2);
    inner->addWidget(txtPassword);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Main);
    setTabOrder(txtChannel, txtPassword);
    setTabOrder(txtPassword, CmdAccept);
    setTabOrder(CmdAccept, CmdCancel);
    // Image1 and Label3 are hidden and take no room in this height, so PasswordMode has to compute
    // it again after showing them.
    setFixedSize(330, sizeHint().height());
    // rect() must already have the final size for the centring to be right, so this follows
    // setFixedSize.
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());

    // Once the dialog is up, the whole channel name is selected, ready to be typed over.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { txtChannel->selectAll(); });
    Timer1->start();
}

void frmEnter::PasswordMode(const QByteArray& ChannelName) {
    setWindowTitle(QStringLiteral("Channel Password"));
    txtChannel->hide();
    Label3->setText(DecodeIrcxName(ChannelName));
    Channel = ChannelName;
    // The field is hidden now but still read on OK: its text goes through the name check, and
    // while it equals the decoded Channel, chosenName sends the bytes of Channel.
    txtChannel->setText(Label3->text());
    Label1->setText(QStringLiteral("Channel has an entrance password."));
    Label2->setText(QStringLiteral("Enter Password:"));
    Image1->show();
    Label3->show();
    // The heading stands above the explanation now.
    setFixedSize(330, sizeHint().height());
}

// Enter in the name field moves on instead of pressing the default OK button; in the password
// field it sends. Returning true consumes the key, so the dialog does not act on the same Enter
// again.
bool frmEnter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtChannel) {
                // By the tab order set in the constructor this leads to txtPassword.
                focusNextChild();
                return true;
            }
            if (watched == txtPassword) {
                CmdAccept_Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Settles the encoding first and the prefix last. A typed "Lobby" has no prefix: the server type
// picks the encoder, and if the result still has none, it gets "%#" in front on an IRCX server and
// "#" elsewhere.
QByteArray frmEnter::chosenName() const {
    const QString typed = txtChannel->text();
    QByteArray name;
    // An unchanged display name stands for the stored bytes, which go out without a trip through
    // the encoder.
    if (!Channel.isEmpty() && DecodeIrcxName(Channel) == typed) {
        name = Channel;
    } else if (hasIrcxPrefix(typed)) {
        // IRCX channels are named in the escaped UTF-8 form, whatever the server.
        name = EncodeIrcxName(typed);
    } else if (hasStandardPrefix(typed)) {
        // No target is passed, because this text is itself the channel name.
        name = EncodeForTarget(typed, QByteArrayView());
    } else {
        name = onIrcxServer() ? EncodeIrcxName(typed) : EncodeForTarget(typed, QByteArrayView());
    }
    if (!hasChannelPrefix(name)) name.prepend(onIrcxServer() ? "%#" : "#");
    return name;
}

void frmEnter::CmdAccept_Click() {
    // The join may wait for the channel's rating while events run; a second OK meanwhile sends nothing.
    if (sending_) return;
    if (!TypedChannelNameAccepted(txtChannel->text(), this)) return;
    const QByteArray name = chosenName();
    // The key is encoded with the channel as its target, so the name must be settled first.
    const QByteArray key = EncodeForTarget(txtPassword->text(), name);
    // Set after the name check, so that a refused name can be corrected and sent with another OK.
    sending_ = true;
    QPointer<frmEnter> self(this);
    if (State().IdentifyMode) {
        if (IRCChat* chat = services::frmMain().IRCChat()) chat->Send("IDENTIFY " + name + ' ' + key);
    } else {
        State().AutoJoining = false;
        SendJoinChecked("JOIN " + name + ' ' + key, this);
    }
    // The dialog may have been deleted while the join check ran events; no member may be touched
    // then.
    if (!self) return;
    txtPassword->clear();
    // The base version is named on purpose: this class's accept() leads back to CmdAccept_Click,
    // which would return at once because sending_ is set, and the dialog would stay open.
    QDialog::accept();
}
