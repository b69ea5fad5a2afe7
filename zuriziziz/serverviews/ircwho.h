#pragma once
// IRCWho: what is known about one or more users as labelled rows (label with icon, a status icon
// cell, a value). It turns WHOIS, WHOWAS and last-seen replies into rows, offers and shows the
// user's profile, and asks its host to act through signals; it never sends anything itself.

#include <QByteArray>
#include <QString>
#include <QWidget>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class IRCWho : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QByteArray ProfileNickname READ ProfileNickname)
public:
    explicit IRCWho(QWidget* parent = nullptr);

    void Clear();
    // A profile answer (the text after the "-V-" marker); empty writes "Not Available".
    Q_INVOKABLE void Profile(const QString& Text);
    void AddItem(const QByteArray& Nickname, int32_t TheNum, const QByteArray& Value, bool Whowas = false,
                 bool FromTarget = false);
    void EndList(const QByteArray& Nickname);
    void LargeFont();
    void NormalFont();
    void SmallFont();
    void CopySelectedLine();

    QTreeWidget* lstWhois() const { return list_; }
    QTimer* Timer1() const { return timer_; }
    QByteArray ProfileNickname() const { return profileNickname_; }

    // The row's pictures, by their fixed positions.
    enum Image {
        ImgAddress = 1, ImgName, ImgOperator, ImgHelper, ImgChannels, ImgLanguage, ImgServices, ImgAway,
        ImgTime, ImgServer, ImgRegistered, ImgSignOn, ImgSignOff, ImgEvent, ImgOwner, ImgHost, ImgVoice,
        ImgProfile, ImgEncryption, ImgRemoteServer, ImgFilter
    };
    // Read back a row's parts (tests and the host).
    static int SmallIcon(const QTreeWidgetItem* row);
    static int StatusIcon(const QTreeWidgetItem* row);
    static QByteArray Key(const QTreeWidgetItem* row);
    static QByteArray StatusKey(const QTreeWidgetItem* row);

    // The list's click and double click, as the pointer gives them on the row.
    void ClickRow(QTreeWidgetItem* row);
    void DoubleClickRow(QTreeWidgetItem* row);

    // The duration text of a number of seconds ("1 day, 01:01:01").
    static QString Duration(double seconds);

signals:
    void Click();
    void DblClick();
    void OpenProfile(const QByteArray& Nickname);
    void OpenChannel(const QByteArray& Channel);
    void ItemClick(const QString& Label);
    void KeyPress(int KeyAscii);
    void MouseUp(int Button, int Shift, float x, float y);
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);
    void QueryRemote(const QByteArray& Command);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* addRow(const QString& label, int icon, const QString& value, const QByteArray& key = {});
    void addSeparator(bool withCells);
    void setFontSize(double points);
    int px(int twips) const;

    QTreeWidget* list_;
    QTimer* timer_;
    QByteArray profileNickname_;
};
