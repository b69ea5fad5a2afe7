#pragma once
// Records every event an IRCChat raises with its arguments, as "Name(arg,arg,...)": byte strings as they are,
// Booleans as T or F, numbers in decimal. It connects to each signal itself and reads the arguments from the
// call, so no event can be left out by a forgotten connect.

#include "zuriziziz/core/ircchat.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <functional>

class EventRecorder : public QObject {
public:
    explicit EventRecorder(IRCChat* engine) : engine_(engine) {
        const QMetaObject* mo = engine->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(engine, i, this, QObject::staticMetaObject.methodCount(), Qt::DirectConnection);
        }
    }
    QStringList events;
    // Records the generic events (ServerMessage, OtherMessage, ConnectNotice) by their name alone.
    bool briefGeneric = false;
    // Called after each event is recorded, with its name (for tests that act inside a handler).
    std::function<void(const QString&)> onEvent;
    // Events whose name is not in the list.
    QStringList without(const QStringList& names) const {
        QStringList out;
        for (const QString& e : events)
            if (!names.contains(e.section(QLatin1Char('('), 0, 0))) out << e;
        return out;
    }
    // Without the generic events, for checks of a line's own events.
    QStringList own() const { return without({QStringLiteral("ServerMessage"), QStringLiteral("OtherMessage")}); }
    void clear() { events.clear(); }

    int qt_metacall(QMetaObject::Call call, int id, void** a) override {
        id = QObject::qt_metacall(call, id, a);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
        const QMetaMethod m = engine_->metaObject()->method(senderSignalIndex());
        const QString name = QString::fromLatin1(m.name());
        if (briefGeneric && (name == QLatin1String("ServerMessage") || name == QLatin1String("OtherMessage") ||
                             name == QLatin1String("ConnectNotice"))) {
            events << name;
        } else {
            QStringList args;
            for (int i = 0; i < m.parameterCount(); ++i)
                args << format(m.parameterTypeName(i), a[i + 1]);
            events << name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        if (onEvent) onEvent(name);
        return -1;
    }

private:
    // Every argument is passed by reference; the type name tells how to read it.
    static QString format(QByteArray type, void* p) {
        if (type.endsWith('&')) type.chop(1);
        if (type == "QByteArray") return QString::fromLatin1(*static_cast<QByteArray*>(p));
        if (type == "bool") return *static_cast<bool*>(p) ? QStringLiteral("T") : QStringLiteral("F");
        if (type == "int32_t" || type == "int") return QString::number(*static_cast<int32_t*>(p));
        if (type == "uint8_t" || type == "uchar") return QString::number(*static_cast<uint8_t*>(p));
        if (type == "double") return QString::number(*static_cast<double*>(p), 'g', 15);
        return QStringLiteral("?") + QString::fromLatin1(type);
    }
    IRCChat* engine_;
};
