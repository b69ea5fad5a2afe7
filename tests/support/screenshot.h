#pragma once
// Screenshot tests: a showcase program draws on an Xvfb display of the test's own, and its picture is
// compared with a kept reference, allowing small differences in anti-aliasing.
// ZZ_UPDATE_REFERENCE=1 writes the reference anew.

#include <QImage>
#include <QProcessEnvironment>
#include <QString>

namespace zztest {

// The environment for a showcase on `display`: the X platform at 96 DPI, no scaling or desktop theme, and
// the fonts of tests/support/fonts.conf only.
QProcessEnvironment ShowcaseEnvironment(const QString& display);

// The share of pixels that differ by more than `tolerance` in some channel.
double DifferingShare(const QImage& a, const QImage& b, int tolerance);

// Compares `shot` with the reference at `referencePath`; keeps the shot at `lastPath` for a look
// when the comparison fails.
void ExpectMatchesReference(QImage shot, const QString& referencePath, const QString& lastPath);

// Runs the showcase `program`, which draws one picture, on an Xvfb display of its own with a `screen` such as
// "800x600x24", and compares the picture with tests/<dir>/reference/<name>.png; the shot is kept at
// tests/<dir>/<name>-last.png in the build tree.
void ExpectShowcaseMatchesReference(const QString& program, const QString& screen, const QString& dir,
                                    const QString& name);

} // namespace zztest
