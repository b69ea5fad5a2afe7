/*
 * Finds pictures by name, menu caption or number and builds them from stacked SVG drawings. The
 * lookups by caption, number or event give a picture name, and the name leads to a list of layers
 * joined by "|". An icon made from that list renders its layers when a size is asked for, so one
 * icon serves every size and screen scale. Finished pixmaps go into Qt's shared pixmap cache,
 * while the parsed drawings are held only briefly. A lookup that finds nothing gives an empty name
 * or a null icon, not an error.
 */
#include "zuriziziz/chattext/namedpicture.h"

#include "platform/memorytrim.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QSvgRenderer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace zz {

namespace {

// name, drawings stacked bottom first
const char* const kPictures[][2] = {
    {"person-online", "person|badge-online"},
    {"person-away", "person|badge-away"},
    {"person-dnd", "person|badge-dnd"},
    {"person-offline", "person-grey|badge-offline"},
    {"person-invisible", "person-outline"},
    {"person-ircop", "person|badge-ircop"},
    {"person-typing", "person|badge-typing"},
    {"person-connecting-1", "person-grey|badge-connect-1"},
    {"person-connecting-2", "person-grey|badge-connect-2"},
    {"person-connecting-3", "person-grey|badge-connect-3"},
    {"person-connecting-4", "person-grey|badge-connect-4"},
    {"person-request", "person|badge-question"},
    {"person-invite", "person|badge-envelope"},
    {"person-add", "person|badge-plus"},
    {"person-delete", "person|badge-x"},
    {"person-ignore", "person|badge-ignored"},
    {"person-details", "person|badge-info"},
    {"person-kill", "person|badge-bolt"},
    {"person-gag", "person|badge-mute"},
    {"person-ungag", "person|badge-voice"},
    {"person-kick", "person|badge-arrow-out"},
    {"person-profile", "person|badge-pencil"},
    {"people", "people"},
    {"people-local", "people3"},
    {"member-speaking", "person|badge-speaking"},
    {"member-ignored", "person|badge-ignored"},
    {"member-away", "person|badge-away"},
    {"member-ircop", "person|badge-ircop"},
    {"member-owner", "person|badge-owner"},
    {"member-host", "person|badge-host"},
    {"member-spectator", "person|badge-eye"},
    {"member-idle", "person|badge-idle"},
    {"member-participant", "person"},
    {"member-voice", "person|badge-megaphone"},
    {"who-here", "person|badge-online"},
    {"who-away", "person|badge-away"},
    {"who-ircop", "person|badge-ircop"},
    {"event-privmsg", "message"},
    {"event-notice", "notice"},
    {"event-broadcast", "megaphone"},
    {"event-memo", "envelope"},
    {"event-invite", "channel|badge-arrow-in"},
    {"event-contacts", "card"},
    {"event-dccsend", "file|badge-arrow-down"},
    {"event-dccvoice", "handset"},
    {"event-dccchat", "chat"},
    {"event-request", "person|badge-question"},
    {"channel", "channel"},
    {"channel-enter", "channel|badge-arrow-in"},
    {"channel-join-1", "channel|badge-arrow-in-1"},
    {"channel-join-2", "channel|badge-arrow-in-2"},
    {"channel-new", "channel|badge-new"},
    {"channel-enter-new", "channel|badge-arrow-in|badge-new"},
    {"channel-members", "channel|badge-people"},
    {"channel-kill", "channel|badge-x"},
    {"channel-force-join", "channel|badge-arrow-force"},
    {"channel-private", "channel|badge-eye-off"},
    {"channel-password", "channel|badge-key"},
    {"channel-invite-only", "channel|badge-envelope"},
    {"channel-moderated", "channel|badge-megaphone"},
    {"channel-auditorium", "channel|badge-audience"},
    {"channel-full", "channel|badge-full"},
    {"channel-private-full", "channel|badge-eye-off|badge-full"},
    {"channel-password-full", "channel|badge-key|badge-full"},
    {"channel-invite-only-full", "channel|badge-envelope|badge-full"},
    {"channel-moderated-full", "channel|badge-megaphone|badge-full"},
    {"channel-auditorium-full", "channel|badge-audience|badge-full"},
    {"group-closed", "folder-closed"},
    {"group-open", "folder-open"},
    {"group-add", "folder-closed|badge-plus"},
    {"view-everyone", "people"},
    {"view-online", "person-green"},
    {"view-flat", "list"},
    {"view-groups", "tree"},
    {"link-direct", "chain"},
    {"link-secure", "lock"},
    {"link-closed", "chain-broken"},
    {"send-delivered", "envelope|badge-online"},
    {"send-failed", "envelope|badge-x"},
    {"send-sending-1", "envelope|badge-arrow-send"},
    {"send-sending-2", "envelope|badge-arrow-send-2"},
    {"send-memo-1", "envelope|badge-clock"},
    {"send-memo-2", "envelope|badge-clock-2"},
    {"speaker", "speaker"},
    {"speaker-muted", "speaker-muted"},
    {"volume-up", "speaker|badge-plus"},
    {"volume-down", "speaker|badge-minus"},
    {"microphone", "microphone"},
    {"microphone-on", "microphone-on"},
    {"message", "message"},
    {"send-say", "message"},
    {"send-think", "thought"},
    {"send-emote", "gesture-smile"},
    {"send-whisper", "whisper"},
    {"send-record", "microphone"},
    {"message-group", "message|badge-people"},
    {"chat-secure", "chat|badge-lock"},
    {"contacts-open", "window-contacts"},
    {"contacts-send", "card|badge-arrow-send"},
    {"motd", "document|badge-sun"},
    {"network-links", "network"},
    {"status-window", "window"},
    {"ignore-list", "list|badge-ignored"},
    {"options", "gear"},
    {"shutdown", "power"},
    {"about", "info"},
    {"identify", "key"},
    {"nick-register", "nametag|badge-plus"},
    {"nick-unregister", "nametag|badge-minus"},
    {"nick-change", "nametag|badge-pencil"},
    {"ban", "ban"},
    {"ircop", "star"},
    {"host", "shield"},
    {"tag", "tag"},
    {"untag", "tag|badge-minus"},
    {"server", "server"},
    {"program", "program"},
    {"alert", "bell"},
    {"voice-talk", "microphone"},
    {"voice-talk-pressed", "microphone-on"},
    {"voice-idle", "person-grey"},
    {"voice-speaking", "person|badge-speaking"},
    {"voice-closed", "person-grey|badge-x"},
    {"whois-address", "globe"},
    {"whois-name", "nametag"},
    {"whois-operator", "star"},
    {"whois-helper", "lifebuoy"},
    {"whois-channels", "channel"},
    {"whois-language", "language"},
    {"whois-services", "gear"},
    {"whois-away", "away"},
    {"whois-time", "clock"},
    {"whois-server", "server"},
    {"whois-registered", "seal"},
    {"whois-signon", "door-in"},
    {"whois-signoff", "door-out"},
    {"whois-event", "calendar"},
    {"whois-owner", "crown"},
    {"whois-host", "shield"},
    {"whois-voice", "voice"},
    {"whois-profile", "card|badge-pencil"},
    {"whois-encryption", "lock"},
    {"whois-remote-server", "server|badge-arrow-send"},
    {"whois-filter", "funnel"},
    {"format-bold", "format-bold"},
    {"format-italic", "format-italic"},
    {"format-underline", "format-underline"},
    {"format-textcolor", "format-textcolor"},
    {"format-highlight", "format-highlight"},
    {"format-sounds", "format-sounds"},
    {"format-pause", "format-pause"},
    {"gesture-angel", "gesture-angel"},
    {"gesture-angry", "gesture-angry"},
    {"gesture-big-smile", "gesture-big-smile"},
    {"gesture-crying", "gesture-crying"},
    {"gesture-flirt", "gesture-flirt"},
    {"gesture-kiss", "gesture-kiss"},
    {"gesture-sad", "gesture-sad"},
    {"gesture-shocked", "gesture-shocked"},
    {"gesture-shrug", "gesture-shrug"},
    {"gesture-silly", "gesture-silly"},
    {"gesture-smile", "gesture-smile"},
    {"gesture-wink", "gesture-wink"},
};

// Menu captions without "&", outer blanks, a trailing "..." and letter case.
const char* const kMenuPictures[][2] = {
    {"send message", "message"},
    {"a1", "person-online"}, // the list keeps three spare pictures that no menu shows
    {"a2", "person-away"},
    {"a3", "person-offline"},
    {"invite to", "person-invite"},
    {"send file", "event-dccsend"},
    {"secure chat", "chat-secure"},
    {"encrypted", "link-secure"},
    {"normal", "event-dccchat"},
    {"local users", "people-local"},
    {"add contact", "person-add"},
    {"ignore contact", "person-ignore"},
    {"user details", "person-details"},
    {"delete contact", "person-delete"},
    {"message of the day", "motd"},
    {"network links", "network-links"},
    {"status window", "status-window"},
    {"ignore list", "ignore-list"},
    {"options", "options"},
    {"shutdown", "shutdown"},
    {"open contacts", "contacts-open"},
    {"register nickname", "nick-register"},
    {"unregister nickname", "nick-unregister"},
    {"identify", "identify"},
    {"enter", "channel-enter"},
    {"list members", "channel-members"},
    {"kill channel", "channel-kill"},
    {"gag", "person-gag"},
    {"ungag", "person-ungag"},
    {"kill", "person-kill"},
    {"ban / unban", "ban"},
    {"ircop controls", "ircop"},
    {"change nickname", "nick-change"},
    {"force join", "channel-force-join"},
    {"my profile", "person-profile"},
    {"send contacts", "contacts-send"},
    {"group message", "message-group"},
    {"voice chat", "event-dccvoice"},
    {"about", "about"},
    {"make participant", "member-voice"},
    {"make spectator", "member-spectator"},
    {"ignore member(s)", "person-ignore"},
    {"make owner", "member-owner"},
    {"make host", "member-host"},
    {"kick", "person-kick"},
    {"host controls", "host"},
    {"tag user", "tag"},
    {"untag user", "untag"},
    {"join channel", "channel-enter"},
};

// The position in this list is the picture number, so 4 is "event-privmsg" and 42 is
// "event-request". A null entry holds the place of a number without a picture; removing one would
// shift all the numbers after it.
const char* const kIconList[] = {
    nullptr,
    nullptr,
    nullptr,
    "event-notice",
    "event-privmsg",
    nullptr,
    "person-ircop",
    "event-broadcast",
    "person-away",
    "person-online",
    "person-offline",
    "channel-enter",
    "event-dccsend",
    "event-dccchat",
    "event-contacts",
    "event-memo",
    "group-closed",
    "group-open",
    "group-add",
    "view-everyone",
    "view-online",
    "view-flat",
    "view-groups",
    "person-connecting-1",
    "person-connecting-2",
    "person-connecting-3",
    "person-connecting-4",
    "person-invisible",
    "channel-enter-new",
    "person-typing",
    "link-secure",
    nullptr,
    "link-direct",
    "link-closed",
    "channel",
    "channel-join-1",
    "channel-join-2",
    "channel-new",
    "event-dccvoice",
    nullptr,
    nullptr,
    "person-dnd",
    "event-request",
};

// The hash is filled on the first call and then shared. If a name were entered twice, the later
// row would win here, while PictureNames would list it twice.
const QHash<QString, QString>& pictureTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& p : kPictures)
            t.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return t;
    }();
    return table;
}

