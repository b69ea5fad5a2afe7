#pragma once
// FormatToolbar: the strip of formatting buttons beside an input box. It holds no text; it reports
// every user action as an event and the host applies it (a colour or style to the input box, a
// gesture text to insert, the pause state to its transcript, the sounds button to its sound picker).
// The host sets the pressed states from the input box so they show the formatting at the caret.

#include "zuriziziz/chattext/imagelist.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class Dovecrest;
class QAction;
class QMenu;

class FormatToolbar : public QWidget {
    Q_OBJECT
public:
    explicit FormatToolbar(QWidget* parent = nullptr);

    // Pressed states of the Pause, Bold, Italic and Underline buttons; setting one raises nothing.
    bool Freeze() const;
    void setFreeze(bool on);
    bool Bold() const;
    void setBold(bool on);
    bool Italic() const;
    void setItalic(bool on);
    bool Underline() const;
    void setUnderline(bool on);

    // Kept for the status window, which calls it; there is nothing to hide.
    void HideForStatus() {}
    void SetIcons() {}
    // Paints both toolbars and the control in the colour (an RGB value, red in the low byte).
    void BackColor(int32_t color);

    // The parts, for hosts that lay out around them and for tests.
    Dovecrest* toolbar1() const { return toolbar1_; }
    Dovecrest* toolbar2() const { return toolbar2_; }
    // The menus and their pictures are made when first asked for (most bars never open a menu).
    QMenu* colorsMenu() const;
    QMenu* gesturesMenu() const;
    const ImageList& imageList() const;
    const ImageList& imageList2() const;
    // Which colour button opened the colour menu last.
    bool highlightFlag() const { return highlight_; }

    // The gesture menu's items and the texts they insert, in menu order.
    struct GestureItem {
        QString caption;
        QString text;
    };
    static const QList<GestureItem>& Gestures();
    // The colour menu's items and their palette indexes, in menu order.
    struct ColorItem {
        QString caption;
        int index;
    };
    static const QList<ColorItem>& Colors();

    QSize sizeHint() const override;

signals:
    void ChangeColor(int ColorCode, bool Highlight);
    void BoldToggled();
    void ItalicToggled();
    void UnderlineToggled();
    void PauseToggled();
    void Gesture(const QString& Text);
    void Sounds();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void toolbar1Click(int index, const QString& key);
    void toolbar2Click();
    void popUp(QMenu* menu);
    void layoutBars();
    void makeMenus();

    Dovecrest* toolbar1_ = nullptr;
    Dovecrest* toolbar2_ = nullptr;
    bool menusMade_ = false;
    QMenu* mnuColors_ = nullptr;
    QMenu* mnuGestures_ = nullptr;
    ImageList imageList_;
    ImageList imageList2_;
    bool highlight_ = false;
    int32_t backColor_;
};

class IRCSender;
class IRCHistory;

namespace zz {
// Wires a window's format toolbar to its input box and transcript: colours, bold, italic,
// underline, gestures and the pause of the transcript. Each choice gives the focus back to the box,
// and the bar's bold, italic and underline follow the box's selection.
void ConnectFormatToolbar(FormatToolbar* bar, IRCSender* sender, IRCHistory* history);
// The input box's format keys: Ctrl+B bold, Ctrl+I or Ctrl+R italic, Ctrl+U underline, Ctrl+O every
// format off. Returns whether the key was one of them.
bool ApplyFormatKey(IRCSender* sender, int key);
} // namespace zz
