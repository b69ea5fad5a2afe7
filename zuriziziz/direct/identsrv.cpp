#include "zuriziziz/direct/identsrv.h"

IdentServer::IdentServer(QObject* parent) : QObject(parent) {}

void IdentServer::Listen() {
    listening_ = false;
}

void IdentServer::setListening(bool on) {
    if (on)
        Listen();
    else
        listening_ = false;
}
