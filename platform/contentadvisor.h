#pragma once
// The desktop's content advisor: a supervisor's rating limits for the current user, which judge a
// PICS label for an address. The calls mirror the advisor's own; texts are in the ANSI code page and
// an empty user name means the current user. Linux desktops have no such service, so there is no
// advisor unless a stand-in is installed; callers treat "none" as "cannot be called".

#include <QByteArray>

class QWidget;

namespace platform {

class ContentAdvisor {
public:
    virtual ~ContentAdvisor() = default;
    // Opens the advisor's own settings, owned by owner (may be null); returns when they close.
    virtual int RatingSetupUI(QWidget* owner, const QByteArray& user) = 0;
    // Switches enforcement on or off; the advisor may ask for its supervisor password itself.
    virtual int RatingEnable(QWidget* owner, const QByteArray& user, bool enable) = 0;
    // 0 while enforcement is on.
    virtual int RatingEnabledQuery() = 0;
    // Judges the address against the label (null: no label at all): 0 allowed, 1 refused, negative
    // when no decision is reached. Fills *details for the denial dialogs; free it afterwards.
    virtual int RatingCheckUserAccess(const QByteArray& user, const QByteArray& address, const QByteArray* label,
                                      const QByteArray& data, int dataLength, void** details) = 0;
    // Tells the user why access is refused and lets a supervisor allow it: 0 allowed after all.
    virtual int RatingAccessDeniedDialog(QWidget* owner, const QByteArray& user, const QByteArray& description,
                                         void* details) = 0;
    virtual int RatingAccessDeniedDialog2(QWidget* owner, const QByteArray& user, void* details) = 0;
    virtual int RatingFreeDetails(void* details) = 0;
};

// The advisor in use; null when the desktop has none.
ContentAdvisor* Advisor();
// Installs a stand-in (nullptr: none again). The caller keeps ownership.
void setContentAdvisorForTesting(ContentAdvisor* advisor);

} // namespace platform
