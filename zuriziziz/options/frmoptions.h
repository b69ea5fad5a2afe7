#pragma once
// The options dialog: a tree of eight pages over every user setting, each field locked where the
// machine policy forces it and each page left out of the tree where the policy hides it. OK writes
// every field (hidden pages too), restarts the ident server, renames the user on the server and
// reloads the settings into the running program; Cancel writes nothing, and in the first-run
// opening ends the program. The dialog is loaded afresh at every opening.
//
// Sizes and positions are kept in twips (1/1440 inch) and turned into pixels at the widget edge.

#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

class ColorPicker;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pembrook {
class ScrollBox;
}

class frmOptions : public QDialog {
    Q_OBJECT
public:
    // Loads the dialog: fills every field from the settings and the policy values.
    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    // The first-run opening: OK sends no NICK line and Cancel ends the program. Set by the opener.
    bool CancelToEnd = false;

    void RefreshContentButton();
    // Paints the dialog, its pages and their boxes in the skin colour.
    void UpdateColor();
    // Hides the colour picker, taking its colour into the dialog's look first when UseSelection.
    void ClosePicker(bool UseSelection);

    // OK and Cancel (Enter and Escape too).
    void accept() override;
    void reject() override;
    // Every way of closing runs the unload.
    void done(int r) override;

    // --- the handlers ---
    void tvList_NodeClick(QTreeWidgetItem* Node);
    void cmdReset_Click();
    void cmdChangeColor_Click();
    void CmdOSDefault_Click();
    void Picker_ColorSelected(int32_t Color);
    void cboEvent_Click();
    void cmdSet_Click();
    void cmdClear_Click();
    void cmdSetFolder_Click(int Index);
    void cmdEnableRatings_Click();
    void cmdSettings_Click();

    // The skin colour OK stores (the back colour of picColor).
    int32_t SampleColor() const { return sampleColor_; }
    // The sound file of an event of cboEvent (0 "CALLING" to 11 "VOICECHAT"); empty for none.
    QString EffectFile(int index) const;
    bool FirstRunAtLoad() const { return firstRunAtLoad_; }
    // The page node last shown.
    QTreeWidgetItem* CurrentPageNode() const { return currentPageNode_; }

    // The page area, in twips (grown at load when a page's texts need more room).
    static constexpr int PageLeft = 1830, PageTop = 405, PageWidth = 4260, PageHeight = 4020;
    static constexpr int FormWidth = 6225, FormHeight = 5145;
    static constexpr int PageCount = 8;
    // The page panels by index: 0 General, 1 Firewall, 2 Display, 3 Sounds, 4 Alerts, 5 Logging,
    // 6 Other, 7 Content.
    static QString PageName(int index);

