#pragma once
// What a contact row needs of its conversation window: the window side implements it, the row holds
// it guarded so a closed window reads as gone.

#include "zuriziziz/core/services/guarded.h"

#include <QString>

class ContactWindow : public zz::services::Guarded {
public:
    // Appends one line with its formatting codes to the window's transcript.
    virtual void HistoryText(const QString& Message) = 0;
    // Shows a line from Nickname as the message-format setting gives it.
    virtual void TextToDisplay(const QString& Nickname, const QString& Message, bool NoFlash, bool Memo,
                               bool LoopBack) = 0;
    // Closes the window (the row's conversation ends with the contact).
    virtual void CloseWindow() {}
};
