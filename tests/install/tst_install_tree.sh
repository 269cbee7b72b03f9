#!/usr/bin/env bash
# cmake --install BUILD --prefix DIR gives a tree that runs from DIR alone: the server made,
# served, backed up and checked, the host against it with the module, the tools.
#   tst_install_tree.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
WORK=$3
. "$(dirname "$0")/common.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
trap 'stop_server 2>/dev/null || true' EXIT

prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix" "$build"
[ -f "$prefix/lib/fundhost/plugins/libzkdivrin.so" ] || fail "the module is not in the host's plug-in folder"
[ -f "$prefix/share/divrin-server/divrin-server.conf" ] || fail "no example configuration in share"
[ -f "$prefix/share/doc/divrin-server/install.md" ] || fail "no documentation in share"
[ -f "$prefix/share/fundhost/fundhost.conf" ] || fail "no example desk configuration in share"
if grep -q '^[^;[]' "$prefix/share/fundhost/fundhost.conf"; then fail "the example desk configuration sets keys"; fi
[ ! -e "$prefix/etc/fundhost/fundhost.conf" ] || fail "the tree installs a live desk configuration"

# Run with a folder of its own for everything the programs write; the build tree is not on
# any path the programs see.
cd "$WORK"
export HOME=$WORK/home FUNDHOST_CONFIG=$WORK/home/fundhost.conf
unset XDG_CONFIG_HOME XDG_DATA_HOME LD_LIBRARY_PATH
db=$WORK/data/divrin.db
"$prefix/bin/divrin-server" init --db "$db" --demo --desk-config "$FUNDHOST_CONFIG" >/dev/null
start_server "$WORK/serve.log" "$prefix/bin/divrin-server" serve --db "$db" --listen 127.0.0.1:0
QT_QPA_PLATFORM=offscreen "$prefix/bin/fundhost" --server "$SERVER_URL" --user 1 --password-stdin \
    --screenshot "$WORK/host.png" <<<"1" || fail "fundhost from the installed tree did not show the module's list"
[ "$(head -c 4 "$WORK/host.png" | tail -c 3)" = PNG ] || fail "no picture from fundhost"
"$prefix/bin/divrin-server" backup --db "$db" --to "$WORK/copy.db" >/dev/null
stop_server
grep -q "integrity: ok" <<<"$("$prefix/bin/divrin-server" check --db "$WORK/copy.db")" || fail "the copy does not check"

# The embedded host (its own demo database) and the tools.
QT_QPA_PLATFORM=offscreen "$prefix/bin/fundhost" --embedded --db "$WORK/embedded.db" --user 1 \
    --screenshot "$WORK/embedded.png" || fail "the embedded host did not show the module's list"
key=0123456789ABCDEF
[ "$(printf '90' | "$prefix/bin/zkpwd" encrypt --key $key | "$prefix/bin/zkpwd" decrypt --key $key)" = 90 ] ||
    fail "zkpwd does not read back what it enciphered"
grep -qx "records: 3" <<<"$("$prefix/bin/xlsdump" "$source/fuzz/xlsx/corpus/handwritten.xlsx")" ||
    fail "xlsdump did not read the workbook through the installed common library"
echo "installed tree runs from $prefix"
