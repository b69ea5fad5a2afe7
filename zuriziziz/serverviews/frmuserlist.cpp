#include "zuriziziz/serverviews/frmuserlist.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QPointer<frmUserList>& slot() {
    static QPointer<frmUserList> w;
    return w;
}
} // namespace

frmUserList* UserListForm() {
    if (!slot()) slot() = new frmUserList;
    return slot();
}

bool UserListFormLoaded() {
    return !slot().isNull();
}

frmUserList::frmUserList(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("frmUserList"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("User List"));
    list_->setObjectName(QStringLiteral("IRCUserList"));
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {QStringLiteral("Nickname"), QStringLiteral("Identity"), QStringLiteral("Name"), QStringLiteral("Channel")});
    list_->setRootIsDecorated(false);
    list_->setSortingEnabled(true);
    auto* lay = new QVBoxLayout(this);
    const int margin = int(105 * logicalDpiX() / 1440.0);
    lay->setContentsMargins(margin, margin, margin, margin);
    lay->addWidget(list_);
    resize(int(7395 * logicalDpiX() / 1440.0), int(5565 * logicalDpiY() / 1440.0));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item, int) {
        frmMain* main = MainForm();
        if (!item || !main) return;
        main->MessageUser(item->data(0, Qt::UserRole).toString());
    });
}

void frmUserList::Clear() {
    list_->setSortingEnabled(false);
    list_->clear();
}

void frmUserList::EndList() {
    list_->setSortingEnabled(true);
}

void frmUserList::AddUser(const QByteArray& Nickname, const QByteArray& UserID, const QByteArray& HostName,
                          const QByteArray& RealName, const QByteArray& Channel) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, zz::DecodeIrcxName(Nickname));
    item->setData(0, Qt::UserRole, zz::WidenBytes(Nickname));
    item->setText(1, zz::DecodeForTarget(UserID + '@' + HostName, QByteArrayView()));
    item->setText(2, zz::DecodeForTarget(zz::StripFormatCodes(RealName), QByteArrayView()));
    item->setText(3, Channel == "*" ? QString() : zz::DecodeIrcxName(Channel));
}

int frmUserList::UserCount() const {
    return list_->topLevelItemCount();
}
