#pragma once
// What a contact row needs of its conversation window: the window side implements it, the row holds
// it guarded so a closed window reads as gone.

#include "zuriziziz/core/services/guarded.h"

#include <QByteArray>
#include <QString>

class ContactWindow : public zz::services::Guarded {
public:
    // Appends one line with its formatting codes to the window's transcript.
    virtual void HistoryText(const QString& Message) = 0;
    // Shows a line from Nickname as the message-format setting gives it.
    virtual void TextToDisplay(const QString& Nickname, const QString& Message, bool NoFlash, bool Memo,
                               bool LoopBack) = 0;
    // Closes the log and unloads the window (its own close handling runs).
    virtual void CloseWindow() {}
    // True once the window has been unloaded (it may still wait for its deletion).
    virtual bool Unloaded() const { return false; }
    // The row is going away (or has closed the window): the window forgets it.
    virtual void ContactGone() {}

    // --- placement ---
    virtual void Show() {}
    // Shows the window again: a minimized one restored unless NoRestore, the waiting messages
    // replayed, the tab strip rebuilt.
    virtual void Reshow(bool NoRestore) { (void)NoRestore; }
    // 0 normal, 1 minimized, 2 maximized; -1 when it cannot be read.
    virtual int WindowState() const { return 0; }
    virtual void setWindowState(int State) { (void)State; }
    // Twips; a maximized window keeps its state.
    virtual void Move(int Left, int Top, int Width, int Height) {
        (void)Left;
        (void)Top;
        (void)Width;
        (void)Height;
    }
    virtual void MoveTo(int Left, int Top) {
        (void)Left;
        (void)Top;
    }
    // Brings the window to the front.
    virtual void ZOrder() {}
    // The tab strip's horizontal offset, handed from window to window.
    virtual int ToolbarLeft() const { return 0; }
    virtual void setToolbarLeft(int Left) { (void)Left; }

    // --- tabs ---
    // The visible window hands its place over to Nickname's window.
    virtual void ProcessTab(const QString& Nickname) { (void)Nickname; }
    virtual void RefreshTab() {}
    // The tab's close: clears the row's tab and unloads.
    virtual void DeleteWindow() {}

    // --- looks ---
    virtual void UpdateColor() {}
    // 0 small, 1 normal, 2 large, for the transcript and then the input box.
    virtual void FontSizeChange(int Size) { (void)Size; }

    // --- the last line sent from the window (its LastMessage and TimeLastMessage) ---
    // The text as it was sent (encoded), several lines joined by line breaks.
    virtual QByteArray LastSentLine() const { return QByteArray(); }
    // Whole seconds since 1970.
    virtual double LastSentTime() const { return 0; }

    // --- the direct chat inside the window ---
    // Offers a direct chat to the contact, with TLS when SSL.
    virtual void RequestSecureConnection(bool SSL) { (void)SSL; }
    // Accepts a chat offer: the address as a decimal number, the port ("+" first for TLS).
    virtual void SecureChat(const QString& IPAddress, const QString& Port) {
        (void)IPAddress;
        (void)Port;
    }
};
