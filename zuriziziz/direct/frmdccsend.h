#pragma once
// The file-transfer window of one offered or requested file. Its transfer over a direct link comes
// with the direct connections; for now it shows the offer, keeps the contact's slot and frees it
// when it closes.

#include "zuriziziz/contacts/contactlinks.h"

#include <QString>
#include <QWidget>

class QLabel;

class frmDCCSend : public QWidget, public ContactTransfer {
    Q_OBJECT
public:
    explicit frmDCCSend(QWidget* parent = nullptr);

    bool TranMode() const override { return tranMode_; }
    int RemotePort() const override { return remotePort_; }
    int LocalPort() const override { return localPort_; }
    QString FileCaption() const override;
    void ResumeAccepted(const QString& Message) override;
    void Accept(const QString& Message) override;
    bool SendRequest(const QString& Nickname, const QString& Filename) override;
    void GetFile(const QString& Nickname, const QString& Filename, const QString& IPAddress, int Port,
                 qint64 Size) override;
    void Show() override { show(); }

    // The contact of the transfer and the offer as received.
    QString Nickname() const { return nickname_; }
    QString IPAddress() const { return address_; }
    qint64 FileSize() const { return size_; }
    // The byte position the last resume agreed on.
    qint64 ResumePosition() const { return position_; }

    QLabel* lblFilename = nullptr;
    QLabel* lblStatus = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool tranMode_ = false;
    int remotePort_ = 0;
    int localPort_ = 0;
    QString nickname_;
    QString address_;
    qint64 size_ = 0;
    qint64 position_ = 0;
};
