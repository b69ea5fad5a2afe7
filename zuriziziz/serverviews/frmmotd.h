#pragma once
// The one report window (message of the day, local users). For now it shows the lines given to it.

#include <QString>
#include <QWidget>

class IRCHistory;

class frmMOTD : public QWidget {
    Q_OBJECT
public:
    explicit frmMOTD(QWidget* parent = nullptr);
    void Clear();
    void Text(const QString& Message);

private:
    IRCHistory* view_;
};

// The report window, made on first use; unloaded at the end of the run.
frmMOTD* ReportForm();
bool ReportFormLoaded();
void UnloadReportForm();
