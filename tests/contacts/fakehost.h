#pragma once
// A host for the contact list model: records the lines sent, the sounds played and the boxes shown.

#include "zuriziziz/contacts/contactmodel.h"

#include <QByteArrayList>
#include <QStringList>

namespace zztest {

struct FakeContactHost : ContactListHost {
    QByteArrayList sent;
    QStringList sounds;
    QStringList boxes;
    QByteArray me = "jane";
    QByteArray server = "irc.example.net";
    int layouts = 0;
    QList<int> changedRows;

    void Send(const QByteArray& Line) override { sent << Line; }
    QByteArray MyNickname() const override { return me; }
    QByteArray ServerName() const override { return server; }
    void PlaySound(const QString& Filename) override { sounds << Filename; }
    void ContactMenu(const QString&, bool) override {}
    void MessageBox(const QString& Text, int) override { boxes << Text; }
    void RowChanged(int Index) override { changedRows << Index; }
    void LayoutChanged() override { ++layouts; }
};

// A conversation window that records what the row shows in it.
struct FakeWindow : ContactWindow {
    QStringList lines;
    void HistoryText(const QString& Message) override { lines << QStringLiteral("text:") + Message; }
    void TextToDisplay(const QString& Nickname, const QString& Message, bool NoFlash, bool, bool) override {
        lines << QStringLiteral("show:%1:%2:%3").arg(Nickname, Message, NoFlash ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

} // namespace zztest
