#pragma once
// The report window: the message of the day and the local users report, each under its own caption
// and with its own remembered size. Closing it unloads it; the next report creates it again.
//
// Sizes and places are kept in twips (1/1440 inch) and turned into pixels at the widget edge.

#include <QString>
#include <QWidget>

class IRCHistory;
class QCheckBox;
class QFrame;
class QPushButton;

class frmMOTD : public QWidget {
    Q_OBJECT
public:
    explicit frmMOTD(QWidget* parent = nullptr);
    ~frmMOTD() override;

    // Prepares the window for a report kind, "MOTD" or "LUSER": font size, the size stored for
    // the kind, the check box from Settings/ShowMOTD, centred on the screen.
    void LoadStat(const QString& KeyPrefix);

    // The report kind; it prefixes the settings keys of the window's size.
    QString SaveCap;

    QFrame* Main = nullptr;
    ::IRCHistory* IRCHistory = nullptr;
    QCheckBox* chkShow = nullptr;
    QPushButton* CmdOk = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int toPixels(int twips) const;
    int toTwips(int pixels) const;
    void layout();
    void okClick();
};

// The report window, made on first use.
frmMOTD* ReportForm();
bool ReportFormLoaded();
// Unloads it (at the end of the run).
void UnloadReportForm();
