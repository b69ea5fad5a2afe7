#pragma once

#include <memory>

namespace zz::services {

// Base of every window-side interface that core holds on to. Core keeps such objects through a
// GuardedPtr, which reads as null once the object is gone, so a window deleted behind core's back
// (deleteLater, a closed dialog) is never called.
class Guarded {
public:
    Guarded() : alive_(std::make_shared<bool>(true)) {}
    // A copy is a different object with its own lifetime.
    Guarded(const Guarded&) : alive_(std::make_shared<bool>(true)) {}
    Guarded& operator=(const Guarded&) { return *this; }
    virtual ~Guarded() { *alive_ = false; }

    std::shared_ptr<const bool> AliveToken() const { return alive_; }

private:
    std::shared_ptr<bool> alive_;
};

// A pointer to a Guarded interface that becomes null when the object is destroyed.
template <class I> class GuardedPtr {
public:
    GuardedPtr() = default;
    GuardedPtr(std::nullptr_t) {}
    GuardedPtr(I* p) : p_(p), alive_(p ? p->AliveToken() : nullptr) {}

    I* get() const { return (alive_ && *alive_) ? p_ : nullptr; }
    I* operator->() const { return get(); }
    I& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const GuardedPtr& o) const { return get() == o.get(); }
    bool operator==(const I* p) const { return get() == p; }
    void reset() { *this = GuardedPtr(); }

private:
    I* p_ = nullptr;
    std::shared_ptr<const bool> alive_;
};

// A list, transcript or input control whose text follows the font-size setting.
class FontSizable : public Guarded {
public:
    virtual void LargeFont() {}  // 11.5 points
    virtual void NormalFont() {} // 9 points
    virtual void SmallFont() {}  // 8 points
};

} // namespace zz::services
