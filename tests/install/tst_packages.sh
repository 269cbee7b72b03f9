#!/usr/bin/env bash
# The two Debian packages of this build: made by CPack, their files and dependencies as
# dpkg-deb shows them, unpacked into a temporary root where they run with nothing of the
# build folder, the service unit verified by systemd where it is installed, and the commands
# of docs/install.md run against the unpacked packages in the order the page gives them.
#   tst_packages.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
WORK=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
trap 'stop_server 2>/dev/null || true' EXIT

PKGDIR=$WORK/packages
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$PKGDIR" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; fail "cpack did not make the packages"; }
server=$PKGDIR/divrin-server_1.0_amd64.deb
host=$PKGDIR/fundhost_1.0_amd64.deb
[ -f "$server" ] && [ -f "$host" ] || fail "cpack made $(ls "$PKGDIR")"

# expect_field DEB FIELD PATTERN: the control field matches the extended regular expression.
expect_field() {
    local value
    value=$(dpkg-deb -f "$1" "$2")
    grep -Eq "$3" <<<"$value" || fail "$(basename "$1") $2 is '$value', expected /$3/"
}
expect_field "$server" Package '^divrin-server$'
expect_field "$host" Package '^fundhost$'
# Dependencies found by dpkg-shlibdeps from what each links, and what the scripts need.
expect_field "$server" Depends '(^|, )adduser(,|$)'
expect_field "$server" Depends 'libqt6core6 \(>= '
expect_field "$server" Depends 'libsqlite3-0 \(>= '
expect_field "$server" Depends 'libsodium23 \(>= '
expect_field "$host" Depends 'libqt6widgets6 \(>= '
expect_field "$host" Depends 'libzip4 \(>= '
expect_field "$host" Depends 'libxlsxwriter4 \(>= '
expect_field "$host" Recommends 'qt6-translations-l10n'
if grep -q libqt6widgets6 <<<"$(dpkg-deb -f "$server" Depends)"; then fail "the server depends on Qt Widgets"; fi

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||'; }
contents "$server" >"$WORK/server.files"
contents "$host" >"$WORK/host.files"
expect_files() {
    local list=$1 file
    shift
    for file; do
        grep -qx "$file" "$list" || fail "$(basename "$list" .files) lacks $file"
    done
}
expect_files "$WORK/server.files" /usr/bin/divrin-server /usr/bin/zkpwd /usr/lib/divrin-server/libzkdata.so \
    /usr/lib/systemd/system/divrin-server.service /usr/share/divrin-server/divrin-server.conf \
    /usr/share/doc/divrin-server/install.md
expect_files "$WORK/host.files" /usr/bin/fundhost /usr/bin/xlsdump /usr/lib/fundhost/libzkfaLib.so \
    /usr/lib/fundhost/libzkLib.so /usr/lib/fundhost/libzkCommon.so /usr/lib/fundhost/plugins/libzkdivrin.so \
    /usr/share/applications/fundhost.desktop /usr/share/icons/hicolor/scalable/apps/fundhost.svg
