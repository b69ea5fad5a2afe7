/*
 * Maps lower-cased class names to creators in one process-wide table, keeping the registered
 * spelling for listing.
 */
#include "platform/controlfactory.h"

#include <QHash>
#include <QObject>

namespace platform {

namespace {
struct Entry {
    QString name;
    ControlCreator creator;
};
QHash<QString, Entry>& registry() {
    static QHash<QString, Entry> r;
    return r;
}
} // namespace

void registerControlClass(const QString& className, ControlCreator creator) {
    // Registering "A.B" and then "a.b" leaves one entry, with the later spelling and creator.
    registry().insert(className.toLower(), Entry{className, std::move(creator)});
}

QObject* createControl(const QString& className, QObject* parent) {
    auto it = registry().constFind(className.toLower());
    // Calling an empty std::function would throw, so it counts as unregistered here.
    if (it == registry().constEnd() || !it->creator) return nullptr;
    return it->creator(parent);
}

bool isControlClassRegistered(const QString& className) {
    return registry().contains(className.toLower());
}

QStringList registeredControlClasses() {
    QStringList out;
    for (const Entry& e : registry())
        out << e.name;
    // QHash iterates in no fixed order.
    out.sort(Qt::CaseInsensitive);
    return out;
}

} // namespace platform
