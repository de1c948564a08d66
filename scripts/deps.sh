# SPDX-License-Identifier: GPL-3.0-or-later
# Debian packages, sourced by the scripts: what building and running the
# program needs, what making its Debian package adds, and what the tests
# (the package's among them, with lintian, appstreamcli and
# desktop-file-validate as its judges, and bash-completion for the
# completion's test), the fuzz targets, the compile check of the Win32 line
# and the screenshot add to it. Names without a compiler version, so that the
# next Debian release still has them.
KIPLO_RUN_PACKAGES=(
  cmake make g++
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5serialport5-dev
  fonts-ipafont-gothic
)
# dpkg-shlibdeps, which names the libraries the Debian package depends on;
# help2man, which writes the manual pages from the programs' --help.
KIPLO_PACKAGE_PACKAGES=(
  dpkg-dev help2man
)
# Cross-building the Windows programs (scripts/windows) and running them and
# their tests under Wine (scripts/test-windows).
KIPLO_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix ccache xz-utils
  qttools5-dev-tools
  wine64 wine xvfb xauth
)
KIPLO_TEST_PACKAGES=(
  xvfb xauth x11-utils imagemagick
  srecord
  lintian appstream desktop-file-utils bash-completion
  clang libclang-rt-dev
  "${KIPLO_WINDOWS_PACKAGES[@]}"
  "${KIPLO_PACKAGE_PACKAGES[@]}"
)
# The Windows programs' zip and installer (scripts/windows-dist).
KIPLO_WINDOWS_DIST_PACKAGES=(
  zip nsis
)

# Installs those of the given packages that are missing: apt-get update once,
# then only the packages not yet there.
kiplo_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
