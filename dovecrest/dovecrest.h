#pragma once
// Dovecrest: a flat toolbar of buttons, each with an index (from 1) and a key. Hosts use it for
// formatting strips, tab strips, operator panels and the main window's toolbars. Buttons show a
// picture and/or a caption, may be hidden, disabled or shown pressed; the host decides what a click
// means, the bar only reports it.

#include "platform/controlfactory.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class Dovecrest : public QWidget {
    Q_OBJECT
public:
    // The registered class name.
    static QString className() { return QStringLiteral("Dovecrest.Toolbar"); }

    enum ButtonStyle : int {
        StyleSeparator = 0, // a gap with an etched line; never clicked
        StyleButton = 1,
    };

    explicit Dovecrest(QWidget* parent = nullptr);
    ~Dovecrest() override;

    // Adds a button at the end and returns its index. The argument order is the one hosts pass:
    // a picture is drawn with the mask colour as transparent when useMaskColor is set; a button with a
    // close box shows a small cross and may raise ButtonClose; minWidth widens a narrow button.
    int AddButton(const QString& key = QString(), int style = StyleButton, const QPixmap& picture = QPixmap(),
                  const QString& toolTip = QString(), const QColor& maskColor = QColor(0xFF, 0x00, 0xFF),
                  bool useMaskColor = true, const QString& caption = QString(), bool pressed = false,
                  bool closeBox = false, int minWidth = 0, bool enabled = true);
    void RemoveButton(int index);
    int ButtonCount() const { return int(buttons_.size()); }

    QString ButtonKey(int index) const;
    QString ButtonCaption(int index) const;
    void setButtonCaption(int index, const QString& caption);
    QString ButtonToolTip(int index) const;
    void setButtonToolTip(int index, const QString& toolTip);
    QPixmap ButtonPicture(int index) const;
    void setButtonPicture(int index, const QPixmap& picture);
    bool ButtonVisible(int index) const;
    void setButtonVisible(int index, bool visible);
    bool ButtonEnabled(int index) const;
    void setButtonEnabled(int index, bool enabled);
    // The pressed look; setting it raises no event.
    bool ButtonPressed(int index) const;
    void setButtonPressed(int index, bool pressed);

    QColor BackColor() const { return backColor_; }
    void setBackColor(const QColor& color);
    // With automatic sizing the bar's width is the total width of its shown buttons, its height theirs.
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    int ButtonGap() const { return gap_; }
    void setButtonGap(int pixels);

    // The last pointer position seen over the bar, the button at a position (0 for none) and the
    // repaint of one button.
    QPoint LastMousePosition() const { return lastMouse_; }
    int ButtonAt(const QPoint& pos) const;
    void RefreshButton(int index);
    // Where a shown button lies on the bar (empty for a hidden or unknown one).
    QRect ButtonRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void ButtonClick(int index, const QString& key);
    // The right mouse button released over a button.
    void ButtonRightClick(int index, const QString& key);
    // The close box of a button, or a middle click on a button that has a close box.
    void ButtonClose(int index, const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Button {
        QString key;
        int style = StyleButton;
        QPixmap picture; // as given
        QPixmap shown;   // with the mask colour made transparent
        QString toolTip;
        QColor maskColor;
        bool useMask = true;
        QString caption;
        bool pressed = false;
        bool closeBox = false;
        int minWidth = 0;
        bool enabled = true;
        bool visible = true;
    };

    bool valid(int index) const { return index >= 1 && index <= buttons_.size(); }
    Button* button(int index) { return valid(index) ? &buttons_[index - 1] : nullptr; }
    const Button* button(int index) const { return valid(index) ? &buttons_[index - 1] : nullptr; }
    void prepare(Button& b);
    int buttonWidth(const Button& b) const;
    int buttonHeight() const;
    int contentWidth() const;
    QRect closeRect(const QRect& buttonRect) const;
    void relayout();

    QList<Button> buttons_;
    QColor backColor_;
    bool autoSize_ = false;
    int gap_ = 0;
    QPoint lastMouse_{-1, -1};
    int hot_ = 0;  // button under the pointer
    int down_ = 0; // button the left press started on
    bool downClose_ = false;
};

// Makes the toolbar creatable by its class name through the control factory. Inline, so the library
// itself needs nothing but Qt.
inline void registerDovecrestControls() {
    platform::registerControlClass(Dovecrest::className(), [](QObject* parent) -> QObject* {
        return new Dovecrest(qobject_cast<QWidget*>(parent));
    });
}
