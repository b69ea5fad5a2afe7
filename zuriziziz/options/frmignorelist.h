#pragma once
// "Ignore List": edits the stored ignore masks (section Ignore). One shared window, shown modeless;
// OK stores the list, refreshes the program's copy and, on IRCX, makes the own server-side DENY
// list the same. The masks are shown and sent as people write them and stored as the matcher reads
// them.

#include <QDialog>

class Dovecrest;
class QPushButton;
class QTimer;
class QTreeWidget;

class frmIgnoreList : public QDialog {
    Q_OBJECT
public:
    // The open list, or a new one loaded from the settings.
    static frmIgnoreList* Instance(QWidget* parent = nullptr);
    static frmIgnoreList* Current();

    Dovecrest* Toolbar1 = nullptr;
    QTreeWidget* lstMasks = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    static QString Placeholder() { return QStringLiteral("<enter a mask>"); }

    void Toolbar1_ButtonClick(int Index, const QString& Key);
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmIgnoreList(QWidget* parent);
    void AddMask();
    void EditMask();
    void RemoveMask();
    void startNewEdit();
    void editEnded();
};
