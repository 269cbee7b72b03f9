# Shared by the install tests: failing with a reason, a server started in the background and
# stopped with SIGTERM, and the run-path check of an installed tree.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# start_server LOG COMMAND...: runs the command in the background and waits (30 s at most) for its
# "listening on" line; sets SERVER_PID and SERVER_URL.
start_server() {
    local log=$1
    shift
    # Made before the server starts, so that the first look does not race the redirection
    # (sed on a missing file would end the script under set -e).
    : >"$log.out"
    "$@" >"$log.out" 2>"$log" &
    SERVER_PID=$!
    local i
    for i in $(seq 1 300); do
        SERVER_URL=$(sed -n 's/^listening on //p' "$log.out")
        [ -n "$SERVER_URL" ] && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$log.out" "$log" >&2
    fail "the server did not start: $*"
}

# Stops the server with SIGTERM, as systemd does, and requires a clean exit (status 0).
stop_server() {
    [ -n "${SERVER_PID:-}" ] || return 0
    kill -TERM "$SERVER_PID"
    local status=0
    wait "$SERVER_PID" || status=$?
    SERVER_PID=
    [ "$status" -eq 0 ] || fail "the server exited with status $status on SIGTERM"
}

# check_tree ROOT BUILD_DIR (uses $WORK for a scratch file): every program and library under ROOT finds our libraries inside
# ROOT through $ORIGIN run paths, and nothing names the build folder.
check_tree() {
    local root=$1 build=$2 file stripped=${WORK:?}/stripped.tmp
    while IFS= read -r file; do
        [ "$(head -c 4 "$file" | tail -c 3)" = ELF ] || continue
        local runpath
        runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
        case "$runpath" in
            '$ORIGIN'*) ;;
            *) fail "$file has the run path '$runpath', not one relative to \$ORIGIN" ;;
        esac
        # Debugging information names the sources' folders; the code and data must not. A
        # sanitised build keeps the source path of every check in its data (generated sources
        # live in the build folder), so there only the run paths and libraries are checked.
        strip -o "$stripped" "$file"
        if ! grep -q '^ZK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && grep -qF "$build" "$stripped"; then
            fail "$file names the build folder $build"
        fi
        local resolved
        resolved=$(env -u LD_LIBRARY_PATH ldd "$file")
        if grep -q 'not found' <<<"$resolved"; then
            fail "$file misses libraries: $(echo "$resolved" | grep 'not found')"
        fi
        if grep -E 'libzk|libdivrin' <<<"$resolved" | grep -vF "$root/" >/dev/null; then
            fail "$file takes a library of ours from outside $root: $(echo "$resolved" | grep libzk)"
        fi
    done < <(find "$root" -type f \( -path '*/bin/*' -o -name '*.so*' \))
    # The programs of both packages, the host's libraries and the module are all there.
    for file in bin/fundhost bin/xlsdump bin/divrin-server bin/zkpwd; do
        [ -x "$root/$file" ] || [ -x "$root/usr/$file" ] || fail "$file is not installed"
    done
}
