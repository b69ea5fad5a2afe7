#pragma once
// The received server line as the engine's parser sees it, and the small readers of its fields. Private to the
// engine (ircchat.cpp and ircchatevents.cpp).

#include "zuriziziz/core/ircchat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <cmath>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------------------------------
// The received line, split once: token n is the n-th non-empty blank-separated word, token n onward is that word
// with the rest of the line exactly as received. Tokens past the last read as empty.
// ---------------------------------------------------------------------------------------------------------------
class IRCChat::Line {
public:
    explicit Line(const QByteArray& text) : text_(text) {}

    const QByteArray& raw() const { return text_; }
    // Tokens 1 to 4 are made once per line and shared by the branch and the generic event.
    QByteArray token(int n) {
        if (n >= 1 && n <= CachedTokens) {
            if (!cachedToken_[n - 1]) {
                const Span* s = span(n);
                tokens_[n - 1] = s ? text_.mid(s->start, s->end - s->start) : QByteArray();
                cachedToken_[n - 1] = true;
            }
            return tokens_[n - 1];
        }
        const Span* s = span(n);
        return s ? text_.mid(s->start, s->end - s->start) : QByteArray();
    }
    // The prefix: token 1 stripped.
    QByteArray prefix() {
        if (!cachedPrefix_) {
            prefix_ = stripped(view(1));
            cachedPrefix_ = true;
        }
        return prefix_;
    }
    QByteArrayView view(int n) {
        const Span* s = span(n);
        return s ? QByteArrayView(text_.constData() + s->start, s->end - s->start) : QByteArrayView();
    }
    QByteArray from(int n) {
        const Span* s = span(n);
        return s ? text_.mid(s->start) : QByteArray();
    }
    QByteArray strippedToken(int n) { return stripped(view(n)); }
    QByteArray strippedFrom(int n) {
        const Span* s = span(n);
        if (!s) return QByteArray();
        const qsizetype at = s->start + (text_[s->start] == ':' ? 1 : 0);
        return text_.mid(at);
    }
    static QByteArray stripped(QByteArrayView v) {
        if (!v.isEmpty() && v[0] == ':') v = v.sliced(1);
        return v.toByteArray();
    }

private:
    struct Span {
        qsizetype start;
        qsizetype end;
    };
    const Span* span(int n) {
        if (n < 1) return nullptr;
        while (spans_.size() < n && !done_)
            scanNext();
        return spans_.size() >= n ? &spans_[n - 1] : nullptr;
    }
    void scanNext() {
        const char* d = text_.constData();
        const qsizetype size = text_.size();
        qsizetype i = pos_;
        while (i < size && d[i] == ' ')
            ++i;
        if (i >= size) {
            done_ = true;
            pos_ = size;
            return;
        }
        const void* blank = std::memchr(d + i, ' ', size_t(size - i));
        const qsizetype end = blank ? static_cast<const char*>(blank) - d : size;
        spans_.append(Span{i, end});
        pos_ = end;
    }

    static constexpr int CachedTokens = 4;
    const QByteArray& text_;
    QByteArray tokens_[CachedTokens];
    bool cachedToken_[CachedTokens] = {false, false, false, false};
    QByteArray prefix_;
    bool cachedPrefix_ = false;
    QVarLengthArray<Span, 12> spans_;
    qsizetype pos_ = 0;
    bool done_ = false;
};

namespace zz::engine {

// The value of the text's leading number, 0 when it has none.
inline double leadingNumber(QByteArrayView v) {
    qsizetype i = 0;
    while (i < v.size() && v[i] == ' ')
        ++i;
    qsizetype j = i;
    if (j < v.size() && (v[j] == '-' || v[j] == '+')) ++j;
    const qsizetype digitsStart = j;
    while (j < v.size() && v[j] >= '0' && v[j] <= '9')
        ++j;
    if (j < v.size() && v[j] == '.') {
        ++j;
        while (j < v.size() && v[j] >= '0' && v[j] <= '9')
            ++j;
    }
    if (j == digitsStart || (j == digitsStart + 1 && v[digitsStart] == '.')) return 0;
    bool ok = false;
    const double d = v.sliced(i, j - i).toByteArray().toDouble(&ok);
    return ok ? d : 0;
}

// A count or code: the number rounded half to even; false when it does not fit a signed 32-bit integer.
inline bool toInt32(double value, int32_t& out) {
    const double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    out = int32_t(r);
    return true;
}

// The token's leading number as a count; false when it is too large.
inline bool countOf(QByteArrayView v, int32_t& out) {
    return toInt32(leadingNumber(v), out);
}

// The whole token as a finite number; false when it is not one.
inline bool strictNumber(QByteArrayView v, double& out) {
    if (v.isEmpty()) return false;
    bool ok = false;
    const double d = v.toByteArray().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    out = d;
    return true;
}

inline bool isThreeDigits(QByteArrayView v) {
    return v.size() == 3 && v[0] >= '0' && v[0] <= '9' && v[1] >= '0' && v[1] <= '9' && v[2] >= '0' && v[2] <= '9';
}

inline bool equalsUpper(QByteArrayView v, const char* word) {
    const size_t n = std::strlen(word);
    if (size_t(v.size()) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = v[qsizetype(i)];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != word[i]) return false;
    }
    return true;
}

// Parameters as received, without the colon that marks the last of them ("+ov bob :carl" from servers that
// always mark the last parameter): the first word that begins with a colon loses it.
inline QByteArray withoutTrailingMarker(const QByteArray& params) {
    const char* d = params.constData();
    const qsizetype size = params.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (d[i] == ':' && (i == 0 || d[i - 1] == ' ')) {
            QByteArray out = params;
            out.remove(i, 1);
            return out;
        }
    }
    return params;
}

} // namespace zz::engine
