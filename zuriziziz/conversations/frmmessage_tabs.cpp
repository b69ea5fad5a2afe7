// The conversation window's tab strip.
#include "zuriziziz/conversations/frmmessage.h"

#include "zuriziziz/contacts/contactmodel.h"

void frmMessage::RefreshTab() {}

void frmMessage::ProcessTab(const QString& Nickname) {
    SaveFormSettings();
    if (TheContact && Nickname.compare(TheContact->Nickname(), Qt::CaseInsensitive) == 0) show();
}

void frmMessage::DeleteWindow() {
    if (TheContact) TheContact->WindowTab = false;
    Unload();
}
