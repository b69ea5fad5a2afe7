#pragma once
// The operator panel under a channel's member list: four stacked toolbars with the buttons a host
// uses most. The panel only shows buttons and raises one event per button; the channel window
// keeps its captions in step with the selection and its own standing.

#include <QString>
#include <QWidget>

#include <cstdint>

class Dovecrest;

class OperatorControls : public QWidget {
    Q_OBJECT
public:
    explicit OperatorControls(QWidget* parent = nullptr);

    // Caption of the ops button ("Give Ops", "Take Ops", "Toggle Ops"; "Give", "Take", "Tog").
    QString Operator() const;
    void setOperator(const QString& caption);
    // Caption of the voice button ("Give", "Take", "Tog", "Next").
    QString Voice() const;
    void setVoice(const QString& caption);
    void setEnableHost(bool on);
    void setEnableVoice(bool on);
    // The moderated layout: the voice button shown.
    bool ModMode() const;
    void setModMode(bool on);
    // The Kill button shown.
    bool IRCopMode() const;
    void setIRCopMode(bool on);
    void BackColor(int32_t Color);

    // The four toolbars, top to bottom (for the window's layout and for tests).
    Dovecrest* toolbar(int n) const { return (n >= 0 && n < 4) ? bars_[n] : nullptr; }
    // Twips at the widget edge.
    static int ToPixels(double twips);

signals:
    void ModeTopic();
    void GiveOps();
    void TakeOps();
    void ToggleOps();
    void GiveVoice();
    void TakeVoice();
    void ToggleVoice();
    void VoiceNext();
    void Kick();
    void BanUnban();
    void Kill();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void refreshPointed();
    void clicked(int bar, int index);

    Dovecrest* bars_[4] = {};
};
