#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev libicu-dev libsqlite3-dev libcpp-httplib-dev libmicrohttpd-dev libgnutls28-dev libxlsxwriter-dev libfreexl-dev # FreeXL: an oracle of the .xls tests only
  libzip-dev libexpat1-dev libsodium-dev libssl-dev
  openssl # the TLS tests make their certificates with it
  libpq-dev postgresql # the PostgreSQL store; the tests run a cluster of their own (initdb, pg_ctl)
  libsystemd-dev # the server tells systemd when it is ready and stopping, and feeds its watchdog
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
  qt6-translations-l10n # Qt's own dialogs and buttons in Chinese, as the host's texts are
  python3-xlrd # the .xls tests read our files back with it
  python3-msoffcrypto-tool # the encryption tests decrypt our test files with it, as a second opinion
  poppler-utils # pdftotext reads printed pages back in the report tests
  time # the benchmarks take each whole process's peak memory from /usr/bin/time
  dpkg-dev file # the Debian packages: dpkg-shlibdeps finds their dependencies
  lintian # the package test checks both packages with Debian's checker
  nginx-light # a test runs nginx (in a temporary prefix) in front of two servers
  curl openssl # the install tests run the commands of docs/install.md
  libldap-dev slapd ldap-utils # directory logins; the tests run a slapd of their own
)
if [ "${ZK_WITH_SCREENSHOTS:-0}" = 1 ]; then
  # scripts/feature-screens.sh: a real X display, driven and captured.
  packages+=(xvfb xdotool imagemagick curl python3)
fi
if [ "${ZK_WITH_FUZZ:-0}" = 1 ]; then
  # scripts/fuzz.sh: the libFuzzer targets build with clang and its fuzzer and sanitizer runtimes.
  packages+=(clang libclang-rt-dev)
fi
if [ "${ZK_WITH_PEERS:-0}" = 1 ]; then
  # Only the workbook benchmark compares against these readers.
  packages+=(python3-openpyxl python3-xlrd xlsx2csv)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root (sudo apt-get install ${missing[*]}) and run this again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Packages that carry a daemon (slapd, postgresql, nginx) must not start the system's own one:
# the tests run theirs, unprivileged, in temporary folders.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy" && made_policy=1
fi
trap '[ "$made_policy" = 1 ] && rm -f "$policy"' EXIT
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
