# Debian packages the build, the tests and the program need; sourced by the scripts.
KIPLO_PACKAGES=(
  cmake make g++ pkg-config python3
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5serialport5-dev
  fonts-ipafont-gothic xvfb xauth x11-utils imagemagick
  srecord
  g++-mingw-w64-x86-64-posix
  clang libclang-rt-14-dev
)

# Installs what is missing: apt-get update once, then only the packages not yet there.
kiplo_install_packages() {
  local missing=()
  for p in "${KIPLO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
