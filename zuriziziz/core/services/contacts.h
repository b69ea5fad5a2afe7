#pragma once

#include "zuriziziz/core/services/guarded.h"

namespace zz::services {

// What core needs of the contact list (BuddyList).
class ContactList : public Guarded {
public:
    // Applies the font-size setting to every open conversation window.
    virtual void FontSizeChange() {}
    // Applies the skin colour to every open conversation window.
    virtual void UpdateColor() {}
};

// The contact list in use; a do-nothing one until the window side plugs its own in.
ContactList& BuddyList();
// Plugs in the contact list (nullptr goes back to the do-nothing one). Held guarded.
void SetBuddyList(ContactList* list);

} // namespace zz::services
