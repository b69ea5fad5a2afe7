#include "platform/hiddenwindows.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QWidget>

namespace platform {

namespace {

class HiddenWindowWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        // The repaint sees the store smaller than the window and paints all of it again when shown.
        if (w->isWindow() && !w->isVisible())
            if (QBackingStore* store = w->backingStore(); store && !store->size().isEmpty()) store->resize(QSize(0, 0));
        return false;
    }
};

} // namespace

void ReleaseStoresOfHiddenWindows(QApplication* app) {
    const QString name = QStringLiteral("zzHiddenWindowWatch");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* watch = new HiddenWindowWatch(app);
    watch->setObjectName(name);
    app->installEventFilter(watch);
}

} // namespace platform
