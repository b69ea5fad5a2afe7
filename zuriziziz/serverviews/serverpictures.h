#pragma once
// Small drawn pictures of the user details and who lists: each is a coloured badge with a letter,
// so that rows of different kinds tell apart at a glance.

#include <QIcon>
#include <QPixmap>
#include <QString>

// The user details list's pictures by position 1 to 21; others give an empty picture.
QIcon WhoisPicture(int position);
// The who list's status pictures: 1 here, 2 away, 3 IRC operator.
QIcon WhoStatusPicture(int icon);
// A badge picture of a colour and letter (menu icons).
QPixmap BadgePixmap(const QColor& colour, QChar letter);
