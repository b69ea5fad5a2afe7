#!/usr/bin/env bash
# Makes the Debian package of the build folder $1 with cpack, unpacks it into a temporary folder and
# checks that it holds the program, the voice player, their libraries, the data folder and the desktop
# entry, that it depends on Debian's packages for what it links, and that the unpacked program, run on
# a fresh home with nothing from the build folder, ends quietly with -STARTUP.
set -uo pipefail
build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/zz-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
check() { # check WHAT COMMAND...
    local what="$1"; shift
    if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAIL  cpack"; exit 1; }
deb="$(ls "$work"/out/zuriziziz_*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL  no package made"; exit 1; }
echo "package: $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for p in libqt6widgets6 libqt6network6 libqt6multimedia6 libssl3 libgsm1 libpulse0 libgssapi-krb5-2 libxss1; do
    check "depends on $p" grep -qE "(^|, )$p( |,|$)" <<<"$depends"
done
check "depends on no package of its own libraries" bash -c '! grep -qE "hexwire|lumenfold|pembrook|dovecrest|zz_" <<<"$1"' _ "$depends"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/zuriziziz usr/bin/VoIP; do check "holds $f" test -x "$root/$f"; done
for lib in libzz_platform libhexwire liblumenfold libpembrook libdovecrest; do
    check "holds $lib" test -f "$root/usr/lib/zuriziziz/$lib.so"
done
check "holds the sounds" test -f "$root/usr/share/zuriziziz/Music/message.wav"
check "holds the desktop entry" grep -q '^Exec=zuriziziz$' "$root/usr/share/applications/zuriziziz.desktop"
check "holds the scalable icon" test -f "$root/usr/share/icons/hicolor/scalable/apps/zuriziziz.svg"
for size in 16 32 48 256; do
    check "holds the ${size}px icon" test -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/zuriziziz.png"
done
if command -v desktop-file-validate >/dev/null; then
    check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/zuriziziz.desktop"
fi

# Every library resolves, our own from the unpacked folder and nothing from the build folder.
for exe in zuriziziz VoIP; do
    libs="$(env -i PATH=/usr/bin:/bin ldd "$root/usr/bin/$exe")"
    check "$exe: every library found" bash -c '! grep -q "not found" <<<"$1"' _ "$libs"
    check "$exe: nothing from the build folder" bash -c '! grep -qF "$2" <<<"$1"' _ "$libs" "$build"
    check "$exe: its libraries from beside it" grep -qF "$root/usr/bin/../lib/zuriziziz/libzz_platform.so" <<<"$libs"
done

home="$work/home"
mkdir -m 700 "$home" "$work/runtime"
chmod 700 "$work/runtime"
run() { # run the unpacked program with only a fresh home and the offscreen platform
    (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
        timeout 60 "$@")
}
out="$(run "$root/usr/bin/zuriziziz" -STARTUP 2>&1)"
rc=$?
check "-STARTUP on a fresh home ends with 0 (got $rc)" test "$rc" -eq 0
check "-STARTUP ends quietly" test -z "$out"
[ -z "$out" ] || printf '%s\n' "$out"
check "-STARTUP writes no settings" bash -c '[ -z "$(find "$1" -type f)" ]' _ "$home"
out="$(run "$root/usr/bin/VoIP" 2>&1)"
rc=$?
check "VoIP without a port ends with 0 (got $rc)" test "$rc" -eq 0
[ -z "$out" ] || printf '%s\n' "$out"

if [ "$failures" -eq 0 ]; then echo "all passed"; else echo "$failures failed"; exit 1; fi
