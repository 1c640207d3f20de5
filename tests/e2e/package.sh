#!/usr/bin/env bash
# Builds the Debian package and checks it as a packager and a user would: its file list, its
# dependencies (computed from the binary, plus what the program loads without linking), lintian,
# the launcher, metainfo and man page validators on the unpacked files, and the unpacked program
# started under Xvfb until its window shows with its caption and closes cleanly.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
    echo "package-test: $*" >&2
    exit 1
}

deb=$(./scripts/package | tail -n 1)
[ -f "$deb" ] || fail "scripts/package made no package"
work=$(mktemp -d /tmp/quorbel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The files, exactly.
expected="./usr/bin/Quorbel
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quorbel/quorbel-jpeg.so
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quorbel/quorbel-tiff.so
./usr/share/applications/de.tembrik.Quorbel.desktop
./usr/share/doc/quorbel/changelog.gz
./usr/share/doc/quorbel/copyright"
for size in 16 24 32 48 64 128 256; do
    expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/quorbel.png"
done
expected+="
./usr/share/icons/hicolor/scalable/apps/quorbel.svg
./usr/share/man/man1/Quorbel.1.gz
./usr/share/metainfo/de.tembrik.Quorbel.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
if [ "$files" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") >&2 || true
    fail "the package's files differ from the list above (< expected, > in the package)"
fi

# Dependencies: the libraries the binary and its decoder modules link, and the recommendations no
# scan can find.
names() { sed -E 's/ *\([^)]*\)//g; s/, */\n/g'; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libtiff6; do
    names <<<"$depends" | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in qt6-translations-l10n fonts-liberation2 qt6-wayland; do
    names <<<"$recommends" | grep -qxF "$p" || fail "Recommends lacks $p: $recommends"
done
# Each dependency is met on this machine in the version asked for: the package installs here.
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    read -r name op version <<<"$(sed -E 's/[()]//g' <<<"$clause")"
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || fail "$name is not installed"
    [ -z "${op:-}" ] || dpkg --compare-versions "$installed" "$op" "$version" ||
        fail "$name $installed does not satisfy $op $version"
done

lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian found errors or warnings: $lintian_out"

root="$work/root"
dpkg-deb -x "$deb" "$root"
# The program looks for each decoder module at one path from its own folder (a text in it), which
# the package must hold, with every library the module links installed here; the program itself
# links neither libtiff nor libjpeg: its start maps none of them.
for module in tiff jpeg; do
    from_bin=$(strings "$root/usr/bin/Quorbel" | grep -x "\.\./.*/quorbel-$module\.so" | head -n 1) || true
    [ -n "$from_bin" ] && [ -f "$root/usr/bin/$from_bin" ] ||
        fail "the package lacks the $module module where the program looks: usr/bin/${from_bin:-?}"
    missing=$(ldd "$root/usr/bin/$from_bin" | grep 'not found') || true
    [ -z "$missing" ] || fail "the $module module links libraries that are not installed: $missing"
    if objdump -p "$root/usr/bin/Quorbel" | grep -q "NEEDED *lib$module"; then
        fail "the program links lib$module itself"
    fi
done
desktop-file-validate "$root"/usr/share/applications/de.tembrik.Quorbel.desktop ||
    fail "the launcher entry is not valid"
metainfo="$root"/usr/share/metainfo/de.tembrik.Quorbel.metainfo.xml
# Pedantic, as software centres' own checks are. Two notes stay and are let through: the
# component ID has capitals (it names the launcher and every installed file, and changing it
# would make the software centres see a new program), and Debian 12's appstream 0.16 predates
# <developer> (AppStream 1.0), so it calls the tag unknown where newer validators want it.
notes=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) ||
    fail "the metainfo is not valid: $notes"
unexpected=$(grep -E '^[EWIP]: ' <<<"$notes" |
    grep -vE '^P: [^ ]+ cid-contains-uppercase-letter |^I: [^ ]+ unknown-tag developer$' || true)
[ -z "$unexpected" ] ||
    fail "appstreamcli validate --pedantic notes:" \
        "$(appstreamcli validate --pedantic --no-net --explain "$metainfo")"
# What AppStream 1.0 and the software centres want and appstream 0.16 cannot ask for yet: the
# developer with an id and a name (not the old developer_name), a primary colour for light and
# for dark themes, a caption on every screenshot, a content rating.
missing=$(python3 - "$metainfo" <<'EOF'
import sys
import xml.etree.ElementTree as ET

c = ET.parse(sys.argv[1]).getroot()
wants = {
    "a <developer id> with a <name>": c.find("developer[@id]/name") is not None,
    "no <developer_name>": c.find("developer_name") is None,
    "a light primary colour": c.find("branding/color[@type='primary'][@scheme_preference='light']")
    is not None,
    "a dark primary colour": c.find("branding/color[@type='primary'][@scheme_preference='dark']")
    is not None,
    "a caption on every screenshot": all(s.find("caption") is not None
                                         for s in c.iter("screenshot")),
    "a content rating": c.find("content_rating") is not None,
}
print("; ".join(k for k, ok in wants.items() if not ok))
EOF
)
[ -z "$missing" ] || fail "the metainfo lacks: $missing"
# A release entry per version of the Debian changelog, dated as there.
for entry in $(dpkg-parsechangelog -l app/desktop/changelog --format rfc822 --all |
    awk '/^Version: /{v=$2} /^Timestamp: /{print v "@" $2}'); do
    version=${entry%@*}
    date=$(date -u -d "@${entry#*@}" +%F)
    grep -qF "<release version=\"$version\" date=\"$date\">" "$metainfo" ||
        fail "the metainfo has no release $version of $date, as the changelog has"
done
warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$root"/usr/share/man/man1/Quorbel.1.gz 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the man page has warnings: $warnings"

# The unpacked program on a virtual screen with a window manager: its window shows with its
# caption and client size, and closing it ends the program with exit code 0.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
    kill ${program:-} ${wm:-} "$xvfb" 2>/dev/null || true
    if [ -n "${PACKAGE_TEST_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
mkdir -m 700 "$work/runtime"
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# openbox announces its desktops once it manages the screen.
desktops() {
    local n
    n=$(xdotool get_num_desktops 2>/dev/null) || n=0
    echo "${n:-0}"
}
for _ in $(seq 100); do
    [ "$(desktops)" -gt 0 ] && break
    sleep 0.1
done
[ "$(desktops)" -gt 0 ] || fail "openbox did not start"
"$root"/usr/bin/Quorbel >"$work/program.log" 2>&1 &
program=$!
window=""
for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --pid "$program" --name '^Tembrik Quorbel 1\.0$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || fail "the installed program ended at its start: $(cat "$work/program.log")"
    sleep 0.1
done
[ -n "$window" ] || fail "the installed program showed no window 'Tembrik Quorbel 1.0'"
size=$(import -silent -window "$window" -format '%wx%h' info:- 2>/dev/null) || true
[ "$size" = "642x529" ] || fail "the window's client area is '$size', not 642x529"
# Alt+F4 through the window manager, which asks the program to close; asked again while it
# lives, for a machine so busy that the first key lands before the window takes the focus.
for _ in $(seq 10); do
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
    for _ in $(seq 30); do
        kill -0 "$program" 2>/dev/null || break 2
        sleep 0.1
    done
done
kill -0 "$program" 2>/dev/null && fail "the installed program did not end when its window was closed"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with exit code $status"
program=""
echo "package-test: $(basename "$deb") passed ($(wc -l <<<"$files") files; Depends: $depends)"
