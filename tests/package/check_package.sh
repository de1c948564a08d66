#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# check_package.sh CPACK BUILD_DIR VERSION RESOURCES_DIR
# Packs the build tree with its own CPackConfig.cmake into a temporary folder
# (nothing is compiled), then checks the control fields, that the package
# holds the programs, their manual pages, the desktop entry, the icon, the
# AppStream metadata, the completion, the copyright file, the changelog and
# every catalogue the resources build made, and nothing else, and that both
# programs unpacked into a temporary root answer --version without a display.
# Then lintian, appstreamcli and desktop-file-validate judge the package where
# they are installed. Exits 77 (CTest's skip) where Debian's packaging tools
# are missing.
set -eu
cpack=$1
build=$2
version=$3
resources=$4

for tool in dpkg-deb dpkg-shlibdeps help2man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is missing (Debian's dpkg, dpkg-dev and help2man packages); the package cannot be made or read here."
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack did not make the package"
fi
set -- "$tmp"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in the output folder, found: $*"
deb=$1
echo "made $(basename "$deb")"

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = kiplo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
for library in libqt5core5a libqt5gui5 libqt5widgets5 libqt5network5 libqt5serialport5 libqt5xml5; do
  case ", $depends," in
  *", $library "* | *", $library,"*) ;;
  *) fail "Depends does not name $library" ;;
  esac
done

{
  echo ./usr/bin/kiplo
  echo ./usr/bin/kiplo-cli
  echo ./usr/share/applications/io.github.kiplo.kiplo.desktop
  echo ./usr/share/bash-completion/completions/kiplo-cli
  echo ./usr/share/doc/kiplo/changelog.gz
  echo ./usr/share/doc/kiplo/copyright
  echo ./usr/share/icons/hicolor/32x32/apps/kiplo.png
  echo ./usr/share/man/man1/kiplo-cli.1.gz
  echo ./usr/share/man/man1/kiplo.1.gz
  echo ./usr/share/metainfo/io.github.kiplo.kiplo.metainfo.xml
  for qm in "$resources"/translation_*.qm; do
    [ -f "$qm" ] || fail "the resources build made no translation_*.qm in $resources"
    echo "./usr/share/kiplo/translations/$(basename "$qm")"
  done
} | sort >"$tmp/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$tmp/files"
if ! diff -u "$tmp/expected" "$tmp/files"; then
  fail "the package's files differ from the expected list (- expected, + in the package)"
fi

dpkg-deb -x "$deb" "$tmp/root"
licence="License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>."
for program in kiplo-cli kiplo; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tmp/root/usr/bin/$program" --lang en --version) ||
    fail "$program --version failed"
  [ "$(echo "$said" | sed -n 1p)" = "KIPLO $version" ] || fail "$program --version said '$said', expected 'KIPLO $version' first"
  [ "$(echo "$said" | sed -n 3p)" = "$licence" ] || fail "$program --version said '$said', expected the licence third"
  echo "$program --version: $(echo "$said" | sed -n 1p)"
  # The manual page was written from this program's --help: every option is in it.
  options=$("$tmp/root/usr/bin/$program" --lang en --help | sed -n 's/^ *\(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p')
  [ -n "$options" ] || fail "$program --help names no options"
  page=$(zcat "$tmp/root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  for option in $options; do
    echo "$page" | grep -q -- "$option" || fail "the manual page of $program does not name $option"
  done
done

# The judges of a Debian package, a software centre's metadata and a desktop
# entry, each where it is installed.
if command -v lintian >/dev/null 2>&1; then
  # Errors and warnings fail, and so does lintian failing to run; info and
  # pedantic tags are shown.
  status=0
  lintian --fail-on error,warning -I --pedantic "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
  grep -v "running with root privileges" "$tmp/lintian.log" || true
  [ $status -eq 0 ] || fail "lintian reports errors or warnings, or did not run (status $status)"
  echo "lintian: no error, no warning"
else
  echo "lintian is missing (Debian package lintian): the package is not judged by it"
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net --pedantic "$tmp/root/usr/share/metainfo/io.github.kiplo.kiplo.metainfo.xml" ||
    fail "appstreamcli refuses the metadata"
else
  echo "appstreamcli is missing (Debian package appstream): the metadata is not validated"
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$tmp/root/usr/share/applications/io.github.kiplo.kiplo.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
  echo "desktop-file-validate: the desktop entry is valid"
else
  echo "desktop-file-validate is missing (Debian package desktop-file-utils): the desktop entry is not validated"
fi
echo "PASS"
