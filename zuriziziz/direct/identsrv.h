#pragma once
// The ident server (RFC 1413) of the main window. For now it answers nothing: starting it only
// records the port it was asked to use.

#include <QObject>

class IdentServer : public QObject {
    Q_OBJECT
public:
    explicit IdentServer(QObject* parent = nullptr);
    int LocalPort = 0;
    // Starts listening on LocalPort; fails quietly.
    void Listen();
    bool Listening() const { return listening_; }
    // Listens on LocalPort (true) or stops listening (false).
    void setListening(bool on);

private:
    bool listening_ = false;
};
