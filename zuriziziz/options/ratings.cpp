/*
 * Puts the program's rating questions to the platform's content advisor and turns its numeric
 * answers into yes or no. The free functions do the work; RatingsService forwards to them, and
 * InstallRatings registers it as the options service. The advisor is fetched anew on each call, so
 * its absence is handled separately in each function.
 */
#include "zuriziziz/options/ratings.h"

#include "platform/contentadvisor.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/services/options.h"

namespace zz {

namespace {

// The current user, as the advisor names it.
const QByteArray kUser;

QWidget* ownerWindow(const RatingOwner& owner) {
    return owner.kind == RatingOwner::Owned ? owner.window.data() : nullptr;
}

// The zz:: prefix is needed in these bodies: without it the name would find the member itself
// instead of the free function.
class RatingsService : public services::Options {
public:
    bool RatingsEnabled() override { return zz::RatingsEnabled(); }
    void EnableRatings(QWidget* owner) override { zz::EnableRatings(owner); }
    void DisableRatings(QWidget* owner) override { zz::DisableRatings(owner); }
    void ShowRatingsSettings(QWidget* owner) override { zz::ShowRatingsSettings(owner); }
    bool CheckChannelRating(const QByteArray& server, const QByteArray& channel, const QByteArray& label,
                            QWidget* owner) override {
        return zz::CheckChannelRating(server, channel, label, RatingOwner::of(owner));
    }
};

} // namespace

void ShowRatingsSettings(QWidget* OwnerWindow) {
    if (platform::ContentAdvisor* a = platform::Advisor()) a->RatingSetupUI(OwnerWindow, kUser);
}

void EnableRatings(QWidget* OwnerWindow) {
    if (platform::ContentAdvisor* a = platform::Advisor()) a->RatingEnable(OwnerWindow, kUser, true);
}

void DisableRatings(QWidget* OwnerWindow) {
    if (platform::ContentAdvisor* a = platform::Advisor()) a->RatingEnable(OwnerWindow, kUser, false);
}

// The advisor answers 0 for on. Another number, an exception or no advisor at all counts as off.
bool RatingsEnabled() {
    platform::ContentAdvisor* a = platform::Advisor();
    if (!a) return false;
    try {
        return a->RatingEnabledQuery() == 0;
    } catch (...) {
        return false;
    }
}

// One leading '+', '#', '&' or '!' is dropped, so "#lobby" and "lobby" give the same address. A
// name starting with '%' goes whole to DecodeIrcxName.
QByteArray RatingAddress(const QByteArray& Server, const QByteArray& Channel) {
    QString name;
    if (Channel.startsWith('+') || Channel.startsWith('#') || Channel.startsWith('&') || Channel.startsWith('!'))
        name = AnsiToText(Channel.mid(1));
    else if (Channel.startsWith('%'))
        name = DecodeIrcxName(Channel);
    else
        name = AnsiToText(Channel);
    return "irc://" + Server + '/' + TextToAnsi(name);
}

bool CheckChannelRating(const QByteArray& Server, const QByteArray& Channel, const QByteArray& Label,
                        const RatingOwner& OwnerWindow) {
    platform::ContentAdvisor* a = platform::Advisor();
    if (!a) return true;
    const QByteArray address = RatingAddress(Server, Channel);
    void* details = nullptr;
    bool allowed = true;
    try {
        const int result =
            a->RatingCheckUserAccess(kUser, address, Label.isEmpty() ? nullptr : &Label, QByteArray(), 0, &details);
        if (result < 0) {
            allowed = a->RatingAccessDeniedDialog(ownerWindow(OwnerWindow), kUser, address, details) == 0;
        } else {
            // 0 allows and other results from here on refuse. Only a result of 1 offers the user a
            // dialog, and its return of 0 turns the refusal into permission; a Quiet owner is
            // refused without being asked.
            allowed = result == 0;
            if (result == 1 && OwnerWindow.kind != RatingOwner::Quiet)
                allowed = a->RatingAccessDeniedDialog2(ownerWindow(OwnerWindow), kUser, details) == 0;
        }
    } catch (...) {
        // An advisor that cannot be asked allows, as none at all would.
        allowed = true;
    }
    // Runs on every path that reached the advisor, even when details is still null. A failure
    // while freeing must not change the answer already found.
    try {
        a->RatingFreeDetails(details);
    } catch (...) {
    }
    return allowed;
}

// The service is static because its address is handed out and has to stay valid after this
// function returns.
void InstallRatings() {
    static RatingsService service;
    services::SetOptions(&service);
}

} // namespace zz
