#!/usr/bin/env bash
# Runs the commands of docs/install.md against the packages, unpacked into a root of the
# test's own instead of installed on the machine:
#   apt install PKG         unpacks PKG into $ROOT and runs the server's postinst there (DPKG_ROOT);
#                           getent, adduser and chown are recorded, not run, so that the
#                           machine gets no user
#   sudo [-u USER] CMD      runs CMD as the test's user; chown is recorded
#   systemctl start|stop|restart|enable --now|is-active divrin-server
#                           runs the unit's ExecStart in the background, stops it with SIGTERM
# Every command's exit status counts. Afterwards the outcome is checked.
#   run_docs.sh PAGE PKGDIR WORK_DIR
set -euo pipefail
page=$1
PKGDIR=$2
WORK=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
rm -rf "$WORK" && mkdir -p "$WORK/tmp" "$WORK/home" "$WORK/stubs"
ROOT=$WORK/root
PORT=   # the service listens on a port the system picks; set at each start
DOCS_STDIN=$WORK/stdin
password=Divrin-docs-1
echo "$password" >"$DOCS_STDIN"
trap 'stop_server 2>/dev/null || true' EXIT

# Stand-ins for the account commands of the postinst.
printf '#!/bin/sh\nexit 2\n' >"$WORK/stubs/getent"
for command in adduser chown; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/accounts.log"\n' "$command" "$WORK" >"$WORK/stubs/$command"
done
chmod +x "$WORK/stubs/"*

# The page hands files to the service user and the desk's group; the test's root has neither.
chown() {
    echo "chown $*" >>"$WORK/accounts.log"
}
chgrp() {
    echo "chgrp $*" >>"$WORK/accounts.log"
}
groupadd() {
    echo "groupadd $*" >>"$WORK/accounts.log"
}
usermod() {
    echo "usermod $*" >>"$WORK/accounts.log"
}

sudo() {
    if [ "$1" = -u ]; then shift 2; fi
    "$@"
}

apt() {
    [ "$1" = install ] || fail "apt $1 is not part of the test"
    shift
    local deb control
    for deb; do
        dpkg-deb -x "$deb" "$ROOT"
        control=$WORK/control/$(basename "$deb" .deb)
        mkdir -p "$WORK/control"
        dpkg-deb -e "$deb" "$control"
        # fundhost's postinst (CPack's) only runs ldconfig, which is the machine's business.
        if [ "$(dpkg-deb -f "$deb" Package)" = divrin-server ]; then
            DPKG_ROOT=$ROOT PATH=$WORK/stubs:$PATH "$control/postinst" configure ""
            installed_server
        fi
    done
}

# What the server's postinst made, and the one change the test's root needs: the
# configuration names the data folder and the address of an installed system (the port becomes
# one the system picks, so that no other test can hold it).
installed_server() {
    local conf=$ROOT/etc/divrin/divrin-server.conf
    [ "$(stat -c %a "$conf")" = 600 ] || fail "the configuration file is not 0600"
    grep -Eq '^ParamCipherKey=[0-9A-F]{16}$' "$conf" || fail "postinst wrote no deployment key"
    grep -q 'adduser --quiet --system --group --home /var/lib/divrin .* divrin' "$WORK/accounts.log" ||
        fail "postinst did not make the system user: $(cat "$WORK/accounts.log")"
    [ -d "$ROOT/var/lib/divrin" ] || fail "postinst made no data folder"
    sed -i "s|/var/lib/divrin|$ROOT/var/lib/divrin|; s|/var/log/divrin|$ROOT/var/log/divrin|; s|/etc/divrin|$ROOT/etc/divrin|; s|127.0.0.1:8480|127.0.0.1:0|" "$conf"
}

systemctl() {
    local unit=$ROOT/usr/lib/systemd/system/divrin-server.service
    case "$1 ${2:-}" in
        "enable --now" | "start divrin-server")
            local exec
            exec=$(sed -n 's/^ExecStart=//p' "$unit" | sed "s|/usr/bin/|$ROOT/usr/bin/|; s|/etc/divrin|$ROOT/etc/divrin|")
            # shellcheck disable=SC2086
            start_server "$WORK/service.log" $exec
            PORT=${SERVER_URL##*:} ;;
        "stop divrin-server") stop_server ;;
        "restart divrin-server") stop_server && systemctl start divrin-server ;;
        "is-active divrin-server") kill -0 "${SERVER_PID:-0}" 2>/dev/null && echo active ;;
        *) fail "systemctl $* is not part of the test" ;;
    esac
}

