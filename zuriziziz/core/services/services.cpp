/*
 * Keeps the contact list, main window and status window that core code calls, one slot apiece.
 * Callers get a reference they can use at once, because a do-nothing object answers while nothing
 * is plugged in. The status window can also be loaded on demand.
 */
#include "zuriziziz/core/services/contacts.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/serverviews.h"

namespace zz::services {

namespace {

// One plugged-in implementation per service, falling back to the do-nothing default.
template <class I> class Slot {
public:
    I& get() {
        I* p = current_.get();
        return p ? *p : fallback_;
    }
    void set(I* p) { current_ = GuardedPtr<I>(p); }
    bool isSet() const { return bool(current_); }

private:
    I fallback_;
    GuardedPtr<I> current_;
};

Slot<ContactList>& contactSlot() {
    static Slot<ContactList> s;
    return s;
}
Slot<MainWindow>& mainSlot() {
    static Slot<MainWindow> s;
    return s;
}
Slot<StatusWindow>& statusSlot() {
    static Slot<StatusWindow> s;
    return s;
}

} // namespace

ContactList& BuddyList() {
    return contactSlot().get();
}
void SetBuddyList(ContactList* list) {
    contactSlot().set(list);
}

MainWindow& frmMain() {
    return mainSlot().get();
}
void SetMainWindow(MainWindow* window) {
    mainSlot().set(window);
}

std::function<StatusWindow*()>& statusLoader() {
    static std::function<StatusWindow*()> loader;
    return loader;
}

StatusWindow& frmStatus() {
    // A loader that returns null leaves the slot unset, so the do-nothing window answers this call
    // and the loader runs again on the next one.
    if (!statusSlot().isSet() && statusLoader()) statusSlot().set(statusLoader()());
    return statusSlot().get();
}
void SetStatusWindowLoader(std::function<StatusWindow*()> loader) {
    statusLoader() = std::move(loader);
}
void SetStatusWindow(StatusWindow* window) {
    statusSlot().set(window);
}

} // namespace zz::services
