#pragma once
// The profile dialog: the user's own full name, age, gender, e-mail address, web page, location
// and comments, kept in the settings section Profile. The answer to a USERINFO request, the full
// name the connection gives and nickname registration read them from there.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmProfile : public QDialog {
    Q_OBJECT
public:
    explicit frmProfile(QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* txtFullName = nullptr;
    QLineEdit* txtAge = nullptr;
    QLineEdit* txtEMail = nullptr;
    QComboBox* cboGender = nullptr;
    QLineEdit* txtWebSite = nullptr;
    QComboBox* cboCountry = nullptr;
    QPlainTextEdit* txtComments = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // How the comments are stored: lines joined with " - ", a dash typed inside a line kept as " ~ ".
    static QString CommentsToStored(const QString& shown);
    static QString CommentsFromStored(const QString& stored);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the one profile dialog modally; while it is open another request only brings it forward.
void ShowProfileDialog();
