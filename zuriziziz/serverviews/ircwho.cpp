/*
 * Fills a three-column tree of label, status icon and value from numbered replies, and turns
 * clicks on its rows into signals for the host. AddItem picks labels and word positions by reply
 * number; addRow stores a picture number and an optional key in item data, which the click
 * handlers read later to decide what a row does. EndList closes a batch with a row offering the
 * profile; a click on it appends a waiting row, starts the timer and emits OpenProfile. Either the
 * host's call of Profile or the timeout then writes into the last row, so nothing may be appended
 * in between.
 */
#include "zuriziziz/serverviews/ircwho.h"

#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/serverviews/listevents.h"
#include "zuriziziz/serverviews/serverpictures.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <cmath>

using namespace zz;

namespace {
// The role has two meanings by column: in column 0 the unique row key, in column 1 the text that
// QueryRemote emits.
constexpr int kKeyRole = Qt::UserRole;
// The picture number is kept beside the icon, since a QIcon cannot be turned back into its number.
// Column 0 holds the label's picture, column 1 the status picture.
constexpr int kIconRole = Qt::UserRole + 1;
const QString kRemoteTip = QStringLiteral("Click here to query remote server");

// The leading decimal number of a word, 0 when it has none.
double leadingNumber(const QByteArray& word) {
    // A minus sign counts only as the first character. "12.5abc" is cut to "12.5" and gives 12.5.
    qsizetype end = 0;
    while (end < word.size() && (std::isdigit(uchar(word.at(end))) || (end == 0 && word.at(0) == '-'))) ++end;
    if (end < word.size() && word.at(end) == '.') {
        ++end;
        while (end < word.size() && std::isdigit(uchar(word.at(end)))) ++end;
    }
    bool ok = false;
    const double v = word.left(end).toDouble(&ok);
    // An empty word or a lone "-" does not convert and ends here as 0.
    return ok ? v : 0;
}

QString ansi(const QByteArray& bytes) {
    return DecodeForTarget(bytes, QByteArrayView());
}
QByteArray word(const QByteArray& value, int n) {
    return NextToken(value, n);
}
QByteArray rest(const QByteArray& value, int n) {
    return NextToken(value, n, true);
}
// Rest n without its leading colon, decoded, formatting codes removed.
QString text(const QByteArray& value, int n) {
    return StripFormatCodes(ansi(StripLeadingColon(rest(value, n))));
}
QString dateTimeOf(double seconds) {
    const QDateTime t = UnixToLocalTime(seconds);
    const QLocale locale = QLocale::system();
    return locale.toString(t.date(), QLocale::ShortFormat) + u' ' + locale.toString(t.time(), QLocale::ShortFormat);
}
QString dateTime(const QByteArray& w) {
    return dateTimeOf(leadingNumber(w));
}
} // namespace

IRCWho::IRCWho(QWidget* parent) : QWidget(parent), list_(new QTreeWidget(this)), timer_(new QTimer(this)) {
    list_->setObjectName(QStringLiteral("lstWhois"));
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Nickname"), QString(), QStringLiteral("Value")});
    // The middle column holds only icons and has no caption: the captions are not shown at all,
    // so no heading stands blank.
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Equal heights spare the view from measuring each row; every row must then really be of one
    // height.
    list_->setUniformRowHeights(true);
    list_->setIconSize(QSize(16, 16));
    list_->header()->setStretchLastSection(false);
    list_->setColumnWidth(0, px(1650));
    list_->setColumnWidth(1, px(250));
    list_->setColumnWidth(2, px(1200));
    QFont f(State().UiFontName.isEmpty() ? QStringLiteral("Arial") : State().UiFontName);
    f.setPointSizeF(9);
    list_->setFont(f);
    // Two filters are needed: mouse events arrive at the viewport, key events at the tree itself.
    // eventFilter tells them apart by the watched object.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(5000);
    // Without a profile answer within 5 seconds, the empty text makes Profile write "Not
    // Available". A QTimer repeats by default, so it has to be stopped.
    connect(timer_, &QTimer::timeout, this, [this] {
        timer_->stop();
        Profile(QString());
    });
    // The item is selected by the press before the click comes.
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row, int) { ClickRow(row); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row, int) { DoubleClickRow(row); });
}

