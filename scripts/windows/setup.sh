#!/usr/bin/env bash
# Installs what the Windows build and its tests need on Debian 12 (run as root), beside what
# the Linux build needs: the MinGW-w64 cross compilers, Wine, MinGW's zlib, and the tools
# that unpack and build the dependencies' source packages; jq reads the stand-in core's
# answers in the Wine session; iproute2 brings up the loopback of the leg's own network.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
exec "$here/scripts/setup.sh" mingw-w64 wine wine64 libz-mingw-w64-dev dpkg-dev ninja-build perl zip \
  fonts-dejavu-core jq iproute2
