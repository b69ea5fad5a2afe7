/*
 * Shows the stored away message in an edit box and counts down on the close button. The
 * constructor loads the text, starts a one-second timer and runs the first step itself. countdown_
 * carries the state: a change of the text sets it to -1, which makes the next step stop the timer
 * for good. Only accept writes the setting; running out of time goes through reject.
 */
#include "zuriziziz/options/frmaway.h"

#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kGeneral = QStringLiteral("General");
const QString kAwayMessage = QStringLiteral("AwayMessage");
// Offered as long as no message has been stored.
const QString kDefaultAway = QStringLiteral("Be right back!");
} // namespace

frmAway::frmAway(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAway"));
    setWindowTitle(QStringLiteral("Away Message"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, zz::ToQColor(zz::State().SkinColor));
    setPalette(pal);

    txtAway = new QLineEdit(this);
    txtAway->setObjectName(QStringLiteral("txtAway"));
    txtAway->installEventFilter(this);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // The caption grows to "(Closing in 7sec)"; the button keeps one width meanwhile.
    cmdClose->setMinimumWidth(cmdClose->fontMetrics().horizontalAdvance(QStringLiteral("(Closing in 7sec)")) + 24);
    connect(cmdClose, &QPushButton::clicked, this, &frmAway::accept);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cmdClose);
    auto* top = new QVBoxLayout(this);
    top->addWidget(txtAway);
    top->addLayout(row);
    setFixedSize(360, sizeHint().height());
    // Comes after setFixedSize, because centring uses the final size.
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());

    txtAway->setText(zz::ReadSetting(kGeneral, kAwayMessage, kDefaultAway));
    // Filled first, so filling it does not count as a change.
    connect(txtAway, &QLineEdit::textChanged, this, [this] { countdown_ = -1; });
    countdown_ = 7;
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmAway::Timer1_Timer);
    Timer1->start();
    // Run once by hand so the button reads "(Closing in 7sec)" at once instead of after a second.
    // This leaves countdown_ at 6, the six ticks that follow show 6 to 1, and the seventh finds 0
    // and closes: seven seconds in all.
    Timer1_Timer();
}

void frmAway::Timer1_Timer() {
    // The caption changes on the first tick after the edit, up to a second later. Nothing raises
    // the counter again, so the dialog then waits for the user.
    if (countdown_ < 0) {
        cmdClose->setText(QStringLiteral("&OK"));
        Timer1->stop();
    } else if (countdown_ > 0) {
        cmdClose->setText(QStringLiteral("(Closing in %1sec)").arg(countdown_));
        --countdown_;
    } else {
        Timer1->stop();
        reject(); // unloads without storing
    }
}

void frmAway::accept() {
    // Stored before the dialog ends, so code that runs on its closing already reads the new text.
    // An unchanged or empty text is written as it stands.
    zz::WriteSetting(kGeneral, kAwayMessage, txtAway->text());
    Timer1->stop();
    QDialog::accept();
}

bool frmAway::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the text box closes as the button does; the key goes no further.
    if (watched == txtAway && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            // Passing the key on would let the dialog press its default button and run accept a
            // second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
