#include "zuriziziz/contacts/buddylist.h"

#include "platform/messagebox.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace zz;

namespace {
const QString kNotInList = QStringLiteral("Not In List");
const QString kContactsGroup = QStringLiteral("Contacts");
} // namespace

BuddyList::BuddyList(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("BuddyList"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(tree_);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item) openRow(item->data(0, Qt::UserRole).toString());
    });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = tree_->itemAt(at);
        const QString nick = item ? item->data(0, Qt::UserRole).toString() : QString();
        if (!nick.isEmpty()) UserMenu(nick, false);
    });
    zz::services::SetBuddyList(this);
}

BuddyList::~BuddyList() = default;

int BuddyList::indexOf(const QString& Nickname, bool StaticOnly) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].Nickname.compare(Nickname, Qt::CaseInsensitive) == 0 && (!StaticOnly || rows_[i].StaticContact))
            return i;
    return -1;
}

void BuddyList::Start() {
    started_ = true;
}

void BuddyList::AddUser(const QString& Nickname, bool SkipRefresh, bool StaticContact, bool IsOnline) {
    const qsizetype colon = Nickname.indexOf(u':');
    Row row;
    row.Nickname = colon < 0 ? Nickname : Nickname.left(colon);
    row.Group = colon < 0 ? QString() : Nickname.mid(colon + 1);
    if (row.Nickname.isEmpty() || indexOf(row.Nickname) >= 0) return;
    row.StaticContact = StaticContact;
    row.Online = IsOnline;
    rows_.append(row);
    if (!SkipRefresh) Refresh();
}

void BuddyList::Expand(const QString& GroupName) {
    if (!GroupName.isEmpty() && !expanded_.contains(GroupName, Qt::CaseInsensitive)) expanded_.append(GroupName);
}

void BuddyList::AddEvent(const QString& Nickname, const QString& Message, bool Offline, bool Bypass) {
    if (Nickname.isEmpty() || MatchesIgnoreList(NarrowChars(Nickname))) return;
    if (indexOf(Nickname) < 0) {
        if (!Bypass && AppSettings.OnlyFromBuddy) return;
        AddUser(Nickname, true, false);
    }
    const int i = indexOf(Nickname);
    if (i < 0) return;
    rows_[i].Events.append(Message);
    State().UnansweredEvents.append(NarrowChars(QString(rows_[i].Nickname + u' ' + Message)));
    if (!Offline) rows_[i].Online = true;
    Refresh();
}

void BuddyList::Refresh(bool SetFocus) {
    tree_->clear();
    QMap<QString, QTreeWidgetItem*> groups;
    auto groupItem = [&](const QString& name) {
        if (!showInGroups_) return static_cast<QTreeWidgetItem*>(nullptr);
        QTreeWidgetItem*& g = groups[name.toLower()];
        if (!g) {
            g = new QTreeWidgetItem(tree_, QStringList(name));
            g->setExpanded(true);
        }
        return g;
    };
    for (const Row& r : std::as_const(rows_)) {
        if (showOnline_ && !r.Online && r.Events.isEmpty()) continue;
        QString text = DecodeForTarget(NarrowChars(r.Nickname), QByteArrayView());
        if (!r.Events.isEmpty()) text += QStringLiteral(" (%1)").arg(r.Events.size());
        if (!r.Online) text += QStringLiteral(" - offline");
        const QString group = !r.StaticContact ? kNotInList : r.Group.isEmpty() ? kContactsGroup : r.Group;
        QTreeWidgetItem* parent = groupItem(group);
        auto* item =
            parent ? new QTreeWidgetItem(parent, QStringList(text)) : new QTreeWidgetItem(tree_, QStringList(text));
        item->setData(0, Qt::UserRole, r.Nickname);
        QFont f = item->font(0);
        f.setBold(!r.Events.isEmpty());
        item->setFont(0, f);
    }
    if (SetFocus) tree_->setFocus();
}

