#pragma once
// Windows and panes drawn in the skin colour the user chose.

#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"

#include <QPalette>
#include <QWidget>

namespace zz {

// Fills the widget's background with the skin colour.
inline void FillWithSkin(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    w->setPalette(pal);
}

} // namespace zz
