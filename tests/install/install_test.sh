#!/usr/bin/env bash
# Installs the build into a DESTDIR as a user or a packager would and checks what arrives: the
# desktop entry and the AppStream metainfo validate, the icon is there in every hicolor size,
# the installed console program answers --version and has a manual page made from its --help, the installed app shows its window on the
# display (DISPLAY, from scripts/test); then builds the Debian package and lists it.
#   install_test.sh BUILD_DIR
set -euo pipefail

build="$1"
work="$(mktemp -d)"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid"
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

id=com.vantorel_audio.Quorvane
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log"

expected_files=(
    usr/bin/quorvane
    usr/bin/quorvane-cli
    usr/share/man/man1/quorvane-cli.1.gz
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    usr/share/doc/quorvane/fonts/OpenSans-OFL.txt
    usr/share/doc/quorvane/fonts/RussoOne-OFL.txt
)
for size in 16 24 32 48 64 128 256 512; do
    expected_files+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done

for f in "${expected_files[@]}"; do
    [ -e "$root/$f" ] || fail "not installed: /$f"
done
for size in 16 24 32 48 64 128 256 512; do
    geometry="$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")"
    [ "$geometry" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $geometry"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q "^Exec=quorvane$" "$root/usr/share/applications/$id.desktop" || fail "the desktop entry starts another program"

version="$(grep -m1 -o 'project(Quorvane VERSION [0-9.]*' "$(dirname "$0")/../../CMakeLists.txt" | awk '{print $3}')"
[ "$("$root/usr/bin/quorvane-cli" --version)" = "quorvane-cli $version" ] || fail "installed quorvane-cli --version"
[ "$("$root/usr/bin/quorvane" --version)" = "Quorvane $version" ] || fail "installed quorvane --version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo release version"

# The manual page: compressed as Debian keeps them, its name line, this version, and every option
# that --help lists, the exit statuses among them.
manual="$root/usr/share/man/man1/quorvane-cli.1.gz"
[ "$(file --brief --mime-type "$manual")" = "application/gzip" ] || fail "the manual page is not compressed"
page="$(zcat "$manual")"
grep -q '^\.TH QUORVANE-CLI "1"' <<<"$page" || fail "the manual page has no title line for section 1"
grep -qF "quorvane-cli \\- measure the round-trip latency" <<<"$page" || fail "the manual page's name line"
grep -q "$version" <<<"$page" || fail "the manual page does not name version $version"
for option in $("$root/usr/bin/quorvane-cli" --help | grep -o '^  --[a-z]*'); do
    grep -qF -- "${option//-/\\-}" <<<"$page" || fail "the manual page lacks $option"
done
grep -q "3 when a valid result lies outside" <<<"$page" || fail "the manual page lacks exit status 3"
man -l "$manual" >/dev/null 2>&1 || fail "man cannot show the manual page"

# The installed app, with a home of its own, shows its window.
mkdir -p "$work/home"
HOME="$work/home" "$root/usr/bin/quorvane" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 1 200); do
    window="$(xdotool search --onlyvisible --pid "$app_pid" --name '^Quorvane' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the installed app ended before it showed a window"; }
    sleep 0.1
done
[ -n "$window" ] || fail "the installed app showed no window"
geometry="$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')"
echo "installed app window $window: $(xdotool getwindowname "$window"), $geometry"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# The Debian package, its dependencies read from the binaries.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log") \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(ls "$work"/package/*.deb)"
contents="$(dpkg-deb --contents "$deb")"
for f in "${expected_files[@]}"; do
    grep -q " \./$f\$" <<<"$contents" || fail "not in the package: /$f"
done
depends="$(dpkg-deb --field "$deb" Depends)"
echo "package $(basename "$deb"): Depends: $depends"
grep -q "libasound2" <<<"$depends" || fail "the package does not depend on the ALSA library the binaries link"
grep -q "libc6" <<<"$depends" || fail "the package's dependencies were not computed from the binaries"
echo "PASS"
