#!/usr/bin/env bash
# A second run of scripts/run with nothing changed must build nothing: ninja rebuilds a step whose command
# changed, so configuring a fresh folder as the first run does and again as every later run does must give
# the same compile and link commands.
#   reconfigure_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
commands() { grep -E '^  (FLAGS|DEFINES|INCLUDES|LINK_FLAGS|LINK_LIBRARIES|LINK_PATH) = ' "$1/build.ninja"; }
# The first run's options (scripts/build --run-only on a new folder), then a later run's (none).
cmake -S "$src" -B "$work/build" -G Ninja -DZZ_TESTS=OFF -DZZ_BENCH=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
commands "$work/build" >"$work/first"
cmake -S "$src" -B "$work/build" -G Ninja >/dev/null
commands "$work/build" >"$work/second"
if ! diff "$work/first" "$work/second" >"$work/diff"; then
    echo "the second configure changed build commands, so the second run rebuilds:" >&2
    head -20 "$work/diff" >&2
    exit 1
fi
[ -s "$work/first" ] || { echo "no build commands found in build.ninja" >&2; exit 1; }
echo "the second configure keeps every build command"
