#include "zuriziziz/mainwindow/toolbars.h"

#include "zuriziziz/core/formatcodes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {
void setBack(QWidget* w, int32_t colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, zz::ToQColor(colour));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}
} // namespace

ChanToolbar::ChanToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChanToolbar"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    lay->addWidget(addButton(QStringLiteral("Enter"), QStringLiteral("Enter")));
    lay->addWidget(addButton(QStringLiteral("Create"), QStringLiteral("Create")));
    leaveAll_ = addButton(QStringLiteral("Leave All"), QStringLiteral("Leave"));
    leaveAll_->setEnabled(false);
    lay->addWidget(leaveAll_);
    lay->addWidget(addButton(QStringLiteral("Refresh"), QStringLiteral("Refresh")));
    registered_ = new QCheckBox(QStringLiteral("Registered Only"), this);
    registered_->setObjectName(QStringLiteral("chkRegistered"));
    lay->addWidget(registered_);
    lay->addStretch(1);
}

QToolButton* ChanToolbar::addButton(const QString& key, const QString& caption) {
    auto* b = new QToolButton(this);
    b->setObjectName(key);
    b->setText(caption);
    b->setToolTip(key);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this, key] { Press(key); });
    return b;
}

int ChanToolbar::Registered() const {
    return registered_->isChecked() ? 1 : 0;
}

void ChanToolbar::setRegistered(int value) {
    registered_->setChecked(value != 0);
}

bool ChanToolbar::EnablePart() const {
    return leaveAll_->isEnabled();
}

void ChanToolbar::setEnablePart(bool on) {
    leaveAll_->setEnabled(on);
}

void ChanToolbar::FrameColor(int32_t colour) {
    setBack(this, colour);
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
