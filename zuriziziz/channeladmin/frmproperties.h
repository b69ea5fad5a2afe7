#pragma once
// The channel properties window: the IRCX properties the server lists for one channel, its welcome
// and departing messages, its owner and host keys (through the password prompt) and its content
// rating label on four sliders. Every change goes out as a PROP line; single properties are set and
// cleared through the property dialog. The main window's property handlers fill it (ApplyProperty)
// and the channel window shows it. While it is open PropertiesDialogOpen is set.

#include "zuriziziz/channeladmin/admindialog.h"

#include <QByteArray>
#include <QString>

#include <array>

class Dovecrest;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTreeWidget;

class frmProperties : public AdminDialog {
    Q_OBJECT
public:
    static frmProperties* Instance();
    static frmProperties* Current();

    Dovecrest* Toolbar1 = nullptr; // "Add", "Edit", "Remove", "Rating"
    QCheckBox* chkRSACi = nullptr;
    QTreeWidget* lstProp = nullptr; // property name, value
    QWidget* picRatings = nullptr;
    std::array<QLabel*, 4> RatingCat{};
    std::array<QSlider*, 4> Rating{};
    std::array<QLabel*, 4> lblInfo{};
    QLabel* lblOnjoinLabel = nullptr;
    QPlainTextEdit* txtOnJoin = nullptr;
    QLabel* lblOnPartLabel = nullptr;
    QPlainTextEdit* txtOnPart = nullptr;
    QGroupBox* Frame2 = nullptr;
    std::array<QLabel*, 4> keyLabel{};
    std::array<QPushButton*, 4> cmdSet{}; // Owner, Host, Voice, Member
    QPushButton* CmdAccept = nullptr;
    QPushButton* CmdCancel = nullptr;

    QByteArray MyName;
    QString JoinMsg;
    QString PartMsg;

    void FormMode(int Value, const QByteArray& ChannelName);
    int Level() const { return Lv; }
    void LoadPics(const QString& Value);
    void SetLastSelected();
    void UpdateToolbar();

    // A property listing as the server sends it: BeginList at its first reply, one ApplyProperty per
    // reply (shown by the property vocabulary), EndList at its end.
    void BeginList();
    void ApplyProperty(const QByteArray& name, const QByteArray& value);
    void EndList();

    // The toolbar buttons by key, as a click runs them (a disabled button does nothing).
    void RunButton(const QString& key);
    void SetKey(int index);
    void Accept();

    bool UsingAutoPics() const { return blnUsingAutoPics; }

    // Names whose rows can never be edited or removed.
    static bool IsReadOnly(const QString& upperName);

protected:
    void onLoad() override;
    void onUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit frmProperties(QWidget* parent = nullptr);
    void addRow(const QString& name, const QString& value);
    void selectionUpdate();
    void refreshRatingEnabling();
    void sliderUsed(int index);
    bool buttonEnabled(const QString& key) const;
    int buttonIndex(const QString& key) const;
    void fitColumns();

    int Lv = 1;
    QString strLastSel;
    int lngLastSelIndex = 0;
    bool blnUsingAutoPics = false;
    bool blnChanged = false;
    bool blnRatingAllowed = false;
    bool joinSeen_ = false;
    bool partSeen_ = false;
};