// The parsed drawings hold far more than the pictures made from them: they are kept while pictures are
// being made (the start, a window's first showing) and let go a second after the last one.
QSvgRenderer* drawing(const QString& file) {
    // The renderers are held through shared pointers because a QSvgRenderer is a QObject and
    // cannot be copied into the hash.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // The timer is a child of the application and dies with it. The QPointer then turns null, so a
    // later application object gets a new timer instead of a dangling one.
    static QPointer<QTimer> release;
    QCoreApplication* app = QCoreApplication::instance();
    // The timer belongs to the application's thread and may only be started there. A call from
    // another thread uses the renderers without putting off their release.
    if (app && QThread::currentThread() == app->thread()) {
        if (!release) {
            release = new QTimer(app);
            release->setSingleShot(true);
            release->setInterval(1000);
            QObject::connect(release, &QTimer::timeout, [] {
                // This destroys the renderers behind the pointers that drawing() has returned. A
                // caller must use such a pointer at once and not keep it past a return to the
                // event loop.
                renderers.clear();
                platform::TrimFreedMemory();
            });
        }
        // Starting a timer that is already running begins its second anew, so a burst of calls
        // keeps the drawings loaded until it is over.
        release->start();
    }
    auto it = renderers.find(file);
    // The file is parsed on its first use after a release. A drawing that cannot be loaded gives a
    // renderer that paints nothing, so its layer is missing while the others still show.
    if (it == renderers.end())
        it = renderers.insert(file, std::make_shared<QSvgRenderer>(QStringLiteral(":/pictures/%1.svg").arg(file)));
    return it->get();
}

