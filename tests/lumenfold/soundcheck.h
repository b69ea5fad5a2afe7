#pragma once
// Helpers for the audio tests: tones, tone detection, WAV files of format 49 and running sox.

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace soundcheck {

std::vector<int16_t> tone(double frequencyHz, int amplitude, int samples, int rate = 8000);
QByteArray toBytes(const std::vector<int16_t>& samples);
std::vector<int16_t> toSamples(const QByteArray& pcm);

// The share of the sound's power at one frequency: about 1 for a pure tone of it, about 0 otherwise.
double toneShare(const std::vector<int16_t>& samples, double frequencyHz, int rate = 8000);
int peak(const std::vector<int16_t>& samples);
// From the first to the last sample louder than the threshold; empty when there is none.
std::vector<int16_t> loudPart(const std::vector<int16_t>& samples, int threshold = 500);

// A WAV file of format tag 49 (GSM 6.10, 65 bytes per 320 samples) around coded blocks.
QByteArray wav49File(const QByteArray& gsm);
// The data chunk's bytes of a WAV file (empty when there is none) and its format tag.
QByteArray wavData(const QByteArray& file, int* formatTag = nullptr);

// Runs a program to its end (bounded); false, with the reason in *error, when it fails.
bool run(const QString& program, const QStringList& args, QString* error, int timeoutMs = 10000);

} // namespace soundcheck
