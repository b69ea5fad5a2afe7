/*
 * Joins Qt's arguments afresh on each call unless an override is set.
 */
#include "platform/commandline.h"

#include <QCoreApplication>
#include <QStringList>

namespace platform {

namespace {
std::optional<QString>& overrideLine() {
    static std::optional<QString> line;
    return line;
}
} // namespace

QString CommandLine() {
    if (overrideLine()) return *overrideLine();
    return QCoreApplication::arguments().mid(1).join(u' ');
}

bool CommandLineIs(const QString& upperWord) {
    return CommandLine().toUpper() == upperWord;
}

// An empty string still counts as an override; std::nullopt brings the real arguments back.
void setCommandLineForTesting(std::optional<QString> line) {
    overrideLine() = std::move(line);
}

} // namespace platform
