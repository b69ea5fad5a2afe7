#include "tests/support/answerer.h"

namespace zztest {

namespace {
int firstButton(int buttons) {
    switch (buttons) {
    case platform::MbAbortRetryIgnore:
        return platform::MbResultAbort;
    case platform::MbYesNoCancel:
    case platform::MbYesNo:
        return platform::MbResultYes;
    case platform::MbRetryCancel:
        return platform::MbResultRetry;
    default:
        return platform::MbResultOk;
    }
}
} // namespace

BoxAnswerer::BoxAnswerer(int fallback) : fallback_(fallback) {
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
        boxes_.append(r);
        if (onBox_) onBox_(r);
        if (!answers_.empty()) {
            int a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return fallback_ ? fallback_ : firstButton(r.buttons());
    });
    platform::setModalAnswerer([this](QDialog* d) {
        ++modalCount_;
        if (onModal_) return onModal_(d);
        d->reject();
        return static_cast<int>(QDialog::Rejected);
    });
}

BoxAnswerer::~BoxAnswerer() {
    platform::setMessageBoxAnswerer({});
    platform::setModalAnswerer({});
}

} // namespace zztest
