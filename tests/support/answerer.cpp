/*
 * Plays the person in front of message boxes and modal dialogs. The constructor installs two
 * platform hooks that point to this object and the destructor clears them, so use one object at a
 * time. Each accepted request is recorded or counted, then answered inside a nested loop, where
 * waiting events may open further boxes.
 */
#include "tests/support/answerer.h"

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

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

// Runs a loop of its own, as an open box does, and answers from inside it once the events that
// were already waiting have been handled.
int inNestedLoop(const std::function<int()>& answer) {
    QEventLoop loop;
    int result = 0;
    // With the loop as context the timer cannot fire after it is gone, and the captured references
    // outlive exec().
    QTimer::singleShot(0, &loop, [&] {
        result = answer();
        loop.quit();
    });
    loop.exec();
    return result;
}
} // namespace

BoxAnswerer::BoxAnswerer(int fallback) : fallback_(fallback) {
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) { return answerBox(r); });
    platform::setModalAnswerer([this](QDialog* d) { return answerModal(d); });
}

BoxAnswerer::~BoxAnswerer() {
    platform::setMessageBoxAnswerer({});
    platform::setModalAnswerer({});
}

int BoxAnswerer::answerBox(const platform::MessageBoxRequest& r) {
    boxes_.append(r);
    ++openCount_;
    ++openBoxes_;
    const int answer = inNestedLoop([this, r] {
        // The hook runs before the queue is read, so it can still queue an answer for this box.
        if (onBox_) onBox_(r);
        if (!answers_.empty()) {
            const int a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return fallback_ ? fallback_ : firstButton(r.buttons());
    });
    --openCount_;
    --openBoxes_;
    return answer;
}

int BoxAnswerer::answerModal(QDialog* d) {
    // A QPointer turns null when its dialog is deleted, so a new dialog at the same address is not
    // taken for a running one.
    for (const QPointer<QDialog>& open : running_) {
        if (open == d) {
            qWarning("QDialog::exec: Recursive call detected");
            ++refusedCount_;
            return -1;
        }
    }
    ++modalCount_;
    ++openCount_;
    QPointer<QDialog> dialog(d);
    running_.append(dialog);
    const int answer = inNestedLoop([this, dialog] {
        if (!dialog) return static_cast<int>(QDialog::Rejected);
        if (onModal_) return onModal_(dialog.data());
        dialog->reject();
        return static_cast<int>(QDialog::Rejected);
    });
    running_.removeAll(dialog);
    // Clears entries whose dialogs were deleted while open.
    running_.removeAll(QPointer<QDialog>());
    --openCount_;
    // A dialog deleted while it was open ends as rejected, as QDialog::exec ends then.
    return dialog ? answer : static_cast<int>(QDialog::Rejected);
}

} // namespace zztest
