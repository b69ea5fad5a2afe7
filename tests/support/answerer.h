#pragma once
// Answers message boxes and modal dialogs in tests, so no test waits for a person.
// While one of these lives, every box is recorded and answered from the queue (or the fallback).
// As a real modal box does, each box and dialog runs a nested event loop while it is open: the
// events already waiting (timers, socket lines, deferred work) are handled inside it before it is
// answered, and a dialog already running is refused (-1), as QDialog::exec refuses a recursive call.

#include "platform/messagebox.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <deque>
#include <functional>

namespace zztest {

class BoxAnswerer {
public:
    // fallback: the answer when the queue is empty (0 = the box's first button: OK or Yes).
    explicit BoxAnswerer(int fallback = 0);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    void queue(int answer) { answers_.push_back(answer); }
    // Called for every box inside its nested loop, before it is answered (it may pump events further).
    void onBox(std::function<void(const platform::MessageBoxRequest&)> f) { onBox_ = std::move(f); }
    // Handles modal dialogs inside their nested loop: gets the dialog, returns its result code.
    // Default: reject. Not called when the dialog was deleted meanwhile (the answer is then Rejected).
    void onModal(std::function<int(QDialog*)> f) { onModal_ = std::move(f); }

    const QList<platform::MessageBoxRequest>& boxes() const { return boxes_; }
    int modalCount() const { return modalCount_; }
    // Recursive runs of a dialog already open, refused as Qt refuses them.
    int refusedCount() const { return refusedCount_; }
    // Boxes and dialogs open now (nested ones count each).
    int openCount() const { return openCount_; }
    // Message boxes alone that are open just now.
    int openBoxes() const { return openBoxes_; }
    void clear() { boxes_.clear(); }

private:
    int answerBox(const platform::MessageBoxRequest& r);
    int answerModal(QDialog* d);

    int fallback_;
    std::deque<int> answers_;
    QList<platform::MessageBoxRequest> boxes_;
    QList<QPointer<QDialog>> running_;
    int modalCount_ = 0;
    int refusedCount_ = 0;
    int openCount_ = 0;
    int openBoxes_ = 0;
    std::function<void(const platform::MessageBoxRequest&)> onBox_;
    std::function<int(QDialog*)> onModal_;
};

} // namespace zztest