    // --- controls ---
    QFrame* MainCat = nullptr;
    QLabel* lblCategory = nullptr;
    QTreeWidget* tvList = nullptr;
    std::array<QFrame*, PageCount> Frame{};
    ColorPicker* Picker = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    // General
    QLineEdit* txtServer = nullptr;
    pembrook::ScrollBox* txtPort = nullptr;
    QCheckBox* chkSSL = nullptr;
    QLineEdit* txtNickname = nullptr;
    QLineEdit* txtOperID = nullptr;
    QLineEdit* txtPassword = nullptr;
    QComboBox* cboSecurityPackage = nullptr;
    QCheckBox* chkIdentd = nullptr;
    // Firewall
    QCheckBox* chkFirewall = nullptr;
    QGroupBox* FrameProtocol = nullptr;
    QRadioButton* Option1 = nullptr; // Socks4
    QRadioButton* Option2 = nullptr; // Socks5
    QRadioButton* Option3 = nullptr; // Proxy
    QLineEdit* txtHostname = nullptr;
    QLineEdit* txtUserID = nullptr;
    QLineEdit* txtFirepass = nullptr;
    pembrook::ScrollBox* txtFireport = nullptr;
    // Display
    QComboBox* cboTextSize = nullptr;
    QCheckBox* chkDisableMsgFormat = nullptr;
    QCheckBox* chkDisableURLs = nullptr;
    QPushButton* cmdChangeColor = nullptr;
    QPushButton* CmdOSDefault = nullptr;
    QFrame* picColor = nullptr;
    QGroupBox* FrameFormat = nullptr;
    QComboBox* cboNotice = nullptr;
    QRadioButton* optSay1 = nullptr;
    QRadioButton* optSay2 = nullptr;
    QRadioButton* optSay3 = nullptr;
    QCheckBox* chkGestIcons = nullptr;
    QCheckBox* chkOnTop = nullptr;
    // Sounds
    QCheckBox* chkRequests = nullptr;
    QCheckBox* chkSounds = nullptr;
    QGroupBox* fraSounds = nullptr;
    QLabel* lblSoundSet = nullptr;
    QComboBox* cboEvent = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdClear = nullptr;
    QLineEdit* txtMusicFolder = nullptr;
    std::array<QPushButton*, 2> cmdSetFolder{};
    QCheckBox* chkPushToTalk = nullptr;
    QComboBox* cboFirst = nullptr;
    QComboBox* cboSecond = nullptr;
    // Alerts
    QCheckBox* chkShowAlerts = nullptr;
    QCheckBox* chkKeepOpen = nullptr;
    QCheckBox* chkFlash = nullptr;
    QGroupBox* FrameNotify = nullptr;
    QCheckBox* chkJoin = nullptr;
    QCheckBox* chkPart = nullptr;
    QCheckBox* chkMode = nullptr;
    QCheckBox* chkNick = nullptr;
    QGroupBox* Frame1 = nullptr; // Channels
    QLineEdit* txtAutoJoin = nullptr;
    QLineEdit* txtWatch = nullptr;
    // Logging
    QCheckBox* chkLogChannel = nullptr;
    QCheckBox* chkLogPrivate = nullptr;
    QCheckBox* chkLogStatus = nullptr;
    QLineEdit* txtLogFolder = nullptr;
    QCheckBox* chkStripColor = nullptr;
    // Other
    QCheckBox* chkTabMessages = nullptr;
    QCheckBox* chkTimeStamp = nullptr;
    QCheckBox* chkBoxClear = nullptr;
    QCheckBox* chkTyping = nullptr;
    QCheckBox* chkIdleMembers = nullptr;
    pembrook::ScrollBox* txtIdleMembers = nullptr;
    QCheckBox* chkAutoAway = nullptr;
    pembrook::ScrollBox* txtAutoAway = nullptr;
    QCheckBox* chkDCC = nullptr;
    pembrook::ScrollBox* txtDCC = nullptr;
    QLineEdit* txtBlock = nullptr;
    QPushButton* cmdReset = nullptr;
    // Content
    QCheckBox* chkOnlyFromBuddy = nullptr;
    QCheckBox* chkFilter = nullptr;
    QGroupBox* Frame2 = nullptr; // Content Advisor
    QPushButton* cmdEnableRatings = nullptr;
    QPushButton* cmdSettings = nullptr;

protected:
    // The close box acts as Cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildGeneral(QFrame* page);
    void buildFirewall(QFrame* page);
    void buildDisplay(QFrame* page);
    void buildSounds(QFrame* page);
    void buildAlerts(QFrame* page);
    void buildLogging(QFrame* page);
    void buildOther(QFrame* page);
    void buildContent(QFrame* page);
    void buildTree();
    void fillFields();
    void writeSettings();
    void sendNicknameChange();
    void setSampleColor(int32_t color);
    void unload();
    pembrook::ScrollBox* numberField(QWidget* parent, const QString& name);
    int px(int twips) const;

    QRect pageArea_;
    bool firstRunAtLoad_ = false;
    bool unloaded_ = false;
    bool inNodeClick_ = false;
    std::array<QString, 12> effectFiles_;
    int32_t sampleColor_ = 0;
    QTreeWidgetItem* currentPageNode_ = nullptr;
};
