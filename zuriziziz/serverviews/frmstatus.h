#pragma once
// The one status window: a transcript of the server and connection messages that no other window
// takes, and an input line for raw commands. Loaded hidden the first time it is referred to, hidden
// when the user closes it, unloaded only when the program ends.
//
// For now: lines are shown without their formatting, "/JOIN" joins, any other "/" line goes to the
// server as typed, and plain text answers a server prompt before sign-on.

#include "zuriziziz/core/services/serverviews.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QTextBrowser;

class frmStatus : public QWidget, public zz::services::StatusWindow {
    Q_OBJECT
public:
    explicit frmStatus(QWidget* parent = nullptr);
    ~frmStatus() override;

    // Appends one line (formatting codes allowed).
    void Text(const QString& Message);
    // The last line given to Text; empty when none.
    QString LastLine() const { return lastLine_; }
    QStringList lines() const { return lines_; }
    // Stops link handling; writes the closing line of the chat log.
    void SafeKill() {}
    void CloseLog() {}
    void UpdateColor() override;
    // Runs a typed line as the input line does.
    void Submit(const QString& Typed);

    QLineEdit* IRCSender = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTextBrowser* view_;
    QString lastLine_;
    QStringList lines_;
};

// The status window, loaded hidden on first use.
frmStatus* StatusForm();
// Unloads it at the end of the run.
void UnloadStatusForm();
