#!/usr/bin/env bats
# Build logs in /var/log/pkgkiln: their name and content, the newest five
# kept, the log line after a failed build, a log directory that cannot be
# written or that others may change, whatever stands at a log's name; and
# the summary that ends deps-install and upgrade. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/logs.bats

load helpers

banner="PkgKiln 0.2.2 (Slackware Linux 15.0)"
logs=/var/log/pkgkiln

setup() {
    fresh_machine
    lc=$HOME/.pkgkiln/15.0
}

teardown() {
    ! mountpoint -q /var/log/read-only || umount /var/log/read-only
    rm -rf /var/log/read-only /srv/pkgkiln-log-seen.*
    no_settings
}

# noisy NAME [KEY=VALUE...]: a served recipe of NAME in system whose build
# first writes a line to standard error, and waits until its log has it,
# so that what follows on standard output comes after it; and a last line
# without its line end. The log is root's, closed to the confined build: a
# watcher here makes /srv/pkgkiln-log-seen.NAME, which the build sees, once
# the log has the line (or after 30 s).
noisy() {
    local seen=/srv/pkgkiln-log-seen.$1
    served_recipe 15.0 system "$@"
    rm -f "$seen"
    sed -i "2a echo 'warning: to stderr' >&2; until [ -e $seen ]; do sleep 0.01; done" \
        "$lc/system/$1/$1.SlackBuild"
    echo 'printf "no line end"' >>"$lc/system/$1/$1.SlackBuild"
    (
        for _ in $(seq 3000); do
            ! grep -qs '^warning' "$logs/$1"-*.log || break
            sleep 0.01
        done
        : >"$seen"
    ) </dev/null >/dev/null 2>&1 3>&- &
}

@test "a build's log: its name, mode, heading, the build's output as it came and the exit status; the console as before" {
    noisy hello
    trust_local_copy 15.0
    run_pkgkiln_split '' options hello "JACK=off" "CFLAGS=-O2 -g"
    settings_file "JOBS=2"

    before=$(date +%Y%m%d-%H%M%S)
    run_pkgkiln_split '' force-install hello
    after=$(date +%Y%m%d-%H%M%S)
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

1: hello
Found 1 matches.

# hello (system)
Options: JACK=off CFLAGS=-O2 -g
# hello (test recipe)
building hello 1.0
no line end
EOF
    # After wget's own lines.
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stderr")" = "warning: to stderr" ]
    [ "$(stat -c '%a %U' "$logs")" = "750 root" ]
    mapfile -t found < <(ls "$logs")
    [ ${#found[@]} -eq 1 ]
    [[ ${found[0]} =~ ^hello-1\.0-([0-9]{8}-[0-9]{6})\.log$ ]]
    stamp=${BASH_REMATCH[1]}
    [[ ! $stamp < $before && ! $stamp > $after ]]
    log=$logs/${found[0]}
    [ "$(stat -c '%a %U' "$log")" = "640 root" ]
    tmp=$(build_area)
    sed -e '1s/^Date: [0-9-]\{10\} [0-9:]\{8\} [-+][0-9]\{4\}$/Date: DATE/' \
        -e '$s/^Exit status 0 after [0-9]* s\.$/Exit status 0 after T s./' "$log" | diff -u - <(cat <<EOF
Date: DATE
Package: hello
Category: system
Version: 1.0
Options: JACK=off CFLAGS=-O2 -g
Environment set by pkgkiln: TAG=sb TMP=$tmp OUTPUT=$HOME MAKEFLAGS=-j2

warning: to stderr
building hello 1.0
no line end
Exit status 0 after T s.
EOF
)
    # The log's date is the one in its name.
    [ "$(head -n 1 "$log" | cut -c7-25 | tr -d ' :-')" = "${stamp//-/}" ]
}

@test "the newest five logs of a package by their time are kept, the new one always; other packages' logs stay" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    mkdir -p "$logs"
    # Each old log's time is the one in its name but for one whose name a
    # clock gone wrong gave: its time says it is the oldest.
    for old in 0.9-20200101-000000 1.0-20210101-000000 0.8-20220101-000000 \
        1.0-20230101-000000 1.0-20240101-000000 0.7-20190101-000000 1.0-20990101-000000; do
        echo old >"$logs/hello-$old.log"
        touch -d "${old:4:4}-${old:8:2}-${old:10:2} 00:00:00" "$logs/hello-$old.log"
    done
    touch -d "2018-01-01 00:00:00" "$logs/hello-1.0-20990101-000000.log"
    echo other >"$logs/hello-extra-1.0-20000101-000000.log"
    echo notes >"$logs/hello-notes.txt"

    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    kept="hello-0.8-20220101-000000.log
hello-1.0-20210101-000000.log
hello-1.0-20230101-000000.log
hello-1.0-20240101-000000.log
hello-extra-1.0-20000101-000000.log
hello-notes.txt"
    listing=$(cd "$logs" && printf '%s\n' *)
    [ "$(grep -xF "$kept" <<<"$listing")" = "$kept" ]
    [[ $(grep -vxF "$kept" <<<"$listing") =~ ^hello-1\.0-[0-9]{8}-[0-9]{6}\.log$ ]]

    # The clock set back: the log just written is the oldest by its time,
    # and is kept all the same; the oldest of the others goes.
    first=$(grep -vxF "$kept" <<<"$listing")
    day=1
    for file in hello-0.8-20220101-000000.log hello-1.0-20210101-000000.log \
        hello-1.0-20230101-000000.log hello-1.0-20240101-000000.log "$first"; do
        touch -d "2100-01-0$day 00:00:00" "$logs/$file"
        day=$((day + 1))
    done
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    listing=$(cd "$logs" && printf '%s\n' hello-[0-9]*)
    [ "$(wc -l <<<"$listing")" -eq 5 ]
    [ "$(grep -cxF -e hello-1.0-20210101-000000.log -e hello-1.0-20230101-000000.log \
        -e hello-1.0-20240101-000000.log -e "$first" <<<"$listing")" -eq 4 ]
    [ ! -e "$logs/hello-0.8-20220101-000000.log" ]
    second=$(ls -t "$logs" | grep '^hello-1\.0-' | tail -n 1)
    [ "$second" != "$first" ] && [[ $second =~ ^hello-1\.0-[0-9]{8}-[0-9]{6}(-2)?\.log$ ]]
    grep -q '^Exit status 0 after' "$logs/$second"
}