// Draws the stacked SVG drawings at whatever size is asked for.
class LayeredEngine : public QIconEngine {
public:
    // The layers are split once for painting. The unsplit text is kept as well, because it names
    // the picture in the pixmap cache and is what clone() builds from.
    explicit LayeredEngine(const QString& layers) : layers_(layers.split(u'|')), key_(layers) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The rectangle is in logical units, so the device's ratio is passed on to get enough real
        // pixels on a scaled screen. A painter without a device counts as unscaled.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Does the work for paint() and pixmap(): it looks in the cache, renders the layers on a miss,
    // and marks the result with the scale. The on or off state is ignored, so both look the same.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A size of 16 by 16 at a scale of 1.5 gives 24 by 24 real pixels.
        const QSize px = size * scale;
        if (px.isEmpty()) return QPixmap();
        // The key holds the layers and not the picture's name, so "person-away", "who-away" and
        // "member-away" share one pixmap. The size in it is in real pixels, and the scale itself
        // is left out.
        const QString cacheKey =
            QStringLiteral("zzpic:%1:%2x%3:%4").arg(key_).arg(px.width()).arg(px.height()).arg(int(mode));
        QPixmap pm;
        if (!QPixmapCache::find(cacheKey, &pm)) {
            QImage img(px, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixels are changed directly and the
                // image is converted.
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                const int side = qMin(px.width(), px.height());
                // The drawings are square, so they are centred in the shorter side and not
                // stretched. In 48 by 32 pixels the side is 32 and the box starts at x = 8.
                const QRectF box((px.width() - side) / 2.0, (px.height() - side) / 2.0, side, side);
                // The order of the layers matters: a later one covers an earlier one, which is how
                // a badge comes to lie over its figure.
                for (const QString& layer : layers_)
                    drawing(layer)->render(&p, box);
            }
            // Only the disabled mode changes the pixels. The other modes look like the normal one,
            // though the mode in the key gives each its own cache entry.
            if (mode == QIcon::Disabled) {
                // Grey and faint, as the platform shows a disabled picture.
                for (int y = 0; y < img.height(); ++y) {
                    // The cast is valid because this image format stores one 32 bit QRgb value per
                    // pixel.
                    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                    for (int x = 0; x < img.width(); ++x) {
                        const int a = qAlpha(line[x]) / 2;
                        // Premultiplied colours must not exceed their alpha, so the grey is halved
                        // along with it. An opaque pixel of grey 200 becomes grey 100 with alpha
                        // 127.
                        const int g = qGray(line[x]) / 2;
                        line[x] = qRgba(g, g, g, a);
                    }
                }
            }
            pm = QPixmap::fromImage(img);
            // The cache may drop entries when it is full; the picture is then simply rendered
            // again on its next use.
            QPixmapCache::insert(cacheKey, pm);
        }
        // The scale is set after the lookup because the key lacks it: an entry of 32 pixels can
        // serve size 32 at scale 1 as well as size 16 at scale 2.
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    // Vector drawings can be rendered at whatever size is requested, so no size is rounded to a
    // stored one.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    // The caller owns the new engine. It shares no state with this one, but its equal key leads to
    // the same cached pixmaps.
    QIconEngine* clone() const override { return new LayeredEngine(key_); }
    // This names the kind of engine, not the picture, so it is the same for every icon made here.
    QString key() const override { return QStringLiteral("zzlayered"); }
    bool isNull() override { return false; }

private:
    QStringList layers_;
    QString key_;
};

