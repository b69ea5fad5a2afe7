#pragma once
// The one-to-one voice window. The call itself comes with the direct connections; for now it shows
// who offers the call and closes when the contact's next voice window is linked.

#include "zuriziziz/contacts/contactlinks.h"

#include <QString>
#include <QWidget>

class QLabel;

class frmVoiceChat : public QWidget, public ContactVoice {
    Q_OBJECT
public:
    explicit frmVoiceChat(QWidget* parent = nullptr);

    void AcceptRequest(const QString& Nickname, const QString& IPAddress, const QString& Port) override;
    void Show() override { show(); }
    void Unload() override { close(); }

    QString Nickname() const { return nickname_; }
    QString IPAddress() const { return address_; }
    QString Port() const { return port_; }

    QLabel* lblCaller = nullptr;

private:
    QString nickname_;
    QString address_;
    QString port_;
};
