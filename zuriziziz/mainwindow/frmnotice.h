#pragma once
// The alert pop-up: a small borderless window near the corner of the screen with three lines of
// text. It closes itself after a while or when clicked; clicking it runs its action.

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

class frmNotice : public QWidget {
    Q_OBJECT
public:
    explicit frmNotice(QWidget* parent = nullptr);
    ~frmNotice() override;
    // Fills the three lines, places the window and shows it (popup state 1).
    void ShowNotice(const QStringList& lines, std::function<void()> onClick = {});
    void CloseForm();
    QStringList lines() const { return lines_; }

    QTimer* TimerClose;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QLabel*> labels_;
    QStringList lines_;
    std::function<void()> onClick_;
};