// Brings a caption into the form used in the menu table: "&Send File..." becomes "send file".
// Three separate dots are removed, but a single ellipsis character stays and would prevent a
// match.
QString menuKey(const QString& caption) {
    QString key = caption;
    key.remove(u'&');
    key = key.trimmed();
    if (key.endsWith(QLatin1String("..."))) key.chop(3);
    // The second trim is for captions with a blank before the dots: "Options ..." leaves "options
    // " after the cut.
    return key.trimmed().toLower();
}

} // namespace

// An unknown name gives an empty string, which NamedPicture takes as the sign that there is no
// picture.
QString PictureLayers(const QString& name) {
    return pictureTable().value(name);
}

QIcon NamedPicture(const QString& name) {
    const QString layers = PictureLayers(name);
    // The QIcon takes ownership of the engine. Unknown names never reach it, which is why the
    // engine can always report that it is not null.
    return layers.isEmpty() ? QIcon() : QIcon(new LayeredEngine(layers));
}

QPixmap NamedPixmap(const QString& name, int size) {
    // Without an application object there is no screen ratio to ask for, so 1 is used.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QIcon icon = NamedPicture(name);
    if (icon.isNull()) return QPixmap();
    QPixmap pm = icon.pixmap(QSize(size, size), ratio);
    return pm;
}

