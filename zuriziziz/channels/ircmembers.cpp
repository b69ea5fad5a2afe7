#include "zuriziziz/channels/ircmembers.h"

#include "zuriziziz/core/codecs.h"

IRCMembers::IRCMembers(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("IRCMembers"));
}

QListWidgetItem* IRCMembers::find(const QByteArray& Nickname) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toByteArray().compare(Nickname, Qt::CaseInsensitive) == 0) return item(i);
    return nullptr;
}

void IRCMembers::Clear() {
    clear();
    ghosted_ = false;
}

void IRCMembers::Join(const QByteArray& Nickname, uint8_t Status) {
    if (Nickname.isEmpty() || find(Nickname)) return;
    QString shown = zz::DecodePrefixedName(Nickname);
    if (Status & 4)
        shown.prepend(u'.');
    else if (Status & 2)
        shown.prepend(u'@');
    else if (Status & 1)
        shown.prepend(u'+');
    auto* it = new QListWidgetItem(shown, this);
    it->setData(Qt::UserRole, Nickname);
}

void IRCMembers::Leave(const QByteArray& Nickname) {
    delete find(Nickname);
}

void IRCMembers::Rename(const QByteArray& OldNickname, const QByteArray& NewNickname) {
    if (QListWidgetItem* it = find(OldNickname)) {
        it->setData(Qt::UserRole, NewNickname);
        it->setText(zz::DecodePrefixedName(NewNickname));
    }
}

bool IRCMembers::Contains(const QByteArray& Nickname) const {
    return find(Nickname) != nullptr;
}

void IRCMembers::SortList() {
    sortItems();
}

void IRCMembers::GhostAll() {
    ghosted_ = true;
    for (int i = 0; i < count(); ++i)
        item(i)->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
}

void IRCMembers::setPoints(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}
