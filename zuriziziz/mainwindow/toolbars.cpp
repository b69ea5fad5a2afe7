#include "zuriziziz/mainwindow/toolbars.h"

#include "dovecrest/dovecrest.h"
#include "platform/controlfactory.h"
#include "zuriziziz/core/formatcodes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {
int leaveAllIndex(const Dovecrest* bar) {
    for (int i = 1; i <= bar->ButtonCount(); ++i)
        if (bar->ButtonKey(i) == QLatin1String("Leave All")) return i;
    return 0;
}

void setBack(QWidget* w, int32_t colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, zz::ToQColor(colour));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}
} // namespace

ChanToolbar::ChanToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChanToolbar"));
    if (!platform::isControlClassRegistered(Dovecrest::className())) registerDovecrestControls();
    bar_ = qobject_cast<Dovecrest*>(platform::createControl(Dovecrest::className(), this));
    if (!bar_) bar_ = new Dovecrest(this);
    bar_->setAutoSize(true);
    // Key, caption and tool tip of each button.
    const char* const buttons[][3] = {{"Enter", "Enter", "Enter a channel (Alt+E)"},
                                      {"Create", "Create", "Create a channel (Alt+C)"},
                                      {"Leave All", "Leave", "Leave every channel (Alt+L)"},
                                      {"Refresh", "Refresh", "Refresh the channel list"}};
    for (const auto& b : buttons)
        bar_->AddButton(QString::fromLatin1(b[0]), Dovecrest::StyleButton, QPixmap(), QString::fromLatin1(b[2]),
                        QColor(0xFF, 0x00, 0xFF), true, QString::fromLatin1(b[1]));
    bar_->setButtonEnabled(leaveAllIndex(bar_), false);
    connect(bar_, &Dovecrest::ButtonClick, this, [this](int, const QString& key) { Press(key); });
    registered_ = new QCheckBox(QStringLiteral("Registered Only"), this);
    registered_->setObjectName(QStringLiteral("chkRegistered"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(bar_);
    lay->addWidget(registered_);
    lay->addStretch(1);
}

int ChanToolbar::Registered() const {
    return registered_->isChecked() ? 1 : 0;
}

void ChanToolbar::setRegistered(int value) {
    registered_->setChecked(value != 0);
}

bool ChanToolbar::EnablePart() const {
    return bar_->ButtonEnabled(leaveAllIndex(bar_));
}

void ChanToolbar::setEnablePart(bool on) {
    bar_->setButtonEnabled(leaveAllIndex(bar_), on);
}

void ChanToolbar::FrameColor(int32_t colour) {
    setBack(this, colour);
    bar_->setBackColor(zz::ToQColor(colour));
}

void ChanToolbar::Press(const QString& Key) {
    QString key = Key;
    emit ButtonPressed(key);
}

NickToolbar::NickToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NickToolbar"));
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(QStringLiteral("Find a nickname or type a /command"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(txtSearch);
    connect(txtSearch, &QLineEdit::returnPressed, this, [this] {
        QString text = txtSearch->text();
        txtSearch->clear();
        emit Search(text);
    });
    setFocusProxy(txtSearch);
}

void NickToolbar::FrameColor(int32_t colour) {
    setBack(this, colour);
}
