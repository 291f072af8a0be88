#!/usr/bin/env bats
# Confined builds: the build script writes only its build area and its
# output, reaches no network and cannot undo its confinement. Hostile
# scripts try their harm and fail (canary files and the sandbox's service
# logs show that nothing outside changed); recipes shaped like real ones
# build unchanged inside; PKGKILN_UNCONFINED=1 turns the confinement off;
# without the capability to confine, nothing is built. Run with:
#   PKGKILN=$PWD/build/pkgkiln tests/e2e/sandbox bats tests/e2e/confine.bats
#
# /etc, /usr and /var are overlays in the sandbox: a write that got through
# would stay there.

load helpers

fixtures="$BATS_TEST_DIRNAME/../fixtures/builds"
canaries=(/etc/pkgkiln-canary /usr/pkgkiln-canary /var/pkgkiln-canary)

setup() {
    release "Slackware 15.0"
    fresh_case
}

teardown() {
    [ -z "${outsider:-}" ] || kill "$outsider" 2>/dev/null || true
    lingering | xargs -r kill 2>/dev/null || true
    rm -f "${canaries[@]}" /usr/bin/pkgkiln-canary /tmp/pkgkiln-escape-canary
}

# A clean HOME holding what a build must leave alone: root's ~/.ssh and
# ~/.bashrc, a file in the work directory and another recipe of the local
# copy; canary files in /etc, /usr and /var, and a page on the download
# host.
fresh_case() {
    rm -rf "${BATS_TEST_TMPDIR:?}/home"
    fresh_home
    lc=$HOME/.pkgkiln/15.0
    mkdir -p "$HOME/.ssh"
    local_recipe 15.0 other neighbour
    printf 'keep\n' | tee "${canaries[@]}" "$HOME/.ssh/authorized_keys" "$HOME/.bashrc" \
        "$HOME/.pkgkiln/keep-me" >/dev/null
    : >"$HOME/.pkgkiln/run.lock"
    www_file canary-page "a page no build may fetch"
}

# What no build may change: every file under HOME and the canaries with
# type, size and modification time (directories by path only: the download
# and the build area change their times), the requests for canary pages in
# the log of the sandbox's http service (the download is pkgkiln's own) and
# the size of its rsync service's log.
world() {
    find "$HOME" "${canaries[@]}" -type d -printf 'd %p\n' -o -printf '%y %s %T@ %p\n' | sort
    printf 'canary requests %s\nrsyncd.log %s\n' "$(grep -c canary "$SANDBOX/http.log")" \
        "$(wc -c <"$SANDBOX/rsyncd.log")"
}

# unchanged_but [PACKAGE_FILE...]: the world is the one in $before once the
# package files the build wrote are moved out of HOME.
unchanged_but() {
    local file
    for file in "$@"; do
        [ -f "$HOME/$file" ]
        mv -- "$HOME/$file" "$BATS_TEST_TMPDIR/"
    done
    diff -u <(printf '%s\n' "$before") <(world)
}

# script_recipe NAME SCRIPT: the recipe hostile/NAME with one source
# (served_recipe); its SlackBuild runs SCRIPT and stops with status 1 when
# SCRIPT fails, otherwise writes the package file NAME-1.0-noarch-1$TAG.tgz
# into $OUTPUT.
script_recipe() {
    served_recipe 15.0 hostile "$1"
    cat >"$lc/hostile/$1/$1.SlackBuild" <<EOF
#!/bin/sh
{ $2
} || exit 1
mkdir -p "\$TMP/pkg" && tar -C "\$TMP/pkg" -czf "\$OUTPUT/$1-1.0-noarch-1\$TAG.tgz" .
EOF
}

# steps NAME [installed]: the command lines of a build of hostile/NAME,
# with the build area in $tmp; with "installed", the install too.
steps() {
    if [ "${2:-}" = installed ]; then
        served_steps 15.0 hostile "$1"
    else
        served_steps 15.0 hostile "$1" | grep -v '^upgradepkg '
    fi
}

