#include "zuriziziz/serverviews/frmmotd.h"

#include "zuriziziz/chattext/irchistory.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<frmMOTD>& reportSlot() {
    static QPointer<frmMOTD> w;
    return w;
}
} // namespace

frmMOTD* ReportForm() {
    if (!reportSlot()) reportSlot() = new frmMOTD;
    return reportSlot();
}

bool ReportFormLoaded() {
    return !reportSlot().isNull();
}

void UnloadReportForm() {
    if (reportSlot()) {
        reportSlot()->hide();
        reportSlot()->deleteLater();
        reportSlot() = nullptr;
    }
}

frmMOTD::frmMOTD(QWidget* parent) : QWidget(parent), view_(new IRCHistory(this)) {
    setObjectName(QStringLiteral("frmMOTD"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(view_);
    resize(480, 360);
}

void frmMOTD::Clear() {
    view_->Clear();
}

void frmMOTD::Text(const QString& Message) {
    view_->Text(Message);
}
