#pragma once

#include "zuriziziz/core/services/guarded.h"

#include <QByteArray>

class QWidget;

namespace zz::services {

// What core needs of the options side: the content advisor.
class Options : public Guarded {
public:
    // Whether content ratings are checked at all.
    virtual bool RatingsEnabled() { return false; }
    // Switch the content advisor on or off, or open its settings, with dialogs owned by owner. The
    // stand-in keeps ratings off, so these do nothing until a content advisor is plugged in.
    virtual void EnableRatings(QWidget* owner) { (void)owner; }
    virtual void DisableRatings(QWidget* owner) { (void)owner; }
    virtual void ShowRatingsSettings(QWidget* owner) { (void)owner; }
    // Whether the channel may be entered with that rating label (empty: none); may show a denial dialog
    // owned by owner (null for a typed command).
    virtual bool CheckChannelRating(const QByteArray& server, const QByteArray& channel, const QByteArray& label,
                                    QWidget* owner) {
        (void)server, (void)channel, (void)label, (void)owner;
        return true;
    }
};

Options& options();
void SetOptions(Options* impl);

} // namespace zz::services