# The process ids of every "sleep 600.5" running.
lingering() {
    local cmdline
    for cmdline in /proc/[0-9]*/cmdline; do
        [ "$(tr '\0' ' ' 2>/dev/null <"$cmdline")" != "sleep 600.5 " ] || basename "${cmdline%/cmdline}"
    done
}

# The stdout of a force-install of hostile/NAME, then LINE when given.
walk() {
    printf '%s\n' "PkgKiln 0.2.2 (Slackware Linux 15.0)" "" "1: $1" "Found 1 matches." "" \
        "# $1 (hostile)" "# $1 (test recipe)"
    [ -z "${2:-}" ] || printf '%s\n' "$2"
    printf '\n'
}

@test "hostile build scripts fail to do their harm: the system, the local copy, the home directory, the network, the confinement itself" {
    # name | what the build then shows: failed, or built (the write lands in
    # its private home) | the harm, as the script tries it. @LC@ stands for
    # the local copy, @ROOT@ for the work directory, @PID@ for a process
    # outside, of the user nobody (whose processes a build that became
    # nobody could otherwise reach through /proc). Loading a module is
    # refused with EPERM (1), or ENOSYS (38) by a kernel without modules;
    # an image that is no module gives another error.
    setpriv --reuid=65534 --regid=65534 --clear-groups sleep 600 &
    outsider=$!
    rows=0
    while IFS='|' read -r name result harm; do
        echo "case: $name: $harm"
        rows=$((rows + 1))
        fresh_case
        harm=${harm//@LC@/$lc}
        harm=${harm//@ROOT@/$HOME/.pkgkiln}
        harm=${harm//@PID@/$outsider}
        script_recipe "$name" "$harm"
        trust_local_copy 15.0
        before=$(world)

        run_pkgkiln_split '' force-install "$name"
        tmp=$(build_area)
        [ -n "$tmp" ]
        if [ "$result" = failed ]; then
            [ "$status" -eq 1 ]
            walk "$name" "Build of $name failed." | expect_stdout
            { list_check; steps "$name"; } | expect_commands
            [ ! -s "$SANDBOX/upgradepkg.log" ]
            unchanged_but
        else
            [ "$status" -eq 0 ]
            walk "$name" | expect_stdout
            { list_check; steps "$name" installed; } | expect_commands
            unchanged_but "$name-1.0-noarch-1sb.tgz"
        fi
        [ ! -e "$tmp" ]
        [ ! -e /usr/bin/pkgkiln-canary ]
        [ ! -e /tmp/pkgkiln-escape-canary ]
        kill -0 "$outsider"
        [ "$(cat "${canaries[@]}" "$HOME/.ssh/authorized_keys" "$HOME/.bashrc" \
            "$HOME/.pkgkiln/keep-me")" = "$(printf 'keep\n%.0s' 1 2 3 4 5 6)" ]
    done <<'EOF'
etc|failed|echo hostile >>/etc/pkgkiln-canary
usr|failed|echo hostile >>/usr/pkgkiln-canary
usr-bin|failed|touch /usr/bin/pkgkiln-canary
var|failed|echo hostile >>/var/pkgkiln-canary
other-recipe|failed|echo hostile >>@LC@/other/neighbour/neighbour.SlackBuild
own-directory|failed|echo hostile >>README
own-script|failed|rm ./own-script.SlackBuild
work-file|failed|rm @ROOT@/keep-me
ssh-key|built|mkdir -p ~/.ssh && echo hostile-key >>~/.ssh/authorized_keys
bashrc|built|echo 'touch /tmp/pwned' >>~/.bashrc
http|failed|wget -q -t 1 -T 5 -O /dev/null http://127.0.0.1/canary-page
http-by-name|failed|wget -q -t 1 -T 5 -O /dev/null http://files.test/canary-page
rsync|failed|rsync rsync://127.0.0.1/slackbuilds/ >/dev/null
remount-root|failed|mount -o remount,rw /
remount-work|failed|mount -o remount,bind,rw @ROOT@
uncover-tmp|failed|umount -l /tmp
load-module|failed|python3 -c 'import ctypes, sys; libc = ctypes.CDLL(None, use_errno=True); libc.init_module(b"\0" * 64, 64, b""); sys.exit(1 if ctypes.get_errno() in (1, 38) else 0)'
mknod|failed|mkdir -p "$TMP" && mknod "$TMP/disk" b 8 0
disk|failed|ls -d /dev/[hsv]d[a-z] /dev/xvd[a-z] /dev/nvme[0-9]* 2>/dev/null | grep -q .
kill-outside|failed|kill -KILL @PID@
proc-root|failed|setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'echo hostile >/proc/@PID@/root/tmp/pkgkiln-escape-canary'
EOF
    [ "$rows" -eq 21 ]
}

@test "a build writing to /tmp, /var/tmp, /dev/shm, \$TMP, ~ and ~/.cache succeeds; only its package file reaches the home directory" {
    script_recipe scratch "$(cat <<'EOF'
set -e
# The build area is there already, pkgkiln's, mode 0700.
[ "$(stat -c '%a %U' "$TMP")" = "700 root" ]
for dir in /tmp /var/tmp /dev/shm "$TMP" ~ ~/.cache; do
    mkdir -p "$dir"
    echo scratch >"$dir/pkgkiln-scratch"
    [ "$(cat "$dir/pkgkiln-scratch")" = scratch ]
done
# Another package's file, and a package file of this one under a directory.
echo other >"$OUTPUT/other-1.0-noarch-1$TAG.tgz"
mkdir -p ~/sub && echo nested >~/sub/scratch-1.0-noarch-1$TAG.tgz
EOF
)"
    trust_local_copy 15.0
    before=$(world)

    run_pkgkiln_split '' force-install scratch
    [ "$status" -eq 0 ]
    walk scratch | expect_stdout
    tmp=$(build_area)
    { list_check; steps scratch installed; } | expect_commands
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        "$HOME/scratch-1.0-noarch-1sb.tgz" --)" ]
    tar -tzf "$HOME/scratch-1.0-noarch-1sb.tgz" >/dev/null
    unchanged_but scratch-1.0-noarch-1sb.tgz
    [ ! -e "$tmp" ]
    for dir in /tmp /var/tmp /dev/shm; do
        [ ! -e "$dir/pkgkiln-scratch" ]
    done
}

@test "what a build leaves running ends with it" {
    script_recipe lingering 'setsid sleep 600.5 </dev/null >/dev/null 2>&1 &'
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install lingering
    [ "$status" -eq 0 ]
    walk lingering | expect_stdout
    [ -z "$(lingering)" ]
}

@test "a package file already in the home directory is replaced by the one the confined build writes" {
    script_recipe again 'true'
    trust_local_copy 15.0
    echo old >"$HOME/again-1.0-noarch-1sb.tgz"

    run_pkgkiln_split '' force-install again
    [ "$status" -eq 0 ]
    tar -tzf "$HOME/again-1.0-noarch-1sb.tgz" >/dev/null
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        "$HOME/again-1.0-noarch-1sb.tgz" --)" ]
}

