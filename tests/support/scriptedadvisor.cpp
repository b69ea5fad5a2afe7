/*
 * Stands in for the content advisor by logging each rating call as text and answering from public
 * fields the test sets. The constructor installs the object and the destructor uninstalls it, so
 * it must outlive the code under test that asks for ratings. Details handed out by a check are
 * counted until they are freed.
 */
#include "tests/support/scriptedadvisor.h"

#include <QString>

#include <cstdint>

namespace zztest {

namespace {
// A pointer value would change from run to run; this keeps the logged lines comparable.
QString ownerText(QWidget* owner) {
    return owner ? QStringLiteral("window") : QStringLiteral("none");
}
} // namespace

ScriptedAdvisor::ScriptedAdvisor() {
    platform::setContentAdvisorForTesting(this);
}

ScriptedAdvisor::~ScriptedAdvisor() {
    // Sets null, not the advisor installed before, so lifetimes of two objects should not overlap.
    platform::setContentAdvisorForTesting(nullptr);
}

int ScriptedAdvisor::RatingSetupUI(QWidget* owner, const QByteArray& user) {
    calls_ << QStringLiteral("setup owner=%1 user=%2").arg(ownerText(owner), QString::fromLatin1(user));
    return 0;
}

int ScriptedAdvisor::RatingEnable(QWidget* owner, const QByteArray& user, bool enable) {
    calls_ << QStringLiteral("enable %1 owner=%2 user=%3")
                  .arg(enable ? 1 : 0)
                  .arg(ownerText(owner), QString::fromLatin1(user));
    // Later queries follow this, as they would a real switch.
    enabled = enable;
    return 0;
}

int ScriptedAdvisor::RatingEnabledQuery() {
    calls_ << QStringLiteral("query");
    // 0 means on, 1 means off.
    return enabled ? 0 : 1;
}

int ScriptedAdvisor::RatingCheckUserAccess(const QByteArray& user, const QByteArray& address, const QByteArray* label,
                                           const QByteArray& data, int dataLength, void** details) {
    calls_ << QStringLiteral("check %1 label=%2 user=%3 data=%4")
                  .arg(QString::fromLatin1(address), label ? QString::fromLatin1(*label) : QStringLiteral("none"),
                       QString::fromLatin1(user))
                  .arg(data.size() + dataLength);
    // The handle is a running number cast to a pointer, never dereferenced. It starts at 1, so the
    // first one is not null and is later logged as "free 1".
    if (details) {
        *details = reinterpret_cast<void*>(std::intptr_t(nextDetails_++));
        ++openDetails_;
    }
    // An address missing from the script gets 0.
    return results.value(address, 0);
}

int ScriptedAdvisor::RatingAccessDeniedDialog(QWidget* owner, const QByteArray& user, const QByteArray& description,
                                              void* details) {
    (void)details;
    lastOwner_ = owner;
    calls_ << QStringLiteral("denied owner=%1 %2 user=%3")
                  .arg(ownerText(owner), QString::fromLatin1(description), QString::fromLatin1(user));
    return deniedAnswer;
}

int ScriptedAdvisor::RatingAccessDeniedDialog2(QWidget* owner, const QByteArray& user, void* details) {
    (void)details;
    lastOwner_ = owner;
    calls_ << QStringLiteral("denied2 owner=%1 user=%2").arg(ownerText(owner), QString::fromLatin1(user));
    return denied2Answer;
}

int ScriptedAdvisor::RatingFreeDetails(void* details) {
    calls_ << QStringLiteral("free %1").arg(std::intptr_t(details));
    // Freeing null is logged as "free 0" but leaves the count alone.
    if (details) --openDetails_;
    return 0;
}

} // namespace zztest
