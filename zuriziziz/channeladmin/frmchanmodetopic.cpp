/*
 * Builds the channel dialog and turns its fields into IRC lines, for a channel yet to be made or
 * for one already open. FormMode stores the channel name first, because setModes and the key
 * encoding depend on it; setModes and setTopic then fill the fields and keep what they were given
 * as a baseline. OK branches on whether the name field is hidden: createChannel joins and sends
 * the whole mode set, while changeChannel compares the fields with the baseline and sends the
 * difference. Modes() serves both paths by turning the controls into one mode string.
 */
#include "zuriziziz/channeladmin/frmchanmodetopic.h"

#include "pembrook/scrollbox.h"
#include "zuriziziz/channeladmin/fields.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace zz;

namespace {
// A QPointer turns null when the dialog is deleted, so Instance and Current never see a dangling
// address.
QPointer<frmChanModeTopic> g_modeTopic;

// The letters the dialog has a control for; every other letter is kept as it came.
constexpr QByteArrayView kShownLetters = "phsmtinwlkD";

// False also when there is no connection object, so callers then take the plain IRC path.
bool ircx() {
    IRCChat* c = services::frmMain().IRCChat();
    return c && c->IRCX();
}

bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}
} // namespace

// An unloaded dialog may still exist as an object; it is not reused but replaced by a new one, so
// fields, baseline and sending_ start afresh.
frmChanModeTopic* frmChanModeTopic::Instance() {
    if (!g_modeTopic || g_modeTopic->Unloaded()) g_modeTopic = new frmChanModeTopic;
    return g_modeTopic;
}

frmChanModeTopic* frmChanModeTopic::Current() {
    return g_modeTopic && !g_modeTopic->Unloaded() ? g_modeTopic.data() : nullptr;
}

