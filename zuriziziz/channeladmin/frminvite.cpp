/*
 * Turns one contact event line into a modeless window and the user's click into an answer. Open
 * reads the line, words the window for an invitation or a request, and keeps in Channel the
 * undecoded name the answer will use. The kind has no field of its own: IsRequest reads it back
 * from the window title, and both click handlers depend on it. Accepting joins the channel or
 * hands the requester to the buddy list; rejecting a request sends a WATCH line, while rejecting
 * an invitation just closes.
 */
#include "zuriziziz/channeladmin/frminvite.h"

#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace zz;

namespace {
// Both the title shown and the mark of a request: IsRequest compares the window title with it, so
// giving a window another title changes what its buttons do.
const QString kRequestTitle = QStringLiteral("Subscription Request");
}

frmInvite::frmInvite(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInvite"));
    // Closing frees the window, so a caller that keeps the pointer from Open must expect it to
    // become invalid.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Invitation"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);
    auto* grid = new QGridLayout(this);
    Image1 = new QLabel(this);
    Image1->setPixmap(NamedPixmap(EventPictureName(QStringLiteral("INVITE")), 32));
    grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    Label1 = HeadingLabel(QStringLiteral("#Channel"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(Label1, 0, 1);
    Label2 = new QLabel(QStringLiteral("You have received an invitation from %1 to join this channel."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The text will hold a name from the server, which must not be read as markup.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    grid->addWidget(Label2, 1, 1);
    Main2 = new QWidget(this);
    auto* buttons = new QHBoxLayout(Main2);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    CmdAccept = new QPushButton(QStringLiteral("&Accept"), Main2);
    CmdCancel = new QPushButton(QStringLiteral("&Reject"), Main2);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    grid->addWidget(Main2, 2, 0, 1, 2);
    connect(CmdAccept, &QPushButton::clicked, this, &frmInvite::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmInvite::CmdCancel_Click);
}

frmInvite* frmInvite::Open(const QString& EventLine) {
    const QString source = NextToken(EventLine, 1);
    const QString type = NextToken(EventLine, 2).toUpper();
    const QString argument = NextToken(EventLine, 3);
    // Tested before the window is made, so another type leaves nothing to free.
    if (type != QLatin1String("INVITE") && type != QLatin1String("REQUEST")) return nullptr;
    auto* d = new frmInvite;
    const QString from = DecodeIrcxName(NarrowChars(source));
    if (type == QLatin1String("INVITE")) {
        d->Channel = NarrowChars(argument);
        d->Label1->setText(DecodeIrcxName(d->Channel));
        d->Label2->setText(QStringLiteral("You have received an invitation from ") + from +
                           QStringLiteral(" to join this channel."));
    } else {
        d->setWindowTitle(kRequestTitle);
        d->Image1->setPixmap(NamedPixmap(EventPictureName(QStringLiteral("REQUEST")), 32));
        // The requester takes the channel's place: the undecoded source is what the two buttons
        // pass on.
        d->Channel = NarrowChars(source);
        d->Label1->setText(from);
        // A removal is only news, with nothing to accept. The caption "&Close" set here is also
        // what CmdCancel_Click tests to send nothing.
        if (argument.toUpper() == QLatin1String("U")) {
            d->Label2->setText(QStringLiteral("The contact has been removed from your contact list at his/her request."));
            d->CmdAccept->hide();
            d->CmdCancel->setText(QStringLiteral("&Close"));
        } else {
            d->Label2->setText(QStringLiteral(
                "This person would like to see your online presence and add you to their contact list."));
        }
        // Wide enough for the heading.
        d->Label2->setMinimumWidth(d->Label1->sizeHint().width());
    }
    d->show();
    return d;
}

bool frmInvite::IsRequest() const {
    return windowTitle() == kRequestTitle;
}

void frmInvite::CmdAccept_Click() {
    if (answered_) return;
    // Set before the join, whose check may run events in which a second click could arrive.
    answered_ = true;
    State().AutoJoining = false;
    const QPointer<frmInvite> self(this);
    if (!IsRequest()) {
        // The rating check may let other events run: the dialog is out of the way meanwhile.
        hide();
        SendJoinChecked("JOIN " + Channel, this);
    } else if (frmMain* main = MainForm(); main && main->BuddyList) {
        main->BuddyList->UpdateStatic(WidenBytes(Channel), true);
    }
    // Hiding did not free the window; close() does, unless it was deleted meanwhile.
    if (self) close();
}

void frmInvite::CmdCancel_Click() {
    if (answered_) return;
    answered_ = true;
    // Just a refused request is answered: for the requester "Ann" the line is "WATCH --Ann".
    if (CmdCancel->text() != QLatin1String("&Close") && IsRequest())
        if (IRCChat* chat = services::frmMain().IRCChat()) chat->Send("WATCH --" + Channel);
    close();
}