if grep -q fundhost "$WORK/server.files"; then fail "the server's package holds host files"; fi
# dpkg refuses a file that two packages hold; directories may be shared.
shared=$(for deb in "$server" "$host"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { print $6 }' | sort | uniq -d)
[ -z "$shared" ] || fail "both packages hold $shared"
dpkg-deb -I "$server" >"$WORK/server.control"
for script in postinst prerm postrm; do
    grep -q " $script " "$WORK/server.control" || fail "the server's package has no $script"
done

# Debian's own checker: no error and no warning (information is left to it).
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$server" "$host" >"$WORK/lintian.txt" 2>&1 ||
        fail "lintian: $(grep -v 'root privileges' "$WORK/lintian.txt")"
    for deb in "$server" "$host"; do
        dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$' || fail "$(basename "$deb") has no maintainer's address"
    done
else
    echo "lintian is not installed: the packages are not checked by it"
fi
expect_files "$WORK/server.files" /usr/share/man/man1/divrin-server.1.gz /usr/share/man/man1/zkpwd.1.gz \
    /usr/share/doc/divrin-server/copyright /usr/share/doc/divrin-server/changelog.gz
expect_files "$WORK/host.files" /usr/share/man/man1/fundhost.1.gz /usr/share/man/man1/xlsdump.1.gz \
    /usr/share/doc/fundhost/copyright /usr/share/doc/fundhost/changelog.gz

# Installing again keeps the owner and mode the administrator gave the configuration, unless
# others may read it: then only their access is taken away.
reroot=$WORK/reinstall
mkdir -p "$WORK/stubs" "$WORK/scripts"
dpkg-deb -x "$server" "$reroot"
dpkg-deb -e "$server" "$WORK/scripts"
printf '#!/bin/sh\nexit 2\n' >"$WORK/stubs/getent"
for command in adduser chown; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/reinstall.log"\n' "$command" "$WORK" >"$WORK/stubs/$command"
done
chmod +x "$WORK/stubs/"*
configure() { PATH="$WORK/stubs:$PATH" DPKG_ROOT="$reroot" sh "$WORK/scripts/postinst" configure "$@"; }
conf=$reroot/etc/divrin/divrin-server.conf
configure
[ "$(stat -c %a "$conf")" = 600 ] || fail "a new configuration is not 0600"
grep -q "chown divrin:divrin $conf" "$WORK/reinstall.log" || fail "a new configuration was not given to divrin"
for mode in 640 604 644; do
    chmod "$mode" "$conf"
    : >"$WORK/reinstall.log"
    configure 1.0 2>/dev/null
    expected=$([ "$mode" = 640 ] && echo 640 || echo "${mode%?}0")
    [ "$(stat -c %a "$conf")" = "$expected" ] || fail "re-installing made a configuration of mode $mode $(stat -c %a "$conf")"
    if grep -q "chown .* $conf" "$WORK/reinstall.log"; then fail "re-installing changed the configuration's owner"; fi
done
[ -f "$reroot/etc/logrotate.d/divrin-server" ] || fail "postinst made no log rotation"

# Purging removes what the package made and keeps the data and the administrator's own files.
purge() { DPKG_ROOT="$reroot" sh "$WORK/scripts/postrm" purge 2>"$WORK/purge.err"; }
echo "line" >"$reroot/var/log/divrin/access.log"
echo "data" >"$reroot/var/lib/divrin/divrin.db"
echo "key" >"$reroot/etc/divrin/tls.key"
purge
for made in /etc/divrin/divrin-server.conf /etc/logrotate.d/divrin-server /var/log/divrin; do
    [ ! -e "$reroot$made" ] || fail "purge left $made"
done
[ -f "$reroot/etc/divrin/tls.key" ] || fail "purge removed the administrator's TLS key"
[ -f "$reroot/var/lib/divrin/divrin.db" ] || fail "purge removed the database"
grep -q "/etc/divrin is kept" "$WORK/purge.err" || fail "purge did not say why /etc/divrin stays"
rm "$reroot/etc/divrin/tls.key"
purge
[ ! -e "$reroot/etc/divrin" ] || fail "purge left an empty /etc/divrin"

# Unpacked, both run from their root.
root=$WORK/root
dpkg-deb -x "$server" "$root"
dpkg-deb -x "$host" "$root"
check_tree "$root" "$build"

# The unit, where systemd's tools are installed; it names the unpacked program so that
# verify finds it. Any complaint fails, as do weaker hardening options.
unit=$root/usr/lib/systemd/system/divrin-server.service
if command -v systemd-analyze >/dev/null; then
    sed "s|/usr/bin/divrin-server|$root/usr/bin/divrin-server|" "$unit" >"$WORK/divrin-server.service"
    verify=$(systemd-analyze verify "$WORK/divrin-server.service" 2>&1) || fail "systemd-analyze verify: $verify"
    [ -z "$verify" ] || fail "systemd-analyze verify: $verify"
    systemd-analyze security --offline=true --threshold=20 "$WORK/divrin-server.service" >"$WORK/security.txt" 2>&1 ||
        { cat "$WORK/security.txt" >&2; fail "the unit's exposure is above 2.0"; }
else
    echo "systemd-analyze is not installed: the unit is not verified"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/fundhost.desktop" || fail "the desktop entry is not valid"
fi
for script in postinst prerm postrm; do
    sh -n "$source/packaging/divrin-server/$script" || fail "$script is not a valid shell script"
done

bash "$here/run_docs.sh" "$source/docs/install.md" "$PKGDIR" "$WORK/docs"
echo "packages: $(basename "$server") $(basename "$host")"
