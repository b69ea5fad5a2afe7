#pragma once
// ucLine: a one-pixel separator line in the button-shadow colour on white, with a white dot one
// pixel in from its start; vertical when the control is taller than wide, else horizontal.

#include <QWidget>

class ucLine : public QWidget {
    Q_OBJECT
public:
    explicit ucLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
