#pragma once
// The program's only contact with the desktop's content advisor: switching it, opening its settings,
// asking whether it is on, and judging a channel by its rating label. Without an advisor (as on
// Linux) ratings are off and every channel is allowed.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

namespace zz {

// Who sees a refusal: nobody (the channel list hides channels quietly), the user without an owner
// window (commands typed in an input line), or the user over a window.
struct RatingOwner {
    enum Kind { Quiet, Unowned, Owned };
    Kind kind = Unowned;
    QPointer<QWidget> window;

    static RatingOwner quiet() { return {Quiet, nullptr}; }
    static RatingOwner unowned() { return {Unowned, nullptr}; }
    // A null window is a typed command's.
    static RatingOwner of(QWidget* w) { return w ? RatingOwner{Owned, w} : unowned(); }
};

// These three pass the advisor's failures on to the caller; without an advisor they do nothing.
void ShowRatingsSettings(QWidget* OwnerWindow);
void EnableRatings(QWidget* OwnerWindow);
void DisableRatings(QWidget* OwnerWindow);
// True exactly when the advisor says enforcement is on; false when it cannot be asked.
bool RatingsEnabled();
// Whether the channel may be listed or entered; an empty label is no label at all.
bool CheckChannelRating(const QByteArray& Server, const QByteArray& Channel, const QByteArray& Label,
                        const RatingOwner& OwnerWindow);
// The address the advisor judges: "irc://", the server, "/" and the channel's name part.
QByteArray RatingAddress(const QByteArray& Server, const QByteArray& Channel);

// Makes the checks above the ones the rest of the program uses.
void InstallRatings();

} // namespace zz