frmChanModeTopic::frmChanModeTopic(QWidget* parent) : AdminDialog(parent) {
    setObjectName(QStringLiteral("frmChanModeTopic"));
    setWindowTitle(QStringLiteral("Channel Mode/Topic"));
    auto* box = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    lblInfo->hide();
    box->addWidget(lblInfo);

    auto* grid = new QGridLayout;
    int row = 0;
    lblName = new QLabel(QStringLiteral("Channel:"), this);
    txtChannel = new QLineEdit(this);
    txtChannel->setObjectName(QStringLiteral("txtChannel"));
    txtChannel->setMaxLength(50);
    txtChannel->installEventFilter(this);
    grid->addWidget(lblName, row, 0);
    grid->addWidget(txtChannel, row++, 1);
    lblChannelVis = new QLabel(QStringLiteral("Type:"), this);
    cboViewMode = new QComboBox(this);
    cboViewMode->setObjectName(QStringLiteral("cboViewMode"));
    cboViewMode->addItems({QStringLiteral("Public"), QStringLiteral("Private"), QStringLiteral("Hidden"),
                           QStringLiteral("Secret")});
    grid->addWidget(lblChannelVis, row, 0);
    grid->addWidget(cboViewMode, row++, 1);
    Label2 = new QLabel(QStringLiteral("Topic:"), this);
    txtTopic = new QPlainTextEdit(this);
    txtTopic->setObjectName(QStringLiteral("txtTopic"));
    txtTopic->setTabChangesFocus(true);
    txtTopic->setFixedHeight(txtTopic->fontMetrics().lineSpacing() * 3 + 12);
    txtTopic->installEventFilter(this);
    grid->addWidget(Label2, row, 0, Qt::AlignTop);
    grid->addWidget(txtTopic, row++, 1);
    box->addLayout(grid);

    auto* modes = new QGridLayout;
    // Each box becomes a child of the dialog, which is how the findChildren loop further down
    // reaches it.
    auto check = [this](const char* caption, const char* name) {
        auto* c = new QCheckBox(QString::fromLatin1(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    chkModeM = check("Moderated", "chkModeM");
    chkModeT = check("Only Host Changes Topic", "chkModeT");
    chkModeI = check("Invitation Only", "chkModeI");
    chkModeN = check("No External Messages", "chkModeN");
    chkModeW = check("No Whispering", "chkModeW");
    chkModeD = check("Data Channel", "chkModeD");
    QCheckBox* const order[] = {chkModeM, chkModeT, chkModeI, chkModeN, chkModeW, chkModeD};
    for (int i = 0; i < 6; ++i)
        modes->addWidget(order[i], i / 2, i % 2);
    chkLimit = check("Member Limit:", "chkLimit");
    txtMemberLimit = PlaceScrollBox(this, QStringLiteral("txtMemberLimit"));
    // Zero stands for "no limit": Modes() leaves out the letter l when the number is 0, even with
    // the box ticked.
    txtMemberLimit->setText(0);
    modes->addWidget(chkLimit, 3, 0);
    modes->addWidget(txtMemberLimit, 3, 1, Qt::AlignLeft);
    chkPassword = check("Optional Password:", "chkPassword");
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(32);
    modes->addWidget(chkPassword, 4, 0);
    modes->addWidget(txtPassword, 4, 1);
    box->addLayout(modes);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CmdAccept = new QPushButton(QStringLiteral("&OK"), this);
    CmdAccept->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(CmdAccept);
    buttons->addWidget(CmdCancel);
    box->addLayout(buttons);
    connect(CmdAccept, &QPushButton::clicked, this, &frmChanModeTopic::CmdAccept_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Loading: what the connection offers decides two of the boxes.
    const QColor skin = ToQColor(State().SkinColor);
    for (QCheckBox* c : findChildren<QCheckBox*>()) {
        QPalette pal = c->palette();
        pal.setColor(QPalette::Window, skin);
        c->setPalette(pal);
    }
    // Use 1 keeps these two states as set here, since FormMode returns early for it; uses 2 and 3
    // work them out again.
    chkModeW->setEnabled(ircx());
    chkModeD->setEnabled(State().VoiceRelayActive);
    cboViewMode->setCurrentIndex(0);
}

bool frmChanModeTopic::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A comma separates channel names in a JOIN line, so the key is swallowed before it
        // reaches the name field.
        if (watched == txtChannel && key->text() == QLatin1String(",")) return true;
        // The topic keeps only the line breaks that came with it.
        if (watched == txtTopic && enter) return true;
    }
    return AdminDialog::eventFilter(watched, event);
}

// Sets the dialog up for its use and must run before setModes. Uses 2 and 3 hide the name field,
// and CmdAccept_Click later reads that as "change an open channel". A Value outside 1 to 3 still
// replaces channel_ but leaves the level and the controls alone.
void frmChanModeTopic::FormMode(int Value, const QByteArray& ChannelName, const QByteArray& Modes) {
    channel_ = ChannelName;
    if (Value < 1 || Value > 3) return;
    level_ = Value;
    if (Value == 1) {
        lblInfo->hide();
        lblName->show();
        txtChannel->show();
        return;
    }
    txtChannel->setText(DecodeIrcxName(ChannelName));
    // Channels with a + prefix carry no changeable modes, so even a host is offered at most the
    // topic there.
    const bool plus = ChannelName.startsWith('+') || ChannelName.startsWith("%+");
    // The letter t reserves the topic for hosts. It counts only when the first branch below is not
    // taken: a host of an ordinary channel can edit everything, t or not.
    const bool topicLocked = NextToken(Modes, 1).contains('t');
    QString ending;
    bool modesEditable = false, topicEditable = false;
    if (Value == 2 && !plus) {
        ending = QStringLiteral("can change these channel settings.");
        modesEditable = topicEditable = true;
    } else if (topicLocked) {
        ending = QStringLiteral("you cannot change any settings.");
    } else {
        ending = QStringLiteral("can only change the topic.");
        topicEditable = true;
    }
    lblInfo->setText((Value == 2 ? QStringLiteral("You are a host, and ")
                                 : QStringLiteral("You are not a host in this channel, and ")) +
                     ending);
    for (QWidget* w : std::initializer_list<QWidget*>{cboViewMode, lblChannelVis, chkModeM, chkModeT, chkModeI,
                                                      chkModeN, chkLimit, chkPassword, txtPassword})
        w->setEnabled(modesEditable);
    txtMemberLimit->setEnabled(modesEditable);
    // These two are left out of the list above because the right to edit is not enough: the
    // connection must offer the feature as well.
    chkModeW->setEnabled(modesEditable && ircx());
    chkModeD->setEnabled(modesEditable && State().VoiceRelayActive);
    // Read-only instead of disabled, so a long topic can still be scrolled, selected and copied.
    txtTopic->setReadOnly(!topicEditable);
    Label2->setEnabled(topicEditable);
    lblInfo->show();
    lblName->hide();
    txtChannel->hide();
}

// Splits the mode string into controls and records the baseline for changeChannel. Token 1 holds
// the letters and later tokens their parameters. Should several of p, h and s be present, the last
// test wins, so s beats h and h beats p.
void frmChanModeTopic::setModes(const QByteArray& Modes) {
    const QByteArray letters = NextToken(Modes, 1);
    int view = 0;
    if (letters.contains('p')) view = 1;
    if (letters.contains('h')) view = 2;
    if (letters.contains('s')) view = 3;
    cboViewMode->setCurrentIndex(view);
    chkModeM->setChecked(letters.contains('m'));
    chkModeT->setChecked(letters.contains('t'));
    chkModeI->setChecked(letters.contains('i'));
    chkModeN->setChecked(letters.contains('n'));
    chkModeW->setChecked(letters.contains('w'));
    chkModeD->setChecked(letters.contains('D'));
    const qsizetype l = letters.indexOf('l'), k = letters.indexOf('k');
    chkLimit->setChecked(l >= 0);
    chkPassword->setChecked(k >= 0);
    QByteArray limitToken, keyToken;
    // The parameters follow the order of their letters. In "ntkl abc 25" k comes before l, so the
    // key is token 2 and the limit token 3; in "ntlk 25 abc" it is the other way round.
    if (l >= 0 && k >= 0) {
        limitToken = NextToken(Modes, l < k ? 2 : 3);
        keyToken = NextToken(Modes, l < k ? 3 : 2);
    } else if (l >= 0) {
        limitToken = NextToken(Modes, 2);
    } else if (k >= 0) {
        keyToken = NextToken(Modes, 2);
    }
    txtMemberLimit->setText(limitToken.isEmpty() ? QVariant(0) : QVariant(QString::fromLatin1(limitToken)));
    txtPassword->setText(DecodeForTarget(keyToken, QByteArrayView(channel_)));
    // The baseline key and limit are read back from the fields, not taken from the tokens.
    // Whatever a field does to its value is then on both sides of the comparison, and an untouched
    // field counts as unchanged.
    givenKey_ = keyBytes();
    givenLimit_ = limit();
    givenModes_ = Modes;
    // Letters without a control are collected here and put back by Modes(). Without this they
    // would be missing from the new set, and changeChannel would send their removal.
    otherLetters_.clear();
    for (char c : letters)
        if (!kShownLetters.contains(c)) otherLetters_ += c;
}

// Text that is not a number gives 0, which means no limit; a fraction is rounded to the nearest
// whole number, halves away from zero.
qint64 frmChanModeTopic::limit() const {
    return qint64(std::llround(txtMemberLimit->Text().toDouble()));
}

QByteArray frmChanModeTopic::keyBytes() const {
    return EncodeForTarget(txtPassword->text(), QByteArrayView(channel_));
}

// Writes all letters first and then the parameters, l before k in both parts, the order setModes
// relies on. With T, N, a limit of 25 and a key encoded as abc the result is "tnlk 25 abc".
QByteArray frmChanModeTopic::Modes() const {
    static const char* const views[] = {"", "p", "h", "s"};
    // The bound turns an index of -1, a combo box with no choice, into Public, which adds no
    // letter.
    QByteArray letters = views[qBound(0, cboViewMode->currentIndex(), 3)];
    const std::pair<QCheckBox*, char> boxes[] = {{chkModeM, 'm'}, {chkModeT, 't'}, {chkModeI, 'i'},
                                                 {chkModeN, 'n'}, {chkModeW, 'w'}, {chkModeD, 'D'}};
    for (const auto& [box, letter] : boxes)
        if (box->isChecked()) letters += letter;
    letters += otherLetters_;
    // A ticked box without a usable value adds neither letter nor parameter. On an open channel
    // that makes changeChannel remove the old limit or key.
    const bool withLimit = chkLimit->isChecked() && limit() != 0;
    const bool withKey = chkPassword->isChecked() && !txtPassword->text().isEmpty();
    if (withLimit) letters += 'l';
    if (withKey) letters += 'k';
    if (withLimit) letters += ' ' + QByteArray::number(limit());
    if (withKey) letters += ' ' + keyBytes();
    return letters;
}

void frmChanModeTopic::setTopic(const QString& Topic) {
    txtTopic->setPlainText(EscapedNewlinesToLines(Topic));
    // Compared as the field gives it back, its line breaks made plain.
    givenTopic_ = txtTopic->toPlainText();
}

QString frmChanModeTopic::Topic() const {
    // An IRC message ends at a line break, so the breaks must be escaped before the topic goes
    // into a TOPIC line.
    return LinesToEscapedNewlines(txtTopic->toPlainText());
}

void frmChanModeTopic::CmdAccept_Click() {
    // A second OK while a join waits for its rating check sends nothing more.
    if (sending_ || Unloaded()) return;
    // isHidden() reports only an explicit hide of the field itself, the one FormMode does, and
    // does not depend on whether the dialog is on screen.
    if (!txtChannel->isHidden())
        createChannel();
    else
        changeChannel();
}

void frmChanModeTopic::createChannel() {
    const QString name = txtChannel->text();
    // A refused name leaves the dialog open with nothing sent, and sending_ is still false, so OK
    // can be pressed again.
    if (!TypedChannelNameAccepted(name, this)) return;
    const bool onIrcx = ircx();
    QByteArray channel;
    // A typed prefix decides the kind of channel, even on an IRCX server. A bare name such as
    // Lobby gets "%#" on IRCX and "#" elsewhere, before the encoded name.
    if (startsWithAny(name, {"%#", "%&", "%+"}))
        channel = EncodeIrcxName(name);
    else if (startsWithAny(name, {"#", "&", "+"}))
        channel = EncodeForTarget(name, QByteArrayView());
    else
        channel = onIrcx ? "%#" + EncodeIrcxName(name) : "#" + EncodeForTarget(name, QByteArrayView());
    const QByteArray topic = EncodeForTarget(Topic(), QByteArrayView(channel));
    const QByteArray modes = Modes();
    const QByteArray topicLine = "TOPIC " + channel + " :" + topic;
    // Set before the join check and never cleared, so this dialog sends one join at most; another
    // attempt needs a new instance.
    sending_ = true;
    hide();
    // The rating check may let other events run for a while; everything it needs was taken above.
    const QPointer<frmChanModeTopic> self(this);
    // CREATE carries the modes in the same line, so only the topic is left over. It is stored in
    // the program state instead of being sent here.
    if (onIrcx) {
        const QByteArray line = "CREATE " + channel + ' ' + (State().ServerLevel == 1 ? "" : "c") + modes;
        if (SendJoinChecked(line, this)) {
            State().PendingTopicCommand = topicLine;
            State().OwnTopicPending = true;
        }
    } else if (SendJoinChecked("JOIN " + channel, this)) {
        // A plain JOIN takes no modes, so topic and modes follow as lines of their own. The
        // connection is fetched again because it may have gone during the check.
        if (IRCChat* c = services::frmMain().IRCChat()) {
            c->Send(topicLine);
            c->Send("MODE " + channel + ' ' + modes);
        }
    }
    // The dialog closes whether or not the join went out. If it was deleted meanwhile, self is
    // null and no member may be touched.
    if (self) accept();
}

// Sends at most one TOPIC and one MODE line, each only if something differs from the baseline.
// Without a connection nothing is sent, yet the dialog still closes.
void frmChanModeTopic::changeChannel() {
    IRCChat* chat = services::frmMain().IRCChat();
    if (chat && txtTopic->toPlainText() != givenTopic_)
        chat->Send("TOPIC " + channel_ + " :" + EncodeForTarget(Topic(), QByteArrayView(channel_)));

    const QByteArray oldLetters = NextToken(givenModes_, 1);
    const QByteArray now = Modes();
    const QByteArray newLetters = NextToken(now, 1);
    const QByteArray key = keyBytes();
    // Covers a key replaced by another. Servers commonly refuse a new key while one is set, so the
    // old one is removed and the new one added in the same line, as in "-k+k old new".
    const bool keyChanged = !givenKey_.isEmpty() && !txtPassword->text().isEmpty() && givenKey_ != key;
    QByteArray removed, added;
    // Parameters must stand in the order of their letters across the whole change. Removals are
    // therefore gathered first, as they come first in the line.
    QList<QByteArray> params;
    for (char c : oldLetters) {
        if (newLetters.contains(c)) continue;
        removed += c;
        // Removing a key needs the old key as parameter; removing a limit takes none.
        if (c == 'k') params << givenKey_;
    }
    if (keyChanged) {
        removed += 'k';
        params << givenKey_;
    }
    for (char c : newLetters) {
        if (oldLetters.contains(c)) {
            // A limit that stays on but has a new number is simply set again; no removal is needed
            // first.
            if (c == 'l' && limit() != givenLimit_) {
                added += 'l';
                params << QByteArray::number(limit());
            }
            continue;
        }
        added += c;
        if (c == 'k') params << key;
        if (c == 'l') params << QByteArray::number(limit());
    }
    if (keyChanged) {
        added += 'k';
        params << key;
    }
    // Example: from "ntl 20" to "mnl 30" the letter t is gone, m is new and the limit differs,
    // which gives "-t+ml 30".
    QByteArray change;
    if (!removed.isEmpty()) change += '-' + removed;
    if (!added.isEmpty()) change += '+' + added;
    if (!params.isEmpty()) change += ' ' + params.join(' ');
    if (chat && !change.isEmpty()) chat->Send("MODE " + channel_ + ' ' + change);
    accept();
}
