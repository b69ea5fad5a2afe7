/*
 * Registers a creating function for each entry field under its class name, so that the control
 * factory can make one from the name alone. The functions capture nothing and can run at any later
 * time.
 */
#include "pembrook/pembrook.h"

#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/ipbox.h"
#include "pembrook/scrollbox.h"
#include "platform/controlfactory.h"

namespace pembrook {

namespace {

template <typename Control> void registerControl(const char* name) {
    platform::registerControlClass(QString::fromLatin1(name), [](QObject* parent) -> QObject* {
        auto* widgetParent = qobject_cast<QWidget*>(parent);
        auto* control = new Control(widgetParent);
        // A widget cannot be the child of a plain object; it goes when that object goes.
        if (parent && !widgetParent) QObject::connect(parent, &QObject::destroyed, control, &QObject::deleteLater);
        // The empty bag brings the control to its placement state; for an IPBox this clears the
        // constructor's 255s and unlocks its separators.
        control->ReadProperties({});
        return control;
    });
}

} // namespace

} // namespace pembrook

void registerPembrookControls() {
    using namespace pembrook;
    registerValueTypes();
    registerControl<ScrollBox>("VarnelPembrook.ScrollBox");
    registerControl<ClockBox>("VarnelPembrook.ClockBox");
    registerControl<DateBox>("VarnelPembrook.DateBox");
    registerControl<IPBox>("VarnelPembrook.IPBox");
}
