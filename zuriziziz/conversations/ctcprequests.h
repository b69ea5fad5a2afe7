#pragma once
// Client-to-client requests inside PRIVMSG text: sound requests are played and turned into their
// display form; PING, TIME, VERSION, USERINFO and FINGER are answered with a NOTICE to the sender;
// a received contact list goes to the contact list; AWAY marks the sender away.

#include <QByteArray>
#include <QString>

namespace zz {

// The sound request step. False drops the line; true replaces Message by the display form.
bool SoundRequestStep(const QByteArray& Nickname, const QByteArray& Target, QByteArray& Message);
// The answered and handled requests; true when the line was one of them (the router ends).
bool RequestStep(const QByteArray& Nickname, const QByteArray& Target, const QByteArray& Message);

// The body of the USERINFO answer, from the profile settings.
QString ProfileText();

// Answers are paced: a burst of requests gets at most this many answers, then one more every
// AnswerRefillMs; the rest are dropped so a flood of requests cannot flood the server from us.
constexpr int AnswerBurst = 5;
constexpr int AnswerRefillMs = 2000;
void ResetAnswerPacingForTesting();

} // namespace zz
