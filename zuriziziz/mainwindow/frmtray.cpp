#include "zuriziziz/mainwindow/frmtray.h"

#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/mainwindow/mainpictures.h"

#include <QCloseEvent>
#include <QComboBox>

using namespace zz;

frmTray::frmTray(QWidget* parent) : QWidget(parent), BrushIcon(new QTimer(this)) {
    setObjectName(QStringLiteral("frmTray"));
    BrushIcon->setInterval(frmMain::timing().trayMs);
    connect(BrushIcon, &QTimer::timeout, this, &frmTray::tick);
    // Loading the window adds the icon, then the window hides itself.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = new QSystemTrayIcon(TrayPicture(TrayProgram), this);
        icon_->setToolTip(QStringLiteral("VarnelIRC Zuriziziz "));
        current_ = TrayProgram;
        connect(icon_, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
            frmMain* main = MainForm();
            if (!main) return;
            if (reason == QSystemTrayIcon::Context)
                main->PopupMain(true);
            else if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                main->RunCommand(QStringLiteral("Open"));
        });
        icon_->show();
    }
    hide();
    BrushIcon->start();
}

frmTray::~frmTray() {
    DeleteIcon();
}

void frmTray::DeleteIcon() {
    if (icon_) {
        icon_->hide();
        delete icon_;
    }
}

bool frmTray::HasIcon() const {
    return icon_ && icon_->isVisible();
}

void frmTray::tick() {
    State().MenuShownByKey = false;
    frmMain* main = MainForm();
    if (!main) return;
    int picture = TrayOffline;
    IRCChat* chat = main->IRCChat();
    if (chat && chat->Status() == 3) {
        const QString item = main->ICList->currentText();
        picture = item == QLatin1String("Away")        ? TrayAway
                  : item == QLatin1String("DND")       ? TrayBusy
                  : item == QLatin1String("Invisible") ? TrayInvisible
                                                       : TrayAvailable;
    } else if (chat && chat->Status() != 0) {
        picture = TrayConnecting;
    }
    // Waiting events blink the icon with the oldest event's kind; connecting turns through four frames.
    blinkOn_ = !blinkOn_;
    QString name;
    if (picture == TrayConnecting) {
        connectFrame_ = connectFrame_ % 4 + 1;
        name = QStringLiteral("person-connecting-%1").arg(connectFrame_);
    }
    if (!State().UnansweredEvents.isEmpty() && blinkOn_) {
        picture = TrayMessage;
        // nickname, source, TYPE, target, ...
        const QList<QByteArray> words = State().UnansweredEvents.first().split(' ');
        name = EventPictureName(QString::fromLatin1(words.value(2)), QString::fromLatin1(words.value(3)));
        if (name.isEmpty()) name = QStringLiteral("event-privmsg");
    }
    if (picture != current_ || name != currentName_) {
        current_ = picture;
        currentName_ = name;
        if (icon_) icon_->setIcon(name.isEmpty() ? TrayPicture(picture) : NamedPicture(name));
    }
    if (icon_) {
        QString tip = QStringLiteral("VarnelIRC Zuriziziz ");
        if (!State().UnansweredEvents.isEmpty())
            tip += QStringLiteral("- %1 unanswered").arg(State().UnansweredEvents.size());
        if (icon_->toolTip() != tip) icon_->setToolTip(tip);
    }
}

void frmTray::closeEvent(QCloseEvent* event) {
    if (State().ExitingFlag) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}
