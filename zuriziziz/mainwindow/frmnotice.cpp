#include "zuriziziz/mainwindow/frmnotice.h"

#include "zuriziziz/core/programstate.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

using namespace zz;

frmNotice::frmNotice(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), TimerClose(new QTimer(this)) {
    setObjectName(QStringLiteral("frmNotice"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* lay = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        labels_ << l;
        lay->addWidget(l);
    }
    setStyleSheet(QStringLiteral("frmNotice { background: #fffbe6; border: 1px solid #a0a0a0; }"));
    TimerClose->setSingleShot(true);
    TimerClose->setInterval(8000);
    connect(TimerClose, &QTimer::timeout, this, &frmNotice::CloseForm);
}

frmNotice::~frmNotice() {
    State().PopupState = PopupClosed;
}

void frmNotice::ShowNotice(const QStringList& lines, std::function<void()> onClick) {
    lines_ = lines;
    onClick_ = std::move(onClick);
    for (int i = 0; i < labels_.size(); ++i)
        labels_[i]->setText(i < lines.size() ? lines[i] : QString());
    adjustSize();
    resize(qMax(width(), 160), qMax(height(), 80));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    State().PopupState = PopupShowing;
    show();
    TimerClose->start();
}

void frmNotice::CloseForm() {
    State().PopupState = PopupClosing;
    TimerClose->stop();
    close();
}

void frmNotice::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    std::function<void()> action = onClick_;
    CloseForm();
    if (action) action();
}
