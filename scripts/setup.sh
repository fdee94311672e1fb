#!/usr/bin/env bash
# Installs what building, running and testing velmor need on Debian 12 (run as root).
# Packages already present are not installed again. Extra arguments are more packages to
# make sure of (the Windows leg's, scripts/windows/setup.sh).
set -euo pipefail

packages=(
  cmake g++ pkg-config make ccache
  qt6-base-dev libgl-dev
  libyaml-cpp-dev nlohmann-json3-dev libfmt-dev libpugixml-dev zlib1g-dev
  libcurl4-openssl-dev libssl-dev openssl libcpp-httplib-dev libxcb1-dev
  libsecret-1-dev libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas
  gnome-keyring gcr dbus dbus-x11
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-noto-cjk
  procps psmisc time
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "velmor setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  echo "velmor setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