@test "a failed build: the log line after the failure line, on standard error; the log ends with the status; no options, no blank" {
    served_recipe 15.0 system broken BUILD=fail
    sed -i '2a echo "error: no compiler" >&2' "$lc/system/broken/broken.SlackBuild"
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install broken
    [ "$status" -eq 1 ]
    expect_stdout <<EOF
$banner

1: broken
Found 1 matches.

# broken (system)
# broken (test recipe)
building broken 1.0
Build of broken failed.

EOF
    log=$(echo "$logs"/broken-1.0-*.log)
    [ -f "$log" ]
    # No options: the heading's line ends after its colon.
    [ "$(sed -n 5p "$log")" = "Options:" ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stderr")" = "Build log: $log" ]
    grep -qx "error: no compiler" "$BATS_TEST_TMPDIR/stderr"
    grep -qx "error: no compiler" "$log"
    grep -qx "building broken 1.0" "$log"
    [[ $(tail -n 1 "$log") =~ ^Exit\ status\ 1\ after\ [0-9]+\ s\.$ ]]

    # A failed download or checksum ran no build: no log, no log line.
    rm -rf "$logs"
    sed -i 's/^MD5SUM=.*/MD5SUM="00000000000000000000000000000000"/' "$lc/system/broken/broken.info"
    trust_local_copy 15.0
    run_pkgkiln_split '' force-install broken
    [ "$status" -eq 1 ]
    [ ! -e "$logs" ]
    [ "$(grep -c "^Build log" "$BATS_TEST_TMPDIR/stderr")" -eq 0 ]
}

@test "a log that cannot be written: one line, and the build goes on as without it" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    # LOG_DIR where a plain file stands, and LOG_DIR in a read-only place.
    echo "not a directory" >/var/log/pkgkiln
    mkdir /var/log/read-only
    mount --bind /var/log/read-only /var/log/read-only
    mount -o remount,bind,ro /var/log/read-only
    while IFS='|' read -r settings log_dir reason; do
        echo "case: $settings"
        settings_file "$settings"
        rm -rf /var/cache/pkgkiln  # each case downloads its source
        : >"$SANDBOX/upgradepkg.log"
        run_pkgkiln_split '' force-install hello
        [ "$status" -eq 0 ]
        [ "$(sed -n '/^# hello (test recipe)$/,$p' "$BATS_TEST_TMPDIR/stdout" | sed 's/[0-9]\{8\}-[0-9]\{6\}/STAMP/')" = \
            "$(printf '%s\n' "# hello (test recipe)" \
                "Cannot write the build log $log_dir/hello-1.0-STAMP.log: $reason" \
                "building hello 1.0")" ]
        [ "$(sed -n 3p "$SANDBOX/upgradepkg.log")" = "$HOME/hello-1.0-noarch-1sb.tgz" ]
    done <<'EOF'
# the default|/var/log/pkgkiln|Not a directory
LOG_DIR=/var/log/read-only/logs|/var/log/read-only/logs|Read-only file system
EOF
    [ "$(cat /var/log/pkgkiln)" = "not a directory" ]
    umount /var/log/read-only
}