// A twip is 1/1440 inch. At 96 dpi, 1650 twips give 110 pixels and 250 give 16.67, rounded to 17.
int IRCWho::px(int twips) const {
    return int(std::lround(twips * logicalDpiX() / 1440.0));
}

// A null row and a row without a picture both give 0, which is why addRow takes icon numbers from
// 1 up.
int IRCWho::SmallIcon(const QTreeWidgetItem* row) {
    return row ? row->data(0, kIconRole).toInt() : 0;
}
int IRCWho::StatusIcon(const QTreeWidgetItem* row) {
    return row ? row->data(1, kIconRole).toInt() : 0;
}
QByteArray IRCWho::Key(const QTreeWidgetItem* row) {
    return row ? row->data(0, kKeyRole).toByteArray() : QByteArray();
}
QByteArray IRCWho::StatusKey(const QTreeWidgetItem* row) {
    return row ? row->data(1, kKeyRole).toByteArray() : QByteArray();
}

// Returns null when the key is taken, so callers that go on to change the row must check. An empty
// key skips the test, which lets labels such as "Server" repeat for several users. The search is
// linear over all rows.
QTreeWidgetItem* IRCWho::addRow(const QString& label, int icon, const QString& value, const QByteArray& key) {
    if (!key.isEmpty()) {
        // Keys are unique: a second row with the same key is not added.
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (Key(list_->topLevelItem(i)) == key) return nullptr;
    }
    // Constructing an item with the tree as parent appends it at the end and gives the tree
    // ownership.
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, label);
    if (icon > 0) {
        row->setIcon(0, WhoisPicture(icon));
        row->setData(0, kIconRole, icon);
    }
    if (!key.isEmpty()) row->setData(0, kKeyRole, key);
    row->setText(2, value);
    return row;
}

// The blank row has no picture, key or value, so a double click on it is reported as a plain
// DblClick.
void IRCWho::addSeparator(bool) {
    new QTreeWidgetItem(list_);
}

void IRCWho::Clear() {
    list_->clear();
}

