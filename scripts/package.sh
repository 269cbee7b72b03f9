#!/usr/bin/env bash
# Builds the tree and makes the two Debian packages, divrin-server and fundhost, into
# build/packages/ (CPack's DEB generator; dependencies from dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
rm -rf build/packages
(cd build && cpack -G DEB -B "$PWD/packages" >/dev/null)
rm -rf build/packages/_CPack_Packages
ls -1 build/packages/*.deb
