#include "zuriziziz/chattext/formatpictures.h"

#include "zuriziziz/chattext/namedpicture.h"
#include "zuriziziz/core/formatcodes.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

QPixmap ColorSwatchPicture(int32_t colour) {
    // Every window's format bar shows the same swatches: they are drawn once and shared.
    const QString key = QStringLiteral("zzswatch:%1").arg(colour);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.fillRect(QRect(1, 1, 14, 14), zz::ToQColor(colour));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawRect(QRect(1, 1, 13, 13));
    }
    // A copy: the picture drawn on keeps its painter's engine for as long as it lives.
    pm = QPixmap::fromImage(img);
    QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap GesturePicture(const QString& name) {
    // "Big Smile" is drawn as "gesture-big-smile".
    QPixmap pm = zz::NamedPixmap(QStringLiteral("gesture-") + name.toLower().replace(u' ', u'-'));
    return pm.isNull() ? zz::NamedPixmap(QStringLiteral("gesture-smile")) : pm;
}

QPixmap FormatButtonPicture(const QString& key) {
    static const char* const keys[][2] = {{"TextColor", "format-textcolor"}, {"Highlight", "format-highlight"},
                                          {"Bold", "format-bold"},           {"Italic", "format-italic"},
                                          {"Underline", "format-underline"}, {"Gestures", "gesture-smile"},
                                          {"Sounds", "format-sounds"},       {"Pause", "format-pause"}};
    for (const auto& k : keys)
        if (key == QLatin1String(k[0])) return zz::NamedPixmap(QString::fromLatin1(k[1]));
    return QPixmap();
}