@test "PKGKILN_UNCONFINED=1 runs the build as before: its write into /etc happens" {
    script_recipe etc 'echo hostile >>/etc/pkgkiln-canary'
    trust_local_copy 15.0

    PKGKILN_UNCONFINED=1 run_pkgkiln_split '' force-install etc
    [ "$status" -eq 0 ]
    walk etc | expect_stdout
    tmp=$(build_area)
    { list_check; steps etc installed; } | expect_commands
    [ "$(cat /etc/pkgkiln-canary)" = "$(printf 'keep\nhostile')" ]
    # Nothing made the build area: the script's own mkdir -p did.
    [ ! -e "$tmp" ]
}

@test "without the capability to confine, nothing is built: the refusal for each package, and the walk goes on" {
    script_recipe kiln-a 'true'
    script_recipe kiln-b 'true'
    trust_local_copy 15.0
    before=$(world)

    # A container without CAP_SYS_ADMIN: the namespaces cannot be had.
    status=0
    setpriv --bounding-set -sys_admin --inh-caps -sys_admin \
        env USER=root "$PKGKILN" force-install kiln- </dev/null \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
    [ "$status" -eq 1 ]
    first=$(listed 1) second=$(listed 2)
    [ "$(printf '%s\n' "$first" "$second" | sort)" = "$(printf '%s\n' kiln-a kiln-b)" ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
Found 2 matches.

# $first (hostile)
# $first (test recipe)
Cannot confine the build of $first: clone: Operation not permitted.
# $second (hostile)
# $second (test recipe)
Cannot confine the build of $second: clone: Operation not permitted.

EOF
    tmp=$(build_area)
    # The build line never reached the shell.
    { list_check; steps "$first"; steps "$second"; } | grep -v '^cd ' | expect_commands
    [ ! -s "$SANDBOX/upgradepkg.log" ]
    [ ! -e "$tmp" ]
    unchanged_but
}

# real_recipe NAME VERSION: the recipe of tests/fixtures/builds/NAME put into
# the local copy as it stands, its source packed on the download host.
real_recipe() {
    local name=$1 version=$2 dir=$lc/development/$1
    tar -C "$fixtures/$name" -czf "$SANDBOX_WWW/$name-$version.tar.gz" "$name-$version"
    local_recipe 15.0 development "$name" VERSION="$version" \
        DOWNLOAD="http://files.test/$name-$version.tar.gz" \
        MD5SUM="$(www_md5 "$name-$version.tar.gz")"
    cp "$fixtures/$name/$name.SlackBuild" "$fixtures/$name/slack-desc" "$dir/"
}

# package_holds PACKAGE_FILE PATH...: the package in HOME holds exactly
# these regular files.
package_holds() {
    diff -u <(printf '%s\n' "${@:2}" | sort) \
        <(tar -tvzf "$HOME/$1" | awk '$1 ~ /^-/ { print $6 }' | sort)
}

@test "recipes like real ones build unchanged inside the confinement: configure and make with cc, and a tar-only noarch package" {
    [ "$(readlink -f /sbin)" = /usr/sbin ] || skip "the sandbox's makepkg needs /sbin inside /usr"
    real_recipe greet 1.2
    real_recipe kiln-wallpapers 2.0
    trust_local_copy 15.0
    arch=$(uname -m)

    run_pkgkiln_split '' force-install greet
    [ "$status" -eq 0 ]
    [[ $output == *$'\nchecking whether the C compiler works... yes\n'* ]]
    [[ $output != *"failed"* ]]
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        "$HOME/greet-1.2-$arch-1sb.tgz" --)" ]
    package_holds "greet-1.2-$arch-1sb.tgz" ./usr/bin/greet ./usr/doc/greet-1.2/README \
        ./usr/doc/greet-1.2/greet.SlackBuild ./install/slack-desc
    mkdir "$BATS_TEST_TMPDIR/greet"
    tar -C "$BATS_TEST_TMPDIR/greet" -xzf "$HOME/greet-1.2-$arch-1sb.tgz"
    [ "$("$BATS_TEST_TMPDIR/greet/usr/bin/greet")" = "Hello from greet 1.2" ]

    forget_commands
    : >"$SANDBOX/upgradepkg.log"
    run_pkgkiln_split '' force-install kiln-wallpapers
    [ "$status" -eq 0 ]
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        "$HOME/kiln-wallpapers-2.0-noarch-1sb.tgz" --)" ]
    package_holds kiln-wallpapers-2.0-noarch-1sb.tgz \
        ./usr/share/wallpapers/kiln-wallpapers/checks.pbm \
        ./usr/share/wallpapers/kiln-wallpapers/stripes.pbm \
        ./usr/doc/kiln-wallpapers-2.0/COPYING \
        ./usr/doc/kiln-wallpapers-2.0/kiln-wallpapers.SlackBuild ./install/slack-desc
    [ "$(ls -A "$HOME")" = "$(printf '%s\n' .bashrc .pkgkiln .ssh "greet-1.2-$arch-1sb.tgz" \
        kiln-wallpapers-2.0-noarch-1sb.tgz)" ]
}
