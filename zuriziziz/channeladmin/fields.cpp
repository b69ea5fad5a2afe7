/*
 * Creates the library's entry fields by registered class name and falls back to constructing the
 * widget directly, so the caller gets a field of the requested type either way. The field is
 * parented to the given widget and carries the given object name.
 */
#include "zuriziziz/channeladmin/fields.h"

#include "pembrook/clockbox.h"
#include "pembrook/datebox.h"
#include "pembrook/pembrook.h"
#include "pembrook/scrollbox.h"
#include "platform/controlfactory.h"

namespace zz {
namespace {

template <class T> T* place(QWidget* parent, const QString& className, const QString& name) {
    if (!platform::isControlClassRegistered(className)) registerPembrookControls();
    QObject* made = platform::createControl(className, parent);
    T* field = qobject_cast<T*>(made);
    // A null result and a control of another type both land here; deleting null does nothing, so
    // one branch serves both.
    if (!field) {
        delete made;
        field = new T(parent);
    }
    field->setParent(parent);
    field->setObjectName(name);
    return field;
}

} // namespace

pembrook::ScrollBox* PlaceScrollBox(QWidget* parent, const QString& name) {
    return place<pembrook::ScrollBox>(parent, QStringLiteral("VarnelPembrook.ScrollBox"), name);
}

pembrook::ClockBox* PlaceClockBox(QWidget* parent, const QString& name) {
    return place<pembrook::ClockBox>(parent, QStringLiteral("VarnelPembrook.ClockBox"), name);
}

pembrook::DateBox* PlaceDateBox(QWidget* parent, const QString& name) {
    return place<pembrook::DateBox>(parent, QStringLiteral("VarnelPembrook.DateBox"), name);
}

} // namespace zz
