#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Quick when everything is present: apt is only touched for what is missing.
set -euo pipefail
usage="usage: scripts/install-deps.sh | --help   (installs with apt-get: root or sudo)"
if [ $# -gt 0 ]; then
  [[ "$*" == -h || "$*" == --help ]] && { echo "$usage"; exit 0; }
  echo "install-deps: takes no arguments: $*" >&2
  echo "$usage" >&2
  exit 2
fi

packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config ccache git lld
  # libraries of zorvane and the SDKs
  libssl-dev libcurl4-openssl-dev libuv1-dev libevent-dev libjsoncpp-dev
  zlib1g-dev libsqlite3-dev libminizip-dev libpcre2-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3 unzip curl ca-certificates
  gdb  # the stacks of a demo run that hangs
  python3  # the options test runs the client's picture-drawing scripts
  # desktop client
  qtbase5-dev qtwebengine5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev xvfb xauth
  xdg-utils  # xdg-mime: the demo registers the client's URL-scheme handler
  fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
