#!/bin/sh
# check_package.sh CPACK BUILD_DIR VERSION RESOURCES_DIR
# Packs the build tree with its own CPackConfig.cmake into a temporary folder
# (nothing is compiled), then checks the control fields, that the package
# holds the programs, the desktop entry, the icon and every catalogue the
# resources build made, and nothing else, and that both programs unpacked
# into a temporary root answer --version without a display. Exits 77 (CTest's
# skip) where Debian's packaging tools are missing.
set -eu
cpack=$1
build=$2
version=$3
resources=$4

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is missing (Debian's dpkg and dpkg-dev packages); the package cannot be made or read here."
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
  echo ./usr/share/applications/kiplo.desktop
  echo ./usr/share/icons/hicolor/32x32/apps/kiplo.png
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
for program in kiplo-cli kiplo; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tmp/root/usr/bin/$program" --version) ||
    fail "$program --version failed"
  [ "$said" = "KIPLO $version" ] || fail "$program --version said '$said', expected 'KIPLO $version'"
  echo "$program --version: $said"
done
echo "PASS"
