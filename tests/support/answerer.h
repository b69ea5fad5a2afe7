#pragma once
// Answers message boxes and modal dialogs in tests, so no test waits for a person.
// While one of these lives, every box is recorded and answered from the queue (or the fallback).

#include "platform/messagebox.h"

#include <QDialog>
#include <QList>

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
    // Called for every box before it is answered (it may pump events, to test re-entry).
    void onBox(std::function<void(const platform::MessageBoxRequest&)> f) { onBox_ = std::move(f); }
    // Handles modal dialogs: gets the dialog, returns its result code. Default: reject.
    void onModal(std::function<int(QDialog*)> f) { onModal_ = std::move(f); }

    const QList<platform::MessageBoxRequest>& boxes() const { return boxes_; }
    int modalCount() const { return modalCount_; }
    void clear() { boxes_.clear(); }

private:
    int fallback_;
    std::deque<int> answers_;
    QList<platform::MessageBoxRequest> boxes_;
    int modalCount_ = 0;
    std::function<void(const platform::MessageBoxRequest&)> onBox_;
    std::function<int(QDialog*)> onModal_;
};

} // namespace zztest
