#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the benchmarks need.
# Non-interactive and idempotent; nothing is downloaded from anywhere but Debian's archive.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libxml2-dev libsodium-dev libsqlite3-dev python3-openpyxl
  libcpp-httplib-dev libssl-dev openssl zlib1g-dev libmicrohttpd-dev
  libgtest-dev libgmock-dev libbenchmark-dev libabsl-dev
  fonts-noto-cjk xvfb xauth
  libsecret-1-dev dbus-daemon
  chromium chromium-driver nlohmann-json3-dev
  qt6-translations-l10n
  scdoc desktop-file-utils appstream lintian file
  parallel python3-yaml
)

# apt-get needs root: a user with sudo is asked for it, so that the set-up lines work either way.
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    exec sudo -- "$0" "$@"
  fi
  echo "install-deps.sh: run as root (apt-get needs it)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
