#!/bin/sh
# Builds qtbase with ThreadSanitizer from Debian's source package of the Qt
# version installed on this machine, so that TSan sees Qt's own locking and
# event hand-off instead of reporting it as races. Prints the install prefix
# on the last line of its output.
#
# It is configured with ICU, as Debian's Qt is, so that the text codecs the
# library uses (GBK above all) convert exactly as they do for users, and it
# is installed unstripped, so that reports name Qt's internal functions and a
# suppression can name the one Qt function it is about (scripts/tsan.supp).
#
# The result is cached outside the checkout, keyed by the exact package
# version and the configuration, and reused when present:
#   ${QV_QT_TSAN_CACHE:-/var/cache/qvformula}/qt-tsan-<version>-icu-syms
# Needs root (or sudo) the first time, to add deb-src entries and fetch the
# source. Build jobs: QV_QT_TSAN_JOBS (default 8).
set -eu

CACHE="${QV_QT_TSAN_CACHE:-/var/cache/qvformula}"
JOBS="${QV_QT_TSAN_JOBS:-8}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

VERSION=$(dpkg-query -W -f='${Version}' libqt5core5a)
case "$VERSION" in
    5.15.*) ;;
    *) echo "build-qt-tsan: expected Qt 5.15, found '$VERSION'" >&2; exit 1 ;;
esac
SAFE_VERSION=$(printf '%s' "$VERSION" | tr -c 'A-Za-z0-9.+\n-' '_')
PREFIX="$CACHE/qt-tsan-$SAFE_VERSION-icu-syms"

if [ -f "$PREFIX/.complete" ]; then
    echo "$PREFIX"
    exit 0
fi

$SUDO mkdir -p "$CACHE"
$SUDO chown "$(id -u):$(id -g)" "$CACHE"
# One build at a time per cache folder.
exec 9>"$CACHE/.lock-$SAFE_VERSION-icu-syms"
flock 9
if [ -f "$PREFIX/.complete" ]; then
    echo "$PREFIX"
    exit 0
fi

# deb-src entries for every Debian suite the machine installs from (the
# security suite too), so the source matches the installed binaries.
SRC_LIST=/etc/apt/sources.list.d/qvformula-deb-src.sources
tmp_list=$(mktemp)
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$SRC_LIST" ] || continue
    # One stanza per paragraph; keep those that carry Debian's binaries.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /URIs:[^\n]*debian/ {
             out = ""
             n = split($0, lines, "\n")
             for (i = 1; i <= n; i++) {
                 if (lines[i] ~ /^#/) continue
                 if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
                 out = out lines[i] "\n"
             }
             printf "%s\n", out
         }' "$f" >>"$tmp_list"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian.*\)$/\1/p' /etc/apt/sources.list |
        while read -r rest; do
            # One-line form: "deb [opts] URI suite components..."
            set -- $rest
            opts=""
            if [ "${1#\[}" != "$1" ]; then opts="$1"; shift; fi
            uri="$1"; suite="$2"; shift 2
            printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$*"
            case "$opts" in
                *signed-by=*) printf 'Signed-By: %s\n' "$(printf '%s' "$opts" | sed 's/.*signed-by=\([^] ]*\).*/\1/')" ;;
            esac
            printf '\n'
        done >>"$tmp_list"
fi
if [ ! -s "$tmp_list" ]; then
    echo "build-qt-tsan: no Debian package source found to add deb-src entries for" >&2
    rm -f "$tmp_list"
    exit 1
fi
if ! cmp -s "$tmp_list" "$SRC_LIST" 2>/dev/null; then
    $SUDO cp "$tmp_list" "$SRC_LIST"
    $SUDO chmod 644 "$SRC_LIST"
fi
rm -f "$tmp_list"
$SUDO apt-get update -qq
# Tools the configure script and the build need beyond build-essential.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    dpkg-dev clang libclang-rt-14-dev perl python3 libicu-dev >/dev/null

WORK="$CACHE/qt-tsan-$SAFE_VERSION-icu-syms.build"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
apt-get source --download-only -qq "qtbase-opensource-src=$VERSION"
dpkg-source --no-check -x qtbase-opensource-src_*.dsc src >/dev/null
mkdir build
cd build
# Core, gui with the offscreen plugin, widgets, testlib and xml (network and
# the rest of qtbase come along; no Debian Qt module may load beside these).
# ICU gives the same codecs as Debian's Qt: Qt's own CJK codecs differ from
# ICU's (0x80 is the euro sign in ICU's GBK and invalid in Qt's).
../src/configure -prefix "$PREFIX" -opensource -confirm-license \
    -release -sanitize thread -platform linux-clang \
    -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-glib -icu -no-xcb -no-feature-sql \
    -qt-pcre -qt-zlib -qt-harfbuzz -qt-freetype -qt-libpng -qt-libjpeg \
    -no-fontconfig -no-strip -qpa offscreen >configure.log 2>&1 || {
        tail -40 configure.log >&2
        echo "build-qt-tsan: configure failed (log: $WORK/build/configure.log)" >&2
        exit 1
    }
make -j"$JOBS" >make.log 2>&1 || {
    tail -40 make.log >&2
    echo "build-qt-tsan: build failed (log: $WORK/build/make.log)" >&2
    exit 1
}
make install >install.log 2>&1
touch "$PREFIX/.complete"
cd /
rm -rf "$WORK"
echo "$PREFIX"