// Reads the array and not the hash, so the names come in the order of the table and stay the same
// from run to run.
QStringList PictureNames() {
    QStringList names;
    for (const auto& p : kPictures)
        names.append(QString::fromLatin1(p[0]));
    return names;
}

// The rows of the menu table must be written as menuKey() leaves a caption, in lower case and
// without "&" or dots, or they can never match.
QString MenuPictureName(const QString& caption) {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& p : kMenuPictures)
            t.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return t;
    }();
    return table.value(menuKey(caption));
}

// Works in two steps: "&Kick" gives the name "person-kick", and that name gives the layers
// "person|badge-arrow-out".
QIcon MenuPicture(const QString& caption) {
    const QString name = MenuPictureName(caption);
    return name.isEmpty() ? QIcon() : NamedPicture(name);
}

QString IconListName(int number) {
    constexpr int count = int(sizeof(kIconList) / sizeof(kIconList[0]));
    // The range is checked before the entry is read, and a null entry is caught before it is
    // turned into a string. Numbers 31 and 43 both give an empty name, the first as a gap and the
    // second as past the end.
    if (number < 0 || number >= count || !kIconList[number]) return QString();
    return QString::fromLatin1(kIconList[number]);
}

QIcon IconListPicture(int number) {
    const QString name = IconListName(number);
    return name.isEmpty() ? QIcon() : NamedPicture(name);
}

