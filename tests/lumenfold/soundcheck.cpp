/*
 * Supplies the audio tests with generated tones, measurements of a sound, a WAV container around
 * coded blocks and a bounded way to run an outside program. Samples travel as int16_t vectors and
 * cross to and from QByteArray by a plain memory copy, so in the machine's byte order, while the
 * WAV fields are put and read as little-endian. wav49File and wavData are counterparts: the second
 * gives back the bytes that the first wrapped. No state is kept between calls.
 */
#include "tests/lumenfold/soundcheck.h"

#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace soundcheck {

std::vector<int16_t> tone(double frequencyHz, int amplitude, int samples, int rate) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequencyHz * i / rate)));
    return out;
}

QByteArray toBytes(const std::vector<int16_t>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 2));
}

std::vector<int16_t> toSamples(const QByteArray& pcm) {
    std::vector<int16_t> out(static_cast<size_t>(pcm.size() / 2));
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

// Correlates the sound with a cosine and a sine at f, then divides by what a pure tone would give.
// For amplitude A over N samples in whole periods, re² + im² is (A·N/2)² and energy is A²·N/2, so
// the quotient is 1 whatever the loudness or phase.
double toneShare(const std::vector<int16_t>& x, double f, int rate) {
    if (x.empty()) return 0;
    double re = 0, im = 0, energy = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double w = 2 * M_PI * f * static_cast<double>(n) / rate;
        re += x[n] * std::cos(w);
        im -= x[n] * std::sin(w);
        energy += double(x[n]) * x[n];
    }
    // Silence has no energy, and the division below would be by zero.
    if (energy <= 0) return 0;
    return (re * re + im * im) / (energy * static_cast<double>(x.size()) / 2);
}

std::vector<int16_t> loudPart(const std::vector<int16_t>& x, int threshold) {
    // These starting values leave first >= last when no sample passes the threshold, which gives
    // the empty result.
    size_t first = x.size(), last = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::abs(int(x[i])) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) return {};
    return std::vector<int16_t>(x.begin() + static_cast<long>(first), x.begin() + static_cast<long>(last) + 1);
}

// The widening to int lets -32768 count as 32768, which int16_t could not hold.
int peak(const std::vector<int16_t>& x) {
    int p = 0;
    for (int16_t v : x)
        p = std::max(p, std::abs(int(v)));
    return p;
}

namespace {
void put16(QByteArray& b, int v) {
    char c[2];
    qToLittleEndian<quint16>(static_cast<quint16>(v), c);
    b.append(c, 2);
}
void put32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}
} // namespace

QByteArray wav49File(const QByteArray& gsm) {
    // The division comes first, so only whole blocks count: 325 bytes are 5 blocks and 1600
    // samples.
    const quint32 samples = static_cast<quint32>(gsm.size() / 65 * 320);
    QByteArray fmt;
    put16(fmt, 49);   // GSM 6.10
    put16(fmt, 1);    // mono
    put32(fmt, 8000); // samples per second
    put32(fmt, 1625); // bytes per second
    put16(fmt, 65);   // block
    put16(fmt, 0);    // bits per sample
    put16(fmt, 2);    // extra bytes
    put16(fmt, 320);  // samples per block
    QByteArray body("WAVE");
    body += "fmt ";
    put32(body, static_cast<quint32>(fmt.size()));
    body += fmt;
    body += "fact";
    put32(body, 4);
    put32(body, samples);
    body += "data";
    put32(body, static_cast<quint32>(gsm.size()));
    body += gsm;
    // RIFF chunks start at even offsets. The pad byte counts in the RIFF size below but not in the
    // data chunk's own length.
    if (gsm.size() % 2) body += '\0';
    QByteArray file("RIFF");
    put32(file, static_cast<quint32>(body.size()));
    return file + body;
}

QByteArray wavData(const QByteArray& file, int* formatTag) {
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return {};
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 len = qFromLittleEndian<quint32>(file.constData() + at + 4);
        if (id == "fmt " && formatTag) *formatTag = qFromLittleEndian<quint16>(file.constData() + at + 8);
        if (id == "data") return file.mid(at + 8, len);
        // Steps over header, content and pad byte. In a file from wav49File the 20-byte fmt chunk
        // at 12 leads to fact at 40 and data at 52.
        at += 8 + len + (len % 2);
    }
    return {};
}

bool run(const QString& program, const QStringList& args, QString* error, int timeoutMs) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        *error = program + QStringLiteral(" did not start: ") + p.errorString();
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished(2000);
        *error = program + QStringLiteral(" did not finish");
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace soundcheck