export HOME=$WORK/home PATH=$ROOT/usr/bin:$PATH FUNDHOST_SYSTEM_CONFIG=$ROOT/etc/fundhost/fundhost.conf
unset FUNDHOST_CONFIG XDG_CONFIG_HOME XDG_DATA_HOME LD_LIBRARY_PATH
python3 "$here/docs_commands.py" "$page" >"$WORK/docs.sh"
cd "$WORK"
# shellcheck disable=SC1091
. "$WORK/docs.sh"

# The page's commands left: a running server with TLS on the restored database, a desk's
# picture made with the password the page set, and the day's backup.
[ -n "${SERVER_PID:-}" ] || fail "the page leaves no server running"
case "$SERVER_URL" in https://*) ;; *) fail "the server does not speak HTTPS at the end: $SERVER_URL" ;; esac
for picture in fundhost-check fundhost-tls; do
    [ "$(head -c 4 "$WORK/tmp/$picture.png" | tail -c 3)" = PNG ] || fail "the desk check wrote no $picture.png"
done
grep -q '<Session ' <<<"$(curl -fsS --cacert "$ROOT/etc/divrin/tls.crt" -d user=1 -d "password=$password" \
    "https://localhost:$PORT/login")" || fail "operator 1 cannot log in with the password the page set"
[ "$(curl -s -o /dev/null -w '%{http_code}' --cacert "$ROOT/etc/divrin/tls.crt" "https://localhost:$PORT/health")" = 200 ] ||
    fail "the health check does not answer 200"
[ -f "$ROOT/var/lib/divrin/backups/divrin-$(date +%F).db" ] || fail "no backup"
grep -q '^; divrin-server configuration' "$ROOT/etc/divrin/divrin-server.conf" ||
    fail "init lost the comments of the configuration file"
# Requests go to the access log's file, the server's own lines to its standard error (the journal).
grep -q "POST /login 200 .* ok$" "$ROOT/var/log/divrin/access.log" || fail "the service logged no request"
grep -q "divrin-server: info: serving" "$WORK/service.log" || fail "the service did not log its start"
if grep -q "POST /login" "$WORK/service.log"; then fail "access lines went to the journal"; fi
# The production path: no demo operator, the review on, the securities loaded and audited, and
# the desk's configuration with the server's key, private to the desk's group.
db=$ROOT/var/lib/divrin/divrin.db
sql() {
    python3 -c 'import sqlite3, sys; print("\n".join("|".join(map(str, r)) for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2])))' "$db" "$1"
}
[ "$(sql "SELECT group_concat(l_userid) FROM users")" = "1,2" ] || fail "the operators are not those the page made"
[ "$(sql "SELECT vc_csz FROM sys_params WHERE vc_csdm = 'FHSZ_HLZTZPLSZSFFH'")" = 1 ] || fail "the review is not on"
[ "$(sql "SELECT COUNT(*) FROM securities")" = 3 ] || fail "the securities were not loaded"
grep -q "load securities" <<<"$(divrin-server audit --db "$db")" || fail "the load is not in the audit"
desk=$ROOT/etc/fundhost/fundhost.conf
[ "$(stat -c %a "$desk")" = 640 ] || fail "the desk's configuration is not 0640"
[ "$(sed -n 's/^ParamCipherKey=//p' "$desk")" = "$(sed -n 's/^ParamCipherKey=//p' "$ROOT/etc/divrin/divrin-server.conf")" ] ||
    fail "the desk's configuration has not the server's key"
grep -q "chgrp fundhost $desk" "$WORK/accounts.log" || fail "the desk's configuration was not given to the desk's group"
[ ! -e "$HOME/.config/fundhost/fundhost.conf" ] || fail "a step wrote the operator's own configuration"
[ -f "$ROOT/etc/logrotate.d/divrin-server" ] || fail "postinst made no log rotation"
stop_server
echo "docs/install.md: $(grep -c '^echo "---' "$WORK/docs.sh") blocks run"