namespace {

// The numbers start at 1, so number 1 reads entry 0, while 0 and numbers above the count give an
// empty string. The count is not checked against the array, so a caller that adds a name must
// raise it too.
QString numbered(const char* const* names, int count, int number) {
    return number >= 1 && number <= count ? QString::fromLatin1(names[number - 1]) : QString();
}

} // namespace

// The full variants follow the plain kinds in the same order, six places later: 2 is
// "channel-private" and 8 is "channel-private-full". A new kind in between would break that
// pairing.
QString ChannelKindName(int kind) {
    static const char* const names[] = {"channel",
                                        "channel-private",
                                        "channel-password",
                                        "channel-moderated",
                                        "channel-auditorium",
                                        "channel-invite-only",
                                        "channel-full",
                                        "channel-private-full",
                                        "channel-password-full",
                                        "channel-moderated-full",
                                        "channel-auditorium-full",
                                        "channel-invite-only-full"};
    return numbered(names, 12, kind);
}

// The order matches the numbers of MemberPicture, so one status number selects the same meaning in
// both sets, such as 5 for a host.
QString MemberPictureName(int icon) {
    static const char* const names[] = {"member-spectator",   "member-ignored", "member-idle",
                                        "member-participant", "member-host",    "member-owner",
                                        "member-ircop",       "member-away",    "member-speaking"};
    return numbered(names, 9, icon);
}

QString WhoPictureName(int icon) {
    static const char* const names[] = {"who-here", "who-away", "who-ircop"};
    return numbered(names, 3, icon);
}

// The numbers run from 1 for "whois-address" to 21 for "whois-filter".
QString UserDetailsPictureName(int image) {
    static const char* const names[] = {"whois-address",  "whois-name",     "whois-operator",   "whois-helper",
                                        "whois-channels", "whois-language", "whois-services",   "whois-away",
                                        "whois-time",     "whois-server",   "whois-registered", "whois-signon",
                                        "whois-signoff",  "whois-event",    "whois-owner",      "whois-host",
                                        "whois-voice",    "whois-profile",  "whois-encryption", "whois-remote-server",
                                        "whois-filter"};
    return numbered(names, 21, image);
}

// Numbers 3 and 4 are a pair that differs only in the badge on the envelope, and so are 5 and 6.
QString GroupSendPictureName(int icon) {
    static const char* const names[] = {"send-delivered", "send-failed", "send-sending-1",
                                        "send-sending-2", "send-memo-1", "send-memo-2"};
    return numbered(names, 6, icon);
}

// The type is compared without regard to case, and a type that is not known gives an empty name.
// The target matters for PRIVMSG and NOTICE alone.
QString EventPictureName(const QString& type, const QString& target) {
    const QString t = type.toUpper();
    // The star must be the whole target, while a dollar sign need only come first: "$*.net" counts
    // as a broadcast and "*abc" does not.
    const bool broadcast = target == QLatin1String("*") || target.startsWith(u'$');
    if (t == QLatin1String("PRIVMSG"))
        return broadcast ? QStringLiteral("event-broadcast") : QStringLiteral("event-privmsg");
    if (t == QLatin1String("NOTICE"))
        return broadcast ? QStringLiteral("event-broadcast") : QStringLiteral("event-notice");
    static const char* const kinds[][2] = {{"INVITE", "event-invite"},   {"DCCSEND", "event-dccsend"},
                                           {"REQUEST", "event-request"}, {"DCCVOICE", "event-dccvoice"},
                                           {"DCCCHAT", "event-dccchat"}, {"CONTACTS", "event-contacts"},
                                           {"MEMO", "event-memo"}};
    for (const auto& k : kinds)
        if (t == QLatin1String(k[0])) return QString::fromLatin1(k[1]);
    return QString();
}

} // namespace zz
