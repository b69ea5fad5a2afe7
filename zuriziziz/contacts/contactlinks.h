#pragma once
// What a contact row needs of the direct-link windows tied to it: the file-transfer windows in its
// numbered slots and its one voice window. The windows implement these; the row holds them guarded,
// so a window that has gone reads as an empty slot.

#include "zuriziziz/core/services/guarded.h"

#include <QString>

#include <cstdint>

// A file-transfer window (frmDCCSend).
class ContactTransfer : public zz::services::Guarded {
public:
    // The window's slot in its contact's row; -1 for none.
    int16_t SlotID = -1;
    // False in a window that receives a file, true in one that sends.
    virtual bool TranMode() const = 0;
    // The peer's port of a receiving window; the listening port of a sending window.
    virtual int RemotePort() const = 0;
    virtual int LocalPort() const = 0;
    // The offered file name as the window shows it.
    virtual QString FileCaption() const = 0;
    // The contact accepted the user's resume request (the text after "DCC ACCEPT").
    virtual void ResumeAccepted(const QString& Message) = 0;
    // Answers the contact's resume request (the text after "DCC RESUME").
    virtual void Accept(const QString& Message) = 0;
    // Offers the file to Nickname; false when no offer was made.
    virtual bool SendRequest(const QString& Nickname, const QString& Filename) = 0;
    // Prepares the window to receive an offered file (a web form when Filename begins with "http://").
    virtual void GetFile(const QString& Nickname, const QString& Filename, const QString& IPAddress, int Port,
                         qint64 Size) = 0;
    virtual void Show() = 0;
};

// The one-to-one voice window (frmVoiceChat).
class ContactVoice : public zz::services::Guarded {
public:
    // Prepares the window for an offered call; the user answers in the window.
    virtual void AcceptRequest(const QString& Nickname, const QString& IPAddress, const QString& Port) = 0;
    virtual void Show() = 0;
    // Closes the window (a newer one was linked).
    virtual void Unload() = 0;
};
