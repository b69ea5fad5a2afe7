#pragma once
// Controls are created by their registered class names (e.g. "VarnelHexwire.FastSock"). Each control
// library has a register function (registerHexwireControls(), ...) that the program calls at start:
// a static registration object in a library could be dropped by the linker.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace platform {

using ControlCreator = std::function<QObject*(QObject* parent)>;

// Registers (or replaces) a creator under a class name; names compare without regard to case.
void registerControlClass(const QString& className, ControlCreator creator);
// A new control of that class, or nullptr when no library registered it.
QObject* createControl(const QString& className, QObject* parent = nullptr);
bool isControlClassRegistered(const QString& className);
QStringList registeredControlClasses();

} // namespace platform
