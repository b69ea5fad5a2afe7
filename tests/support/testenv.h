#pragma once

#include <QString>

#include <functional>

namespace zztest {

// The per-process temporary home made by the test main; every test process gets its own.
QString tempHome();

// The source and build trees, for fixtures and data files.
QString sourceDir();
QString buildDir();

// Runs the event loop until pred() is true or the time is up; returns pred()'s last value.
template <typename Pred> bool waitFor(Pred pred, int timeoutMs = 5000);

bool waitForImpl(const std::function<bool()>& pred, int timeoutMs);

template <typename Pred> bool waitFor(Pred pred, int timeoutMs) { return waitForImpl(pred, timeoutMs); }

} // namespace zztest
