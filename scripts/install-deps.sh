#!/usr/bin/env bash
# Installs the Debian packages lumo builds, tests and runs with.
# Does nothing when all are present; apt-get as root, sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev
  libluajit-5.1-dev lua-cjson-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libzip-dev zlib1g-dev libssl-dev
  nlohmann-json3-dev libpugixml-dev libstb-dev libpng-dev libjpeg62-turbo-dev
  libbox2d-dev libfreetype-dev fonts-noto-cjk fonts-dejavu-core
  libvorbis-dev libogg-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libsdl2-dev xvfb xauth
  curl unzip zip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
# Waits for another package run to finish instead of failing on its lock.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
