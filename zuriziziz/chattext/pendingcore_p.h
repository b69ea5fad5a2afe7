/*
 * Converts between sixteen numbered colours and packed colour values, strips formatting codes from
 * text, and keeps one set of settings shared by its callers. IndexFromColor searches by calling
 * ColorFromIndex, so the table in the latter serves both directions; the other parts are
 * independent of it.
 */
#pragma once
// TEMPORARY: stands in for core's formatting codes, palette and settings until they are merged.
// Removed before the branch is handed over.

#include "zuriziziz/core/codecs.h"

#include <QString>

#include <cstdint>

namespace pendingcore {

inline int32_t ColorFromIndex(int index) {
    static const int32_t rgb[16] = {0xFFFFFF, 0x000000, 0x000080, 0x008000, 0xFF0000, 0x400000, 0x800080, 0xFF8000,
                                    0xFFFF00, 0x00FF00, 0x008080, 0x00FFFF, 0x0000C0, 0xFF00FF, 0x808080, 0xC0C0C0};
    if (index < 0 || index > 15) return 0;
    const int32_t v = rgb[index];
    // The table is 0xRRGGBB and the result 0x00BBGGRR, so index 7, 0xFF8000, gives 0x0080FF.
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

inline int IndexFromColor(int32_t colour) {
    for (int i = 0; i < 16; ++i)
        if (ColorFromIndex(i) == (colour & 0xFFFFFF)) return i;
    // Without an exact match the answer is 1, the table's black.
    return 1;
}

inline QString StripFormatCodes(const QString& text) {
    QString out;
    bool open = false, comma = false;
    int fg = 0, bg = 0;
    for (QChar qc : text) {
        int a = zz::AnsiCode(qc);
        const QChar ch = a < 0 ? QLatin1Char('?') : qc;
        const char16_t c = ch.unicode();
        if (c == 2 || c == 0x16 || c == 0x1F) continue;
        if (c == 0x0F) {
            open = false;
            continue;
        }
        if (c == 3) {
            open = true;
            comma = false;
            fg = bg = 0;
            continue;
        }
        // After code 3, up to two digits, one comma and two more digits are dropped: "4,12hi"
        // leaves "hi", but "123" leaves "3", because a third digit is text.
        if (open) {
            if (c >= u'0' && c <= u'9') {
                if (!comma && fg < 2) {
                    ++fg;
                    continue;
                }
                if (comma && bg < 2) {
                    ++bg;
                    continue;
                }
            }
            if (c == u',' && fg > 0 && !comma) {
                comma = true;
                continue;
            }
            open = false;
        }
        out += ch;
    }
    return out;
}

struct Settings {
    bool TimeStamp = false;
    bool GestIcons = true;
    bool DisableURLs = false;
    bool StripFormatting = false;
    int FontSize = 1;
};
inline Settings& AppSettings() {
    static Settings s;
    return s;
}

} // namespace pendingcore
