#include "zuriziziz/direct/identsrv.h"

IdentServer::IdentServer(QObject* parent) : QObject(parent) {}

void IdentServer::Listen() {
    listening_ = false;
}
