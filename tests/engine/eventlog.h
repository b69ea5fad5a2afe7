#pragma once
// Records the name of every event an IRCChat raises, in order.

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

class EventLog : public QObject {
    Q_OBJECT
public:
    explicit EventLog(QObject* engine, QObject* parent = nullptr) : QObject(parent) {
        const QMetaObject* mo = engine->metaObject();
        const int slot = metaObject()->indexOfSlot("any()");
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(engine, i, this, slot, Qt::DirectConnection);
        }
    }
    QStringList names;
    // The names without the generic events, for checks of a line's own events.
    QStringList own() const {
        QStringList out;
        for (const QString& n : names) {
            if (n != QLatin1String("ServerMessage") && n != QLatin1String("OtherMessage")) out << n;
        }
        return out;
    }
    void clear() { names.clear(); }

public slots:
    void any() {
        const QMetaMethod m = sender()->metaObject()->method(senderSignalIndex());
        names << QString::fromLatin1(m.name());
    }
};
