#pragma once
// The member list of a channel window. For now a plain sorted list of nicknames.

#include "zuriziziz/core/services/guarded.h"

#include <QByteArray>
#include <QListWidget>

class IRCMembers : public QListWidget, public zz::services::FontSizable {
    Q_OBJECT
public:
    explicit IRCMembers(QWidget* parent = nullptr);

    void Clear();
    // Adds the nickname with its status byte unless it is listed.
    void Join(const QByteArray& Nickname, uint8_t Status);
    void Leave(const QByteArray& Nickname);
    void Rename(const QByteArray& OldNickname, const QByteArray& NewNickname);
    bool Contains(const QByteArray& Nickname) const;
    void SortList();
    // The disconnected look: every member greyed out.
    void GhostAll();
    bool Ghosted() const { return ghosted_; }

    void LargeFont() override { setPoints(11.5); }
    void NormalFont() override { setPoints(9); }
    void SmallFont() override { setPoints(8); }

private:
    QListWidgetItem* find(const QByteArray& Nickname) const;
    void setPoints(double points);
    bool ghosted_ = false;
};