// Whowas selects a separate table, because the same number can mean different things there, as 317
// does. Numbers without a case add no row.
void IRCWho::AddItem(const QByteArray& Nickname, int32_t TheNum, const QByteArray& Value, bool Whowas,
                     bool FromTarget) {
    auto identify = [&] {
        if (list_->topLevelItemCount() > 0) addSeparator(false);
        addRow(QStringLiteral("Real Name"), ImgName, text(Value, 4));
        addRow(QStringLiteral("Identify"), ImgAddress,
               DecodeIrcxName(Nickname) + u'!' + ansi(word(Value, 1)) + u'@' + ansi(word(Value, 2)));
    };
    auto ip = [&] { addRow(QStringLiteral("IP"), ImgAddress, WidenBytes(StripLeadingColon(rest(Value, 1)))); };
    if (Whowas) {
        switch (TheNum) {
        case 0:
            addRow(QStringLiteral("Last Seen"), ImgTime, ansi(StripLeadingColon(rest(Value, 1))));
            break;
        case 275:
            addRow(QStringLiteral("Encryption"), ImgEncryption, text(Value, 1));
            break;
        case 312:
            addRow(QStringLiteral("Server"), ImgServer, ansi(word(Value, 1)));
            addRow(QStringLiteral("Event"), ImgEvent, text(Value, 2));
            break;
        case 314:
            identify();
            break;
        // Here word 1 is the time spent online and word 2 the sign-on time, so the sign-off is
        // their sum: 60 and 1000 give a sign-off at second 1060 and "00:01:00" online.
        case 317: {
            const double online = leadingNumber(word(Value, 1));
            const double on = leadingNumber(word(Value, 2));
            addRow(QStringLiteral("Sign On"), ImgSignOn, dateTimeOf(on));
            addRow(QStringLiteral("Sign Off"), ImgSignOff, dateTimeOf(on + online));
            addRow(QStringLiteral("Time Online"), ImgTime, Duration(online));
            break;
        }
        case 320:
            ip();
            break;
        default:
            break;
        }
        return;
    }
    switch (TheNum) {
    // For 101 to 103 the data comes in Nickname, not in Value. From "ann/irc.example/x", 101 shows
    // "ann" and 103 shows "irc.example", the part between the first two slashes. Without a slash,
    // 101 shows the whole text and 103 adds nothing.
    case 101: {
        const qsizetype slash = Nickname.indexOf('/');
        addRow(QStringLiteral("Nickname"), ImgName, DecodeIrcxName(slash < 0 ? Nickname : Nickname.left(slash)));
        break;
    }
    case 102:
        addRow(QStringLiteral("Identify"), ImgAddress, DecodeIrcxName(Nickname));
        break;
    case 103: {
        const qsizetype slash = Nickname.indexOf('/');
        if (slash < 0) break;
        QByteArray server = Nickname.mid(slash + 1);
        const qsizetype next = server.indexOf('/');
        if (next >= 0) server.truncate(next);
        addRow(QStringLiteral("Server"), ImgServer, WidenBytes(server));
        break;
    }
    case 275:
        addRow(QStringLiteral("Encryption"), ImgEncryption, text(Value, 1));
        break;
    case 301:
        addRow(QStringLiteral("Away"), ImgAway, text(Value, 1));
        break;
    case 307:
        addRow(QStringLiteral("Registered"), ImgRegistered, text(Value, 1));
        break;
    case 308:
        addRow(QStringLiteral("Services"), ImgServices, text(Value, 1));
        break;
    case 309:
        addRow(QStringLiteral("Language"), ImgLanguage, text(Value, 1));
        break;
    case 310:
        addRow(QStringLiteral("Helper"), ImgHelper, text(Value, 1));
        break;
    case 311:
        identify();
        break;
    case 312: {
        const QByteArray server = word(Value, 1);
        // Stays empty when there is no main window or chat; any named server then counts as
        // remote.
        QByteArray own;
        if (frmMain* main = MainForm())
            if (main->IRCChat()) own = main->IRCChat()->ServerName();
        // A reply marked FromTarget gets the plain server row, so it does not offer the query
        // again.
        const bool remote = !FromTarget && server.compare(own, Qt::CaseInsensitive) != 0;
        if (remote) {
            QTreeWidgetItem* row =
                addRow(QStringLiteral("Server"), ImgRemoteServer, ansi(server) + u' ' + text(Value, 2));
            if (!row) break;
            row->setToolTip(0, kRemoteTip);
            row->setToolTip(1, kRemoteTip);
            row->setToolTip(2, kRemoteTip);
            // Stored as "irc.example ann", the server first. It goes in column 1 because addRow
            // compares only the keys of column 0, so it takes no part in the duplicate test.
            row->setData(1, kKeyRole, server + ' ' + Nickname);
        } else {
            addRow(QStringLiteral("Server"), ImgServer,
                   ansi(server) + u' ' + ansi(StripLeadingColon(rest(Value, 2))));
        }
        break;
    }
    case 313:
        addRow(QStringLiteral("Operator"), ImgOperator, text(Value, 1));
        break;
    // Unlike the Whowas case, word 1 is the idle time here, so no sign-off can be worked out from
    // it.
    case 317:
        addRow(QStringLiteral("Sign On"), ImgSignOn, dateTime(word(Value, 2)));
        addRow(QStringLiteral("Time Idle"), ImgTime, Duration(leadingNumber(word(Value, 1))));
        break;
    case 319: {
        // The added space makes the number of spaces at least the number of words: "#a @#b"
        // becomes two spaces for two channels. Surplus spaces only raise the limit, and the first
        // empty word ends the loop.
        const QByteArray channels = StripLeadingColon(rest(Value, 1)) + ' ';
        const int count = int(channels.count(' '));
        for (int i = 1; i <= count; ++i) {
            const QByteArray w = NextToken(channels, i);
            if (w.isEmpty()) break;
            int status = 0;
            QByteArray name = w;
            // One leading mark is taken off and becomes the status picture: "@#b" gives ImgHost
            // and the name "#b".
            switch (w.at(0)) {
            case '.':
                status = ImgOwner;
                break;
            case '@':
                status = ImgHost;
                break;
            case '+':
                status = ImgVoice;
                break;
            default:
                break;
            }
            if (status) name = w.mid(1);
            // Only the first channel carries the label and picture; the others rely on having no
            // picture to be recognised by DoubleClickRow. The key joins channel and nickname, so
            // two users may share a channel, but one user's channel is listed once. It keeps the
            // received bytes, as the decoded text is for display only.
            QTreeWidgetItem* row = i == 1 ? addRow(QStringLiteral("Channel(s)"), ImgChannels, DecodeIrcxName(name),
                                                   name + ' ' + Nickname)
                                          : addRow(QString(), 0, DecodeIrcxName(name), name + ' ' + Nickname);
            if (row && status) {
                row->setIcon(1, WhoisPicture(status));
                row->setData(1, kIconRole, status);
            }
        }
        break;
    }
    case 320:
        ip();
        break;
    case 325:
        addRow(QStringLiteral("Filter"), ImgFilter, text(Value, 1));
        break;
    default:
        break;
    }
}

