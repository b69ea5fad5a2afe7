#pragma once
// A content advisor for tests, installed while the object lives. It records every call as a line
// ("setup", "enable 1", "query", "check irc://server/Lobby label=(PICS...)" or "label=none",
// "denied owner=window|none irc://...", "denied2 owner=window|none", "free 1") and answers from its
// script: whether ratings are on, the check result per address (default 0, allowed), and what
// the two denial dialogs answer (default 1: still refused). It never shows a window.

#include "platform/contentadvisor.h"

#include <QHash>
#include <QStringList>

class QWidget;

namespace zztest {

class ScriptedAdvisor : public platform::ContentAdvisor {
public:
    ScriptedAdvisor();
    ~ScriptedAdvisor() override;
    ScriptedAdvisor(const ScriptedAdvisor&) = delete;
    ScriptedAdvisor& operator=(const ScriptedAdvisor&) = delete;

    int RatingSetupUI(QWidget* owner, const QByteArray& user) override;
    int RatingEnable(QWidget* owner, const QByteArray& user, bool enable) override;
    int RatingEnabledQuery() override;
    int RatingCheckUserAccess(const QByteArray& user, const QByteArray& address, const QByteArray* label,
                              const QByteArray& data, int dataLength, void** details) override;
    int RatingAccessDeniedDialog(QWidget* owner, const QByteArray& user, const QByteArray& description,
                                 void* details) override;
    int RatingAccessDeniedDialog2(QWidget* owner, const QByteArray& user, void* details) override;
    int RatingFreeDetails(void* details) override;

    // The script.
    bool enabled = false;
    QHash<QByteArray, int> results; // address -> check result
    int deniedAnswer = 1;
    int denied2Answer = 1;

    const QStringList& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Details handed out and not yet freed.
    int openDetails() const { return openDetails_; }
    // The owner window the last denial dialog got.
    QWidget* lastOwner() const { return lastOwner_; }

private:
    QStringList calls_;
    int nextDetails_ = 1;
    int openDetails_ = 0;
    QWidget* lastOwner_ = nullptr;
};

} // namespace zztest
