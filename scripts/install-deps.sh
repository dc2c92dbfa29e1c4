#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Runs apt-get only when something is missing, so repeated runs are quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev nlohmann-json3-dev libssl-dev openssl libfast-float-dev zlib1g-dev
  libglfw3-dev libgl-dev libx11-dev libfontconfig-dev
  fonts-wqy-microhei fonts-dejavu-core
  xvfb xdotool xclip imagemagick x11-utils
  python3 python3-openpyxl
)
for option in "$@"; do
  case "$option" in
    --bench) packages+=(python3-pandas time) ;;
    # The Windows cross build and its tests under Wine.
    --windows) packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 zip) ;;
    *) echo "unknown option: $option (known: --bench --windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