// Whole days are split off first and the remainder is rounded to seconds: 90061 is 1 day and 3661
// seconds, giving "1 day, 01:01:01".
QString IRCWho::Duration(double seconds) {
    if (seconds == 0) return QStringLiteral("00:00:00");
    const double days = std::floor(seconds / 86400);
    const qint64 r = qint64(std::llround(seconds - 86400 * days));
    const qint64 d = qint64(days);
    QString out;
    if (d != 0) out = QString::number(d) + QStringLiteral(" day") + (d == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(", ");
    return out + QStringLiteral("%1:%2:%3")
                     .arg(r / 3600, 2, 10, QChar(u'0'))
                     .arg((r / 60) % 60, 2, 10, QChar(u'0'))
                     .arg(r % 60, 2, 10, QChar(u'0'));
}

void IRCWho::EndList(const QByteArray& Nickname) {
    // Cleared first, so a batch that ends without an offer leaves no nickname from an earlier one.
    profileNickname_.clear();
    if (list_->topLevelItemCount() < 2) return;
    auto* sep = new QTreeWidgetItem(list_);
    sep->setText(1, QString());
    sep->setText(2, QString());
    // A comma means several nicknames were asked for, and a profile belongs to one user, so only
    // the separator is added.
    if (Nickname.contains(',')) return;
    auto* row = new QTreeWidgetItem(list_);
    row->setIcon(1, WhoisPicture(ImgProfile));
    row->setData(1, kIconRole, int(ImgProfile));
    row->setText(2, QStringLiteral("Click here to view profile"));
    profileNickname_ = Nickname;
}

void IRCWho::ClickRow(QTreeWidgetItem* row) {
    if (!row) {
        emit Click();
        return;
    }
    // Sent before any branch, while the row still exists; the profile branch deletes it.
    emit ItemClick(row->text(0));
    // The offer has ImgProfile in column 1, while the waiting row has it in column 0, so clicking
    // the waiting row does not ask again.
    if (StatusIcon(row) == ImgProfile) {
        if (profileNickname_.isEmpty()) return;
        QTreeWidgetItem* wait = addRow(QStringLiteral("Profile:"), ImgProfile, QString());
        delete row;
        if (wait) list_->setCurrentItem(wait);
        // The timer starts before the signal because a host may answer directly from its slot.
        // Profile then stops the timer; started afterwards, it would run on and overwrite the
        // answer.
        timer_->start();
        emit OpenProfile(profileNickname_);
        return;
    }
    if (SmallIcon(row) == ImgRemoteServer) {
        const QByteArray key = StatusKey(row);
        if (!key.isEmpty()) emit QueryRemote(key);
        return;
    }
    emit Click();
}

void IRCWho::DoubleClickRow(QTreeWidgetItem* row) {
    if (!row) {
        emit DblClick();
        return;
    }
    // Candidates are the first channel row, and rows with a value but no label picture: further
    // channels and profile lines. The profile offer also fits the second test, so its status
    // picture excludes it below.
    const bool candidate =
        row->text(0) == QLatin1String("Channel(s)") || (SmallIcon(row) == 0 && !row->text(2).isEmpty());
    if (!candidate || StatusIcon(row) == ImgProfile) {
        emit DblClick();
        return;
    }
    const QByteArray key = Key(row);
    if (!key.isEmpty() && (key.at(0) == '#' || key.at(0) == '+' || key.at(0) == '&' || key.at(0) == '%')) {
        // The key is "#chan nick", so its first word is the channel as received.
        emit OpenChannel(NextToken(key, 1));
        return;
    }
    const QString value = row->text(2);
    static const QStringList schemes = {QStringLiteral("mailto:"), QStringLiteral("http:"), QStringLiteral("https:"),
                                        QStringLiteral("ftp:")};
    // A link must stand at the very start of the value. DblClick is still emitted after a link has
    // been opened, unlike after OpenChannel.
    bool linked = false;
    for (const QString& s : schemes) linked = linked || value.startsWith(s, Qt::CaseInsensitive);
    if (linked && !AppSettings.DisableURLs) {
        // Profile text is the peer's: only a well-formed address of an allowed scheme is opened.
        const QUrl url(value.trimmed(), QUrl::StrictMode);
        // The parsed scheme is tested again, and the address needs content: "http:abc" has no host
        // and is not opened, while mailto has no host by nature and needs a path.
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == u"mailto" || scheme == u"http" || scheme == u"https" || scheme == u"ftp") &&
            (scheme == u"mailto" ? !url.path().isEmpty() : !url.host().isEmpty()))
            ShellOpen(url.toString());
    }
    emit DblClick();
}