@test "deps-install ends with the summary of its queue, a failure in the middle: installed, failed, not built" {
    served_recipe 15.0 libraries liba
    served_recipe 15.0 libraries libb REQUIRES=liba VERSION=2.1 BUILD=fail
    served_recipe 15.0 libraries libc REQUIRES=libb
    served_recipe 15.0 system top REQUIRES="libc liba"
    package_db liba-1.0-x86_64-1sb
    trust_local_copy 15.0

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    expect_stdout <<EOF
$banner

1: liba (libraries) installed 1.0-1sb
2: libb (libraries)
3: libc (libraries)
4: top (system)
4 packages, 3 to build.
Build and install 3 packages? (y|n)
># libb (libraries)
# libb (test recipe)
Using libb-2.1.tar.gz from the source cache.
building libb 2.1
Build of libb failed.
Stopped at libb; not built: libc top.

Summary:
libb 2.1: failed at build (TIME)
libc 1.0: not built
top 1.0: not built
0 installed, 1 failed, 2 not built in TIME.
EOF
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stderr")" = "Build log: $(echo "$logs"/libb-2.1-*.log)" ]

    # The first built, the second failing at its checksum; then refused.
    served_recipe 15.0 libraries libb REQUIRES=liba VERSION=2.1
    sed -i 's/^MD5SUM=.*/MD5SUM="00000000000000000000000000000000"/' "$lc/libraries/libc/libc.info"
    trust_local_copy 15.0
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    [ "$(sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' "Summary:" \
        "libb 2.1: installed (TIME)" "libc 1.0: failed at checksum (TIME)" "top 1.0: not built" \
        "1 installed, 1 failed, 1 not built in TIME.")" ]
    # Mended after signing: its recipe no longer matches the signed list.
    sed -i 's/^MD5SUM=.*/MD5SUM="'"$(www_md5 libc-1.0.tar.gz)"'"/' "$lc/libraries/libc/libc.info"
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    [ "$(sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' "Summary:" \
        "libb 2.1: installed (TIME)" "libc 1.0: refused (TIME)" "top 1.0: not built" \
        "1 installed, 1 failed, 1 not built in TIME.")" ]
}


# taken_log_names NAME VERSION SUFFIX CMD...: for every second of the next
# half minute, CMD... makes something at the name of the log of NAME VERSION
# at that second, with SUFFIX (empty or -N) before .log.
taken_log_names() {
    local name=$1 version=$2 suffix=$3 t stamp now
    shift 3
    mkdir -p "$logs"
    now=$(date +%s)
    for t in $(seq "$now" "$((now + 30))"); do
        stamp=$(date -d "@$t" +%Y%m%d-%H%M%S)
        "$@" "$logs/$name-$version-$stamp$suffix.log"
    done
}

@test "whatever stands at the next log's name, a fifo another made or a link, is never opened: the log gets the next number" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    # A fifo at each name a log can get now (its open would wait for good,
    # holding the run lock), and a link at each with -2.
    taken_log_names hello 1.0 '' mkfifo -m 0666
    taken_log_names hello 1.0 -2 ln -s /etc/passwd
    cp /etc/passwd "$BATS_TEST_TMPDIR/passwd"

    status=0
    timeout 30 env USER=root "$PKGKILN" force-install hello </dev/null \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
    [ "$status" -eq 0 ]
    ! grep -q 'Cannot write the build log' "$BATS_TEST_TMPDIR/stdout"
    mapfile -t made < <(find "$logs" -type f -name 'hello-1.0-*.log')
    [ ${#made[@]} -eq 1 ]
    [[ ${made[0]} =~ ^$logs/hello-1\.0-[0-9]{8}-[0-9]{6}-3\.log$ ]]
    [ "$(sed -n 2p "${made[0]}")" = "Package: hello" ]
    # No options: the line ends after its colon.
    [ "$(sed -n 5p "${made[0]}")" = "Options:" ]
    grep -qx "building hello 1.0" "${made[0]}"
    cmp /etc/passwd "$BATS_TEST_TMPDIR/passwd"
    [ "$(find "$logs" -type p | wc -l)" -eq 31 ]
}

@test "a log directory others than root may change is refused, once a run, and the builds go on without a log" {
    served_recipe 15.0 libraries liba
    served_recipe 15.0 system top REQUIRES=liba
    trust_local_copy 15.0
    mkdir -p "$logs"
    chmod 0777 "$logs"
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<EOF
$banner

1: liba (libraries)
2: top (system)
2 packages, 2 to build.
Build and install 2 packages? (y|n)
># liba (libraries)
# liba (test recipe)
Using liba-1.0.tar.gz from the source cache.
Refusing the log directory $logs: it may be changed by others than root.
building liba 1.0
# top (system)
# top (test recipe)
Using top-1.0.tar.gz from the source cache.
building top 1.0

Summary:
liba 1.0: installed (TIME)
top 1.0: installed (TIME)
2 installed, 0 failed, 0 not built in TIME.
EOF
    [ -z "$(ls -A "$logs")" ]

    # A directory above it that others may change: not even made there.
    mkdir -m 1777 /var/log/shared
    settings_file "LOG_DIR=/var/log/shared/kiln"
    run_pkgkiln_split '' force-install top
    [ "$status" -eq 0 ]
    grep -qx "Refusing the log directory /var/log/shared/kiln: it may be changed by others than root." \
        "$BATS_TEST_TMPDIR/stdout"
    [ ! -e /var/log/shared/kiln ]
    rm -rf /var/log/shared
}
