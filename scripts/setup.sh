#!/usr/bin/env bash
# Installs what the build needs (Debian/Ubuntu), then configures and builds
# the game, the asset pack, the score board and the tests into build/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libfontconfig-dev fontconfig fonts-liberation fonts-dejavu-core libx11-dev
  libvorbis-dev libogg-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  clang-14 libfuzzer-14-dev
  xvfb xauth xdotool x11-utils x11-apps python3 valgrind
  file dpkg-dev lintian desktop-file-utils appstream clang-format-14 clang-tidy-14
  libcpp-httplib-dev libsqlite3-dev libpq-dev libicu-dev libssl-dev postgresql postgresql-common wrk hey curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${DW_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${DW_BUILD_TYPE:-RelWithDebInfo}" ${DW_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