void IRCWho::Profile(const QString& Text) {
    // An answer that came in time must not be overwritten by the timeout.
    timer_->stop();
    const int count = list_->topLevelItemCount();
    QTreeWidgetItem* last = count > 0 ? list_->topLevelItem(count - 1) : nullptr;
    if (Text.isEmpty()) {
        if (last) last->setText(2, QStringLiteral("Not Available"));
        return;
    }
    if (last) last->setText(2, QString());
    // Dashes are split into lines before tildes become dashes, so a dash made from a tilde does
    // not break a line. The added line end closes the last line.
    const QString lines = TildesToDashes(DashesToLines(Text)) + QStringLiteral("\r\n");
    qsizetype from = 0;
    while (from < lines.size()) {
        qsizetype lf = lines.indexOf(u'\n', from);
        if (lf < 0) lf = lines.size();
        QString line = lines.mid(from, lf - from);
        from = lf + 1;
        if (line.endsWith(u'\r')) line.chop(1);
        auto* row = new QTreeWidgetItem(list_);
        if (line.contains(u':')) {
            qsizetype start = 0;
            while (start < line.size() && line.at(start) == u':') ++start;
            qsizetype colon = line.indexOf(u':', start);
            // With only leading colons, as in ":Hello", the whole remainder becomes the label and
            // the value is empty.
            if (colon < 0) colon = line.size();
            row->setText(0, QStringLiteral("  ") + line.mid(start, colon - start));
            QString value = line.mid(colon + 1);
            if (value.startsWith(u' ')) value.remove(0, 1);
            row->setText(2, value);
        } else {
            row->setText(2, line);
        }
    }
}

void IRCWho::CopySelectedLine() {
    QClipboard* clip = QApplication::clipboard();
    // The clipboard is emptied before the selection is looked at, so copying with nothing selected
    // leaves it empty.
    clip->clear();
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    clip->setText(selected.first()->text(2));
}

void IRCWho::setFontSize(double points) {
    QFont f = list_->font();
    f.setPointSizeF(points);
    list_->setFont(f);
}
void IRCWho::LargeFont() {
    setFontSize(11.5);
}
void IRCWho::NormalFont() {
    // Must match the size the constructor sets, or choosing the normal font would change a fresh
    // list.
    setFontSize(9);
}
void IRCWho::SmallFont() {
    setFontSize(8);
}

void IRCWho::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    list_->setGeometry(0, 0, width(), height());
    // The value column takes what the other two leave, less a margin, and never goes below 0. At
    // 96 dpi and a width of 400 that is 400 - 110 - 17 - 22 = 251.
    list_->setColumnWidth(2, std::max(0, width() - list_->columnWidth(0) - list_->columnWidth(1) - px(330)));
}

bool IRCWho::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // The event position is relative to the viewport, which is also what itemAt expects.
        // Clicks on a row come through itemClicked instead, so Click is not sent twice.
        if (watched == list_->viewport()) {
            auto* m = static_cast<QMouseEvent*>(event);
            // A click outside every row clears the selection and reports the bare click.
            if (!list_->itemAt(m->position().toPoint()) && m->button() == Qt::LeftButton) {
                list_->clearSelection();
                emit Click();
            }
            zz::RaiseListMouseUp(this, m);
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched == list_) zz::RaiseListKey(this, static_cast<QKeyEvent*>(event));
        break;
    default:
        break;
    }
    // The filter only observes: the event is passed on, so the tree still does its own selecting
    // and key handling.
    return QWidget::eventFilter(watched, event);
}
