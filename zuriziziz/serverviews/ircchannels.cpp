#include "zuriziziz/serverviews/ircchannels.h"

#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

IRCChannels::IRCChannels(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("IRCChannels"));
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Users"), QStringLiteral("Topic")});
    list_->setRootIsDecorated(false);
    list_->setSortingEnabled(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(list_);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        QByteArray channel = item ? item->data(0, Qt::UserRole).toByteArray() : QByteArray();
        if (!channel.isEmpty()) emit JoinRequested(channel);
    });
}

void IRCChannels::Reset() {
    list_->clear();
    inProgress_ = false;
    finished_ = false;
}

QByteArray IRCChannels::SelectedChannel() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toByteArray() : QByteArray();
}

void IRCChannels::ListStart() {
    list_->clear();
    inProgress_ = true;
    finished_ = false;
}

void IRCChannels::AddChannel(const QByteArray& Channel, int Members, const QByteArray& Topic) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, zz::DecodePrefixedName(Channel));
    item->setData(0, Qt::UserRole, Channel);
    item->setIcon(0, zz::NamedPicture(zz::ChannelKindName(1)));
    item->setData(1, Qt::DisplayRole, Members);
    item->setText(2, zz::DecodeForTarget(zz::StripFormatCodes(Topic), Channel));
}

void IRCChannels::ListEnd() {
    inProgress_ = false;
    finished_ = true;
}

int IRCChannels::count() const {
    return list_->topLevelItemCount();
}

bool IRCChannels::selectChannel(const QByteArray& Channel) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toByteArray().compare(Channel, Qt::CaseInsensitive) == 0) {
            list_->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

void IRCChannels::setPointSize(double points) {
    QFont f = list_->font();
    f.setPointSizeF(points);
    list_->setFont(f);
}

void IRCChannels::keyReleaseEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    emit KeyUp(key, shift);
    event->accept();
}
