#pragma once
// The alert pop-up: a small borderless window that slides up at the bottom right of the desktop's
// work area to announce a waiting contact event, a watched channel that opened, or the first-run
// hint. It stands 8 seconds (or until clicked, or for good with Display/KeepOpen), slides down and
// goes. A click on its text opens what it announced. It never takes the keyboard focus.
//
// Callers fill the three lines and the public variables, set the popup state to 1 and show it.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QLabel;

class frmNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int WidthTwips = 2340;
    static constexpr int HeightTwips = 1635;

    explicit frmNotice(QWidget* parent = nullptr);
    ~frmNotice() override;

    QWidget* Main = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1[3] = {nullptr, nullptr, nullptr};
    QTimer* Timer1; // the slide, 25 ms
    QTimer* Timer2; // the close, 8000 ms (200 ms after a click)
    QTimer* Timer3; // gives the focus back, 100 ms after load

    // What a click opens: the contact's nickname or the channel; empty: the third line's text.
    QString Target;
    bool FirstRun = false;
    bool OpenChannel = false;

    // The third line's weight (every caller sets it regular).
    void setNameBold(bool bold);
    // Paints the panel's gradient from the colour (red in the low byte).
    void FrameColor(int32_t TheColor);
    // Starts closing now, as the close timer does.
    void CloseForm();
    // Hides the window and deletes it, once what a click opened has been answered.
    void Unload();
    // A click on one of the three lines.
    void ClickLine();

    // The window's height in twips while it slides.
    int CurrentHeightTwips() const { return heightTwips_; }
    bool Closing() const { return closing_; }
    bool Clicked() const { return clicked_; }
    // The join question of a click is open.
    bool QuestionOpen() const { return questionOpen_; }
    QStringList lines() const;
    // Colour of the lines now (RGB).
    quint32 LineColor() const { return lineColor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void slide();
    void close2();
    void applyHeight();
    void setLineColor(quint32 rgb);
    void unloadSelf();

    int heightTwips_ = 0;
    int bottomPx_ = 0;
    bool closing_ = false;
    bool clicked_ = false;
    bool questionOpen_ = false;
    bool clickOpen_ = false;
    bool unloadWanted_ = false;
    quint32 lineColor_ = 0;
    QPointer<QWidget> savedFocus_;
    QList<QWidget*> gradient_;
};
