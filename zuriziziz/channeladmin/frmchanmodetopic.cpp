#include "zuriziziz/channeladmin/frmchanmodetopic.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

namespace {
QPointer<frmChanModeTopic> g_modeTopic;

const struct {
    char letter;
    const char* caption;
} kModes[] = {{'n', "No outside messages"}, {'t', "Only hosts change the topic"}, {'m', "Moderated"},
              {'i', "Invitation only"},     {'s', "Secret"},                      {'p', "Private"}};

bool letterSet(const QByteArray& modes, char letter) {
    return modes.left(modes.indexOf(' ') < 0 ? modes.size() : modes.indexOf(' ')).contains(letter);
}
} // namespace

frmChanModeTopic* frmChanModeTopic::Instance() {
    if (!g_modeTopic || g_modeTopic->Unloaded()) g_modeTopic = new frmChanModeTopic;
    return g_modeTopic;
}

frmChanModeTopic* frmChanModeTopic::Current() {
    return g_modeTopic && !g_modeTopic->Unloaded() ? g_modeTopic.data() : nullptr;
}

frmChanModeTopic::frmChanModeTopic(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmChanModeTopic"));
    auto* box = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setWordWrap(true);
    box->addWidget(lblInfo);
    auto* form = new QFormLayout;
    txtChannel = new QLineEdit(this);
    txtChannel->setObjectName(QStringLiteral("txtChannel"));
    form->addRow(QStringLiteral("Channel:"), txtChannel);
    txtTopic = new QLineEdit(this);
    txtTopic->setObjectName(QStringLiteral("txtTopic"));
    form->addRow(QStringLiteral("Topic:"), txtTopic);
    box->addLayout(form);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const auto& m : kModes) {
        auto* c = new QCheckBox(QString::fromLatin1(m.caption), this);
        ModeBoxes.insert(m.letter, c);
        grid->addWidget(c, i / 2, i % 2);
        ++i;
    }
    box->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmChanModeTopic::CmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmChanModeTopic::FormMode(int Value, const QByteArray& ChannelName, const QByteArray& Modes) {
    level_ = Value;
    channel_ = ChannelName;
    oldModes_ = Modes;
    const bool create = Value == 1;
    setWindowTitle(create ? QStringLiteral("Create Channel") : QStringLiteral("Channel Settings"));
    txtChannel->setVisible(create);
    lblInfo->setVisible(!create);
    const bool plus = ChannelName.startsWith('+') || ChannelName.startsWith("%+");
    if (Value == 2) {
        lblInfo->setText(QStringLiteral("You are a host, and ") +
                         (plus ? QStringLiteral("cannot change any settings.") : QStringLiteral("can change these channel settings.")));
    } else if (Value == 3) {
        lblInfo->setText(QStringLiteral("You are not a host in this channel, and ") +
                         (letterSet(Modes, 't') ? QStringLiteral("you cannot change any settings.")
                                                : QStringLiteral("can only change the topic.")));
    }
    const bool modesEditable = Value != 3 && !plus;
    for (QCheckBox* c : std::as_const(ModeBoxes))
        c->setEnabled(modesEditable);
    txtTopic->setEnabled(Value != 3 || !letterSet(Modes, 't'));
}

void frmChanModeTopic::setModes(const QByteArray& Modes) {
    for (auto it = ModeBoxes.cbegin(); it != ModeBoxes.cend(); ++it)
        it.value()->setChecked(letterSet(Modes, it.key()));
    if (level_ != 1) oldModes_ = Modes;
}

QByteArray frmChanModeTopic::Modes() const {
    QByteArray letters;
    for (auto it = ModeBoxes.cbegin(); it != ModeBoxes.cend(); ++it)
        if (it.value()->isChecked()) letters += it.key();
    return letters;
}

void frmChanModeTopic::setTopic(const QString& Topic) {
    txtTopic->setText(Topic);
    oldTopic_ = Topic;
}

QString frmChanModeTopic::Topic() const {
    return txtTopic->text();
}

void frmChanModeTopic::CmdOK_Click() {
    IRCChat* chat = services::frmMain().IRCChat();
    if (chat && level_ == 1) {
        QString name = txtChannel->text().trimmed();
        if (name.isEmpty()) return;
        QByteArray channel;
        if (name.startsWith(u'#') || name.startsWith(u'&') || name.startsWith(u'+') || name.startsWith(u'%'))
            channel = EncodeForTarget(name, QStringView(name));
        else
            channel = "%#" + EncodeIrcxName(name);
        const QByteArray modes = Modes();
        if (chat->IRCX())
            SendJoinChecked("CREATE " + channel + (modes.isEmpty() ? QByteArray() : ' ' + modes), window());
        else
            SendJoinChecked("JOIN " + channel, window());
    } else if (chat) {
        QByteArray plus, minus;
        for (auto it = ModeBoxes.cbegin(); it != ModeBoxes.cend(); ++it) {
            if (!it.value()->isEnabled()) continue;
            const bool was = letterSet(oldModes_, it.key());
            if (it.value()->isChecked() && !was) plus += it.key();
            if (!it.value()->isChecked() && was) minus += it.key();
        }
        if (!plus.isEmpty() || !minus.isEmpty())
            chat->Send("MODE " + channel_ + ' ' + (plus.isEmpty() ? QByteArray() : '+' + plus) +
                       (minus.isEmpty() ? QByteArray() : '-' + minus));
        if (txtTopic->isEnabled() && txtTopic->text() != oldTopic_)
            chat->Send("TOPIC " + channel_ + " :" + EncodeForTarget(txtTopic->text(), QByteArrayView(channel_)));
    }
    accept();
}
