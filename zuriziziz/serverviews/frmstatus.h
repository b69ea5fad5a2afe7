#pragma once
// The one status window: a transcript of the server and connection messages that no other window
// takes, and an input line for raw commands. Loaded hidden the first time it is referred to, hidden
// when the user closes it, unloaded only when the program ends.
//
// For now: "/JOIN" joins, any other "/" line goes to the server as typed, and plain text answers a
// server prompt before sign-on.

#include "zuriziziz/core/services/serverviews.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class IRCHistory;
class QLineEdit;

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
    void SafeKill();
    void CloseLog();
    void UpdateColor() override;
    zz::services::FontSizable* IRCHistory() override { return &fonts_; }
    ::IRCHistory* history() const { return view_; }
    // Runs a typed line as the input line does.
    void Submit(const QString& Typed);

    QLineEdit* inputLine = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The transcript's font sizes as the settings loader sets them.
    struct Fonts : zz::services::FontSizable {
        QPointer<::IRCHistory> view;
        void LargeFont() override;
        void NormalFont() override;
        void SmallFont() override;
    };
    ::IRCHistory* view_;
    Fonts fonts_;
    QString lastLine_;
    QStringList lines_;
};

// The status window, loaded hidden on first use.
frmStatus* StatusForm();
// Unloads it at the end of the run.
void UnloadStatusForm();