void BuddyList::SaveContacts(bool WipeNonStaticHistory) {
    Q_UNUSED(WipeNonStaticHistory); // no saved conversations are kept yet
    const QString general = QStringLiteral("General");
    WriteSetting(general, QStringLiteral("ShowAll"), showOnline_ ? QStringLiteral("0") : QStringLiteral("1"));
    WriteSetting(general, QStringLiteral("ShowGroups"), showInGroups_ ? QStringLiteral("1") : QStringLiteral("0"));
    QStringList saved;
    GetContactList(saved, true);
    WriteSettingsList(QStringLiteral("Contacts"), QStringLiteral("Nickname"), saved);
    QString file;
    for (const QString& line : std::as_const(saved))
        file += line + QStringLiteral("\r\n");
    const QString folder = AppSettings.LogPath.isEmpty()
                               ? ReadCatalogSetting(QStringLiteral("Logging"), QStringLiteral("LogPath"))
                               : AppSettings.LogPath;
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        WriteTextFile(AddTrailingBackslash(folder) + QStringLiteral("Contacts.dat"), file);
    }
    WriteSettingsList(QStringLiteral("Expanded"), QStringLiteral("Expanded"), expanded_);
}

void BuddyList::GrabPendingMsgs(QStringList& TheList) const {
    for (const Row& r : rows_)
        for (const QString& line : r.Events) {
            const QString type = NextToken(line, 2).toUpper();
            if (type == QLatin1String("PRIVMSG") || type == QLatin1String("NOTICE") || type == QLatin1String("MEMO"))
                TheList.append(line);
        }
}

void BuddyList::CloseAllWindows() {}

// The rows keep no conversation windows yet, so there is nothing to place.
void BuddyList::ResetWindows(int FromPos) {
    (void)FromPos;
}

void BuddyList::AllOffline() {
    for (Row& r : rows_)
        r.Online = false;
    Refresh();
}

void BuddyList::AddWatches() {}

void BuddyList::RemoveWatches() {
    for (Row& r : rows_)
        r.Watched = false;
}

void BuddyList::RemoveWatch(const QString& Nickname) {
    const int i = indexOf(Nickname);
    if (i >= 0) rows_[i].Watched = false;
}

void BuddyList::SendWatch() {}

bool BuddyList::IsInList(const QString& Nickname, bool StaticOnly) const {
    return indexOf(Nickname, StaticOnly) >= 0;
}

void BuddyList::GetContactList(QStringList& TheList, bool IncludeGroups) const {
    for (const Row& r : rows_)
        if (r.StaticContact) TheList.append(IncludeGroups ? r.Nickname + u':' + r.Group : r.Nickname);
}

void BuddyList::addMenuItem(QMenu* menu, const QString& caption, const QString& word, bool enabled) {
    QAction* a = menu->addAction(caption);
    a->setEnabled(enabled);
    a->setData(word);
    connect(a, &QAction::triggered, this, [this, word] {
        QString w = word;
        emit MenuEvent(w);
    });
}

void BuddyList::showMenu(QMenu* menu, const QPoint& at) {
    if (lastMenu_ && lastMenu_ != menu) lastMenu_->deleteLater();
    lastMenu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Icons by caption from the main window's list while the menu is open.
    if (frmMain* main = MainForm()) {
        SetCoolMenu(new CoolMenu);
        GetCoolMenu()->Install(main, &main->ImageList2, true, false);
        connect(menu, &QMenu::aboutToHide, this, [] {
            QTimer::singleShot(0, [] {
                if (GetCoolMenu()) GetCoolMenu()->Install(nullptr, nullptr, true, false);
                SetCoolMenu(nullptr);
            });
        });
    }
    // Never modal here: the chosen command runs after the menu has closed.
    menu->popup(at);
}

void BuddyList::PopupMain(bool IconTray) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuMain"));
    const bool online = State().RegisteredFlag;
    addMenuItem(menu, QStringLiteral("Open &Contacts"), QStringLiteral("Open"));
    addMenuItem(menu, QStringLiteral("&Status Window"), QStringLiteral("Status"));
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("&Message of the Day     "), QStringLiteral("MOTD"), online);
    addMenuItem(menu, QStringLiteral("Network &Links"), QStringLiteral("Links"), online);
    addMenuItem(menu, QStringLiteral("&Local Users"), QStringLiteral("NetInfo"), online);
    addMenuItem(menu, QStringLiteral("&Group Message..."), QStringLiteral("Group"), online);
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("&Register Nickname"), QStringLiteral("Register"), online);
    addMenuItem(menu, QStringLiteral("&Unregister Nickname"), QStringLiteral("Unregister"), online);
    addMenuItem(menu, QStringLiteral("&Ignore List"), QStringLiteral("IgnoreList"));
    addMenuItem(menu, QStringLiteral("My &Profile"), QStringLiteral("Profile"));
    addMenuItem(menu, QStringLiteral("&Options..."), QStringLiteral("Options"));
    addMenuItem(menu, QStringLiteral("&About"), QStringLiteral("About"));
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("S&hutdown"), QStringLiteral("Exit"));
    QPoint at = QCursor::pos();
    if (!IconTray) {
        if (frmMain* main = MainForm())
            at = main->cmdMenu->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height());
    }
    showMenu(menu, at);
}

