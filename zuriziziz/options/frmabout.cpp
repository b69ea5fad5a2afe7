/*
 * Builds the About box in its constructor: the logo on the left, the two-word product name beside
 * it and the version line below. Sizes that depend on the screen are worked out from its logical
 * DPI. AboutForm hands out a single shared box through a guarded pointer, and since the box
 * deletes itself on closing, that pointer turns null and the next call builds a new one. Showing
 * the box is left to the caller.
 */
#include "zuriziziz/options/frmabout.h"

#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/programstate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* nameLabel(QWidget* parent, bool bold, const QColor& colour) {
    auto* l = new QLabel(parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(20.25);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Static, so the text can be had without a dialog. Numbers are not padded: 1, 2 and 34 give
// "Version 1.2 Build 34".
QString frmAbout::VersionLine(int major, int minor, int revision) {
    return QStringLiteral("Version %1.%2 Build %3").arg(major).arg(minor).arg(revision);
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About VarnelIRC Zuriziziz"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // AboutForm relies on this: closing has to destroy the box, or the next call would return the
    // old one with the skin colour it read when it was built.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, zz::ToQColor(zz::State().SkinColor));
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // 720 twips square.
    const int side = logicalDpiX() / 2;
    Image1->setFixedSize(side, side);
    Image1->setScaledContents(true);
    // The file name is appended without a separator, so the folder text must already end in one.
    // If the picture cannot be loaded the label stays empty but keeps its square.
    Image1->setPixmap(QPixmap(zz::ProgramFolder() + QStringLiteral("Logo.gif")));
    QLabel* first = nameLabel(this, true, Qt::black);
    first->setText(QStringLiteral("VarnelIRC"));
    // The second word over its light grey copy, a little right of and below it.
    auto* second = new QWidget(this);
    QLabel* shade = nameLabel(second, false, QColor(224, 224, 224));
    shade->setText(QStringLiteral("Zuriziziz"));
    QLabel* word = nameLabel(second, false, Qt::black);
    word->setObjectName(QStringLiteral("Label4"));
    word->setText(QStringLiteral("Zuriziziz"));
    const QSize hint = word->sizeHint();
    // At 96 DPI the shadow is shifted by 2 pixels; the lower bound keeps it visible at very low
    // resolutions.
    const int offset = std::max(1, logicalDpiX() / 48);
    // The two labels overlap, so they are placed by hand without a layout, and the holder needs a
    // fixed size that includes the shift.
    second->setFixedSize(hint.width() + offset, hint.height() + offset);
    word->setGeometry(0, 0, hint.width(), hint.height());
    shade->setGeometry(offset, offset, hint.width(), hint.height());
    shade->lower();
    lblVersion = new QLabel(VersionLine(ZZ_VERSION_MAJOR, ZZ_VERSION_MINOR, ZZ_VERSION_REVISION), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setTextFormat(Qt::PlainText);
    CmdCancel = new QPushButton(QStringLiteral("&Close"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::close);

    auto* grid = new QGridLayout;
    grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    auto* names = new QHBoxLayout;
    names->addWidget(first);
    names->addWidget(second);
    names->addStretch();
    grid->addLayout(names, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
}

frmAbout* AboutForm() {
    static QPointer<frmAbout> box;
    if (!box) box = new frmAbout;
    return box;
}
