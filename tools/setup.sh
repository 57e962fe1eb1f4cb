#!/usr/bin/env bash
# Installs what building and testing the simulated board needs on Debian 12,
# then configures and builds. Safe to run again: it installs only what is missing.
# Usage: tools/setup.sh [--no-build]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential g++-multilib cmake ninja-build pkg-config file
  zlib1g-dev:i386 libmbedtls-dev:i386 libpng-dev:i386  # libpng: the simulated panels' pictures
  libtomlplusplus-dev nlohmann-json3-dev  # used header-only by the board: the wiring file, the control socket
  lib32asan8 lib32ubsan1
  libgtest-dev
  python3 python3-pexpect python3-msgpack python3-pil imagemagick  # imagemagick: BMP files made independently
  fonts-dejavu-core  # the fonts the on-disk font tests convert
  mtools sox dosfstools exfatprogs exfat-fuse libnbd-bin nbdkit iproute2
  clang-14 libclang-rt-14-dev clang-format
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm  # the Cortex-M33 build
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  as_root apt-get update -q
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" \
    || { as_root apt-get update -q && as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; }
fi

# The LVGL font converter, local to the tree; node and npm from Debian unless a node with its npm is there.
if [ ! -x "$here/.tools/npm/node_modules/.bin/lv_font_conv" ]; then
  if ! command -v npm >/dev/null; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nodejs npm
  fi
  npm install --prefix "$here/.tools/npm" --no-audit --no-fund lv_font_conv@1.5.3
fi

[ "${1:-}" = "--no-build" ] && exit 0
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build"
