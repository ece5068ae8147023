#!/usr/bin/env bash
# Installs the build into a temporary root (DESTDIR) as a package would, validates the desktop
# entry and the AppStream metainfo, checks that every file they name is where they say, and
# starts the installed tarnwick-cli.
# Usage: check-install.sh <build folder> <application id> <version>
set -euo pipefail
build=$1 id=$2 version=$3
root=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
entry=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml

desktop-file-validate "$entry"
appstreamcli validate --no-net "$metainfo"

# What the entry names.
value() { sed -n "s/^$1=//p" "$entry"; }
[ -x "$usr/bin/$(value Exec)" ] || fail "Exec=$(value Exec) is not installed in /usr/bin"
[ "$(value Icon)" = "$id" ] || fail "Icon= is not the application id"
[ "$(value StartupWMClass)" = "$id" ] || fail "StartupWMClass= is not the application id"
[ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 48 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # A PNG of exactly that size: the signature and the IHDR width and height.
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    width=$((16#$(od -An -tx1 -j 16 -N 4 "$png" | tr -d ' \n')))
    height=$((16#$(od -An -tx1 -j 20 -N 4 "$png" | tr -d ' \n')))
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}, not ${size}x${size}"
done

# What the metainfo names.
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
    [ -x "$usr/bin/$binary" ] || fail "the metainfo provides $binary, which is not installed"
done
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not announce $version"

# The man page and the user guide.
[ -s "$usr/share/man/man1/tarnwick-cli.1" ] || fail "no man page for tarnwick-cli"
grep -q '^\.TH "tarnwick-cli" "1"' "$usr/share/man/man1/tarnwick-cli.1" || fail "the man page is no roff page"
for file in help.html help.css main.css icons/tarnwick.svg; do
    [ -f "$usr/share/doc/tarnwick/$file" ] || fail "the user guide lacks $file"
done

# The installed command line runs (no display needed).
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/tarnwick-cli" --version)
[ "$answer" = "tarnwick-cli $version" ] || fail "tarnwick-cli --version said: $answer"
echo "check-install: every installed file is where the entry and the metainfo say"
