#!/usr/bin/env bash
# Installs the Debian packages Quarno builds and tests with, and only those
# that are missing. Quiet when everything is there.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  googletest libgtest-dev
  libvtk9-dev libhdf5-dev libcfitsio-dev libfparser-dev libtinyxml-dev
  libboost-dev libcurl4-openssl-dev
  xvfb xauth
  xfonts-base
  clang libclang-rt-14-dev
  splash
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and no root rights to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
