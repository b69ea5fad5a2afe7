/*
 * GoogleTest finds these overloads through argument-dependent lookup when an assertion fails.
 */
#pragma once

// Readable failure messages for Qt strings.
#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Control bytes stay visible: 0x01 prints as %01, a literal % as %25.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"' << b.toPercentEncoding(" !#$&'()*+,/:;=?@[]~<>{}|^`\"").toStdString() << '"';
}