void BuddyList::UserMenu(const QString& Nickname, bool AtLabel) {
    Q_UNUSED(AtLabel);
    if (frmMain* main = MainForm()) main->SelectedNickname = Nickname;
    const bool online = State().RegisteredFlag;
    const bool saved = IsInList(Nickname, true);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuUser"));
    addMenuItem(menu, QStringLiteral("&Send Message"), QStringLiteral("Message"), online);
    addMenuItem(menu, QStringLiteral("&User Details"), QStringLiteral("Whois"), online);
    addMenuItem(menu, QStringLiteral("S&end Contacts...   "), QStringLiteral("SendContacts"), online);
    menu->addSeparator();
    if (saved)
        addMenuItem(menu, QStringLiteral("&Delete Contact"), QStringLiteral("Del"));
    else
        addMenuItem(menu, QStringLiteral("&Add Contact"), QStringLiteral("Add"));
    addMenuItem(menu, QStringLiteral("&Ignore Contact"), QStringLiteral("Ignore"));
    showMenu(menu, QCursor::pos());
}

void BuddyList::UpdateStatic(const QString& Nickname, bool StaticContact) {
    const int i = indexOf(Nickname);
    if (i < 0) {
        AddUser(Nickname, false, StaticContact);
        return;
    }
    rows_[i].StaticContact = StaticContact;
    Refresh();
}

void BuddyList::DeleteUser(const QString& Nickname) {
    const int i = indexOf(Nickname);
    if (i < 0) return;
    RemoveUnansweredEvents(NarrowChars(rows_[i].Nickname), true);
    rows_.removeAt(i);
    Refresh();
}

void BuddyList::RequestChat(const QString& Nickname, bool SSL) {
    Q_UNUSED(Nickname);
    Q_UNUSED(SSL);
}

void BuddyList::Message(const QString& Nickname) {
    openRow(Nickname);
}

bool BuddyList::IsUserOnline(const QString& Nickname) const {
    const int i = indexOf(Nickname);
    return i >= 0 && rows_[i].Online;
}

void BuddyList::SetUserOnline(const QString& Nickname, bool Online) {
    const int i = indexOf(Nickname);
    if (i < 0) return;
    rows_[i].Online = Online;
    Refresh();
}

void BuddyList::Notice(const QString& Nickname, const QString& Message) {
    platform::MsgBox(StripFormatCodes(Message), platform::MbInformation,
                     Nickname.isEmpty() ? QString() : DecodeForTarget(NarrowChars(Nickname), QByteArrayView()));
}

void BuddyList::MemoIDs(const QString& Nickname, const QString& ID) {
    const int i = indexOf(Nickname);
    if (i >= 0) rows_[i].MemoIDs.append(ID);
}

void BuddyList::RedirectFocus() {
    tree_->setFocus();
}

void BuddyList::openRow(const QString& nick) {
    const int i = indexOf(nick);
    if (i < 0 || rows_[i].Events.isEmpty()) return;
    // The queued events, shown once and then cleared.
    QStringList shown;
    for (const QString& line : std::as_const(rows_[i].Events)) {
        const QString type = NextToken(line, 2).toUpper();
        const QString text = type == QLatin1String("CONTACTS") ? NextToken(line, 3, true) : NextToken(line, 4, true);
        shown << type + QStringLiteral(": ") +
                     DecodeForTarget(NarrowChars(StripFormatCodes(RemoveFirstColon(text))), QByteArrayView());
    }
    const QByteArray who = NarrowChars(rows_[i].Nickname);
    for (const QString& line : std::as_const(rows_[i].Events)) {
        const QString type = NextToken(line, 2).toUpper();
        if (type != QLatin1String("PRIVMSG") && type != QLatin1String("NOTICE") && type != QLatin1String("MEMO"))
            RemoveUnansweredEvents(who);
    }
    RemoveUnansweredEvents(who, true);
    rows_[i].Events.clear();
    Refresh();
    platform::MsgBox(shown.join(u'\n'), platform::MbInformation, DecodeForTarget(NarrowChars(nick), QByteArrayView()));
}

void BuddyList::keyReleaseEvent(QKeyEvent* event) {
    int key = frmMain::VirtualKeyCode(event);
    int shift = frmMain::ShiftState(event->modifiers());
    emit KeyUp(key, shift);
    event->accept();
}
