/*
 * Builds the invitation dialog, fills its channel list from the channel slot table and, on accept,
 * sends one INVITE, MOVE or FJOIN line. Open writes the mode into the shared program state before
 * it constructs the dialog, because the constructor takes the mode from there and picks the
 * captions and the visibility of the Move User box by it. Open then sets Target and the list
 * entries, which CmdAccept_Click reads back when the user accepts.
 */
#include "zuriziziz/channeladmin/frmsendinvite.h"

#include "zuriziziz/channeladmin/admindialog.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

frmSendInvite::frmSendInvite(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSendInvite"));
    // Open creates the dialog without a parent, so closing it is what frees it. The pointer Open
    // returns must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The mode is the one asked for when the dialog was made; it stays until the dialog closes.
    forceJoin_ = State().ForceJoinInvite;
    setWindowTitle(forceJoin_ ? QStringLiteral("Force Join") : QStringLiteral("Send Invitation"));
    auto* grid = new QGridLayout(this);
    Image1 = new QLabel(this);
    Image1->setPixmap(NamedPixmap(EventPictureName(QStringLiteral("INVITE")), 32));
    grid->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    Label1 = HeadingLabel(QString(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(Label1, 0, 1);
    Label2 = new QLabel(forceJoin_ ? QStringLiteral("Force the user to join:")
                                   : QStringLiteral("Send an invitation to join:"),
                        this);
    Label2->setTextFormat(Qt::PlainText);
    grid->addWidget(Label2, 1, 1);
    cboChannels = new QComboBox(this);
    cboChannels->setObjectName(QStringLiteral("cboChannels"));
    grid->addWidget(cboChannels, 2, 1);
    chkMove = new QCheckBox(QStringLiteral("Move User"), this);
    chkMove->setVisible(forceJoin_);
    grid->addWidget(chkMove, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdAccept = new QPushButton(forceJoin_ ? QStringLiteral("&OK") : QStringLiteral("&Send"), this);
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(CmdAccept, &QPushButton::clicked, this, &frmSendInvite::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::close);
    const QColor skin = ToQColor(State().SkinColor);
    for (QWidget* w : std::initializer_list<QWidget*>{this, chkMove}) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, skin);
        w->setPalette(pal);
    }
}

frmSendInvite* frmSendInvite::Open(bool forceJoin, const QByteArray& nickname, const QByteArray& skipChannel) {
    ProgramState& st = State();
    // Has to come before the construction below, since the constructor copies the flag into
    // forceJoin_.
    st.ForceJoinInvite = forceJoin;
    auto* d = new frmSendInvite;
    d->Label1->setText(DecodeIrcxName(nickname));
    d->Target = nickname;
    // Slots are numbered from 1 up to and including Count.
    for (int i = 1; i <= ChannelSlotTable::Count; ++i) {
        const ChannelSlot& s = st.ChannelSlots[i];
        if (!s.InUse) continue;
        // A slot whose window is null or is not a frmChannel falls back on the name stored in the
        // slot itself.
        auto* w = dynamic_cast<frmChannel*>(s.Window.get());
        const QByteArray name = w ? w->MyName : s.ChannelName;
        if (!skipChannel.isEmpty() && name.compare(skipChannel, Qt::CaseInsensitive) == 0) continue;
        d->AddChannel(name);
    }
    // Qt selects the first entry put into an empty box and keeps it selected while others are
    // sorted in ahead of it, so the top entry has to be chosen explicitly.
    if (d->cboChannels->count() > 0) d->cboChannels->setCurrentIndex(0);
    d->show();
    return d;
}

void frmSendInvite::AddChannel(const QByteArray& channel) {
    const QString display = DecodeIrcxName(channel);
    int at = 0;
    // Stops at the first entry that sorts after the new one, so equal names keep their order of
    // arrival: with "#Alpha" and "#beta" listed, "#ALPHA" goes in at index 1.
    while (at < cboChannels->count() && cboChannels->itemText(at).compare(display, Qt::CaseInsensitive) <= 0)
        ++at;
    cboChannels->insertItem(at, display, channel);
}

void frmSendInvite::CmdAccept_Click() {
    // The dialog still exists for a moment after close, so a second click could arrive; the flag
    // keeps it from sending the line twice.
    if (sent_) return;
    sent_ = true;
    // The entry chosen names its own channel, also when two channels look alike.
    const QByteArray channel = cboChannels->currentIndex() < 0 ? QByteArray() : cboChannels->currentData().toByteArray();
    IRCChat* chat = services::frmMain().IRCChat();
    // With no chat object, no nickname or an empty list (current index -1, hence an empty channel)
    // nothing is sent, yet the dialog still closes.
    if (chat && !channel.isEmpty() && !Target.isEmpty()) {
        // The check box counts only in force-join mode. For Target "Bob" and channel "#lobby",
        // checked gives "MOVE Bob #lobby" and unchecked "FJOIN Bob #lobby".
        const QByteArray command = !forceJoin_ ? "INVITE " : chkMove->isChecked() ? "MOVE " : "FJOIN ";
        chat->Send(command + Target + ' ' + channel);
    }
    close();
}
