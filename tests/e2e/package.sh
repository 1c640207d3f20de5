#!/usr/bin/env bash
# Builds the Debian source and binary packages (scripts/package, dpkg-buildpackage) and checks
# them as a packager and a user would: the binary package's file list, its dependencies (computed
# from the binary, plus what the program loads without linking), lintian --pedantic on the
# .changes, one name for the maker in every file that names one, the launcher, metainfo and man
# page validators on the unpacked files, and the unpacked program started under Xvfb until its
# window shows with its caption and closes cleanly. Then the apt repository and the autopkgtest
# (scripts/steps/apt).
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
    echo "package-test: $*" >&2
    exit 1
}

built=$(./scripts/package)
changes=$(tail -n 2 <<<"$built" | head -n 1)
deb=$(tail -n 1 <<<"$built")
[ -f "$deb" ] && [ -f "$changes" ] || fail "scripts/package made no package: $built"
work=$(mktemp -d /tmp/quorbel-package-XXXXXX)
cleanup() {
    if [ -n "${PACKAGE_TEST_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The files, exactly: the program's, and the packaging's changelog and lintian override.
expected="./usr/bin/Quorbel
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quorbel/quorbel-jpeg.so
./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quorbel/quorbel-tiff.so
./usr/share/applications/de.tembrik.Quorbel.desktop
./usr/share/doc/quorbel/changelog.Debian.gz
./usr/share/doc/quorbel/changelog.gz
./usr/share/doc/quorbel/copyright"
for size in 16 24 32 48 64 128 256; do
    expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/quorbel.png"
done
expected+="
./usr/share/icons/hicolor/scalable/apps/quorbel.svg
./usr/share/lintian/overrides/quorbel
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

# lintian on the source and binary packages, every check on. No error and no warning; the notes
# that stay are these, each let through by name:
# - upstream-metadata-missing-bug-tracking, upstream-metadata-missing-repository: the project has
#   no public bug tracker or repository to name;
# - hardening-no-fortify-functions on usr/bin/Quorbel: built with -O2 -D_FORTIFY_SOURCE=2, but
#   none of its calls of the functions that fortify guards has a buffer of a size the compiler
#   knows (they copy into Qt's and the standard library's heap memory), so none became a checked
#   __*_chk call for lintian to see; the decoder modules have theirs.
# One warning is overridden in debian/quorbel.lintian-overrides, with its reason.
lintian_out=$(lintian --pedantic --fail-on error,warning "$changes" 2>&1) ||
    fail "lintian found errors or warnings: $lintian_out"
unexpected=$(grep -E '^[EWIPX]: ' <<<"$lintian_out" | grep -vE ': (upstream-metadata-missing-bug-tracking|upstream-metadata-missing-repository|hardening-no-fortify-functions)( |$)' || true)
[ -z "$unexpected" ] || fail "lintian --pedantic notes:" "$lintian_out"

root="$work/root"
dpkg-deb -x "$deb" "$root"
# One name for the maker, as the window's caption and the Windows installer and winget manifests
# (which take it from the installer's script) have it: the package's maintainer, the copyright
# holder of every file, the licence, the changelogs' signatures, the metainfo's developer.
maker=Tembrik
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maker <quorbel@tembrik.de>" ] ||
    fail "the package's maintainer is '$(dpkg-deb -f "$deb" Maintainer)', not $maker"
holders=$(sed -n 's/^Copyright: //p' "$root"/usr/share/doc/quorbel/copyright | sort -u)
[ "$holders" = "2026 $maker" ] || fail "the copyright file names '$holders' as holders, not $maker"
grep -qx "Copyright (c) 2026 $maker" LICENSE || fail "LICENSE does not name $maker as the holder"
for log in debian/changelog app/desktop/changelog; do
    signers=$(dpkg-parsechangelog -l "$log" --all --format rfc822 | sed -n 's/^Maintainer: //p' | sort -u)
    [ "$signers" = "$maker <quorbel@tembrik.de>" ] || fail "$log is signed by '$signers', not $maker"
done
grep -qx "!define PUBLISHER \"$maker\"" packaging/windows/quorbel.nsi ||
    fail "the Windows installer's publisher is not $maker"
developer=$(python3 -c 'import sys, xml.etree.ElementTree as ET; print(ET.parse(sys.argv[1]).getroot().findtext("developer/name"))' \
    "$root"/usr/share/metainfo/de.tembrik.Quorbel.metainfo.xml)
[ "$developer" = "$maker" ] || fail "the metainfo's developer is '$developer', not $maker"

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
tests/e2e/start-and-close.sh "$root"/usr/bin/Quorbel >/dev/null
echo "package-test: $(basename "$deb") passed ($(wc -l <<<"$files") files; Depends: $depends)"
./scripts/steps/apt "$changes"
