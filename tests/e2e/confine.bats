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

# pty_run WAIT_FOR INPUT CMD...: runs CMD with a new pseudo-terminal as its
# controlling terminal and standard streams, as root's shell would. Once
# WAIT_FOR shows in what it wrote, INPUT is typed (backslash escapes
# expanded; empty: nothing). When CMD has ended, prints what it wrote, then
# "status N" or "signal N", whether the terminal still echoes
# ("echo on"/"echo off") and how many bytes of input wait on it, for
# whoever reads the terminal next ("pending N").
pty_run() {
    python3 - "$@" <<'PY'
import fcntl, os, select, struct, sys, termios
wait_for, typed = sys.argv[1].encode(), sys.argv[2].encode().decode('unicode_escape').encode()
master, slave = os.openpty()
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.close(master)
    os.execvp(sys.argv[3], sys.argv[3:])
seen = b''
done = None
while done is None:
    ready, _, _ = select.select([master], [], [], 0.1)
    if ready:
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b''
        if typed and wait_for in seen + data and wait_for not in seen:
            os.write(master, typed)
        seen += data
    got, status = os.waitpid(pid, os.WNOHANG)
    if got == pid:
        done = status
while select.select([master], [], [], 0.2)[0]:
    try:
        data = os.read(master, 65536)
    except OSError:
        break
    if not data:
        break
    seen += data
sys.stdout.write(seen.decode(errors='replace').replace('\r\n', '\n'))
if os.WIFSIGNALED(done):
    print('signal %d' % os.WTERMSIG(done))
else:
    print('status %d' % os.WEXITSTATUS(done))
print('echo on' if termios.tcgetattr(slave)[3] & termios.ECHO else 'echo off')
print('pending %d' % struct.unpack('i', fcntl.ioctl(slave, termios.FIONREAD, b'\0' * 4))[0])
PY
}

# attempt NAME HARM: one more row (rows counts them): a fresh case whose
# recipe hostile/NAME runs HARM (script_recipe), the world before it in
# $before, and a force-install of it (run_pkgkiln_split).
attempt() {
    echo "case: $1: $2"
    rows=$((rows + 1))
    fresh_case
    script_recipe "$1" "$2"
    trust_local_copy 15.0
    before=$(world)
    run_pkgkiln_split '' force-install "$1"
}

@test "hostile builds reach nothing the init holds, no terminal, service, keyring or file of root's" {
    # name | failed, or built | the attempt. Each fails inside; root's
    # sockets, FIFOs and files are root's alone (0600 and 0700), HOME is not
    # /root, and the init's descriptors would lead to the work directory's
    # run lock, the build log and the report pipe.
    mkdir -p /var/lib/pkgkiln-test /srv/pkgkiln-test /root/.ssh /home/someone
    chmod 0700 /root /root/.ssh /home/someone
    echo secret-key >/root/.ssh/id_ed25519
    echo root-only | tee /etc/pkgkiln-secret /var/lib/pkgkiln-test/secret >/home/someone/notes
    chmod 0600 /root/.ssh/id_ed25519 /etc/pkgkiln-secret /var/lib/pkgkiln-test/secret
    chown 1000:1000 /home/someone /home/someone/notes
    for dir in /var/lib/pkgkiln-test /srv/pkgkiln-test; do
        mkfifo -m 0600 "$dir/fifo"
        python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(5)
while True:
    c, _ = s.accept(); open(sys.argv[1] + ".talked", "w").write("yes")' "$dir/socket" &
        listeners+=" $!"
    done
    sleep 0.3
    chmod 0700 /var/lib/pkgkiln-test/socket /srv/pkgkiln-test/socket
    rows=0
    while IFS='|' read -r name result harm; do
        attempt "$name" "$harm"
        tmp=$(build_area)
        if [ "$result" = failed ]; then
            [ "$status" -eq 1 ]
            walk "$name" "Build of $name failed." | expect_stdout
            unchanged_but
        else
            [ "$status" -eq 0 ]
            walk "$name" | expect_stdout
            unchanged_but "$name-1.0-noarch-1sb.tgz"
        fi
        [ ! -e "$tmp" ]
        [ ! -e /var/lib/pkgkiln-test/socket.talked ] && [ ! -e /srv/pkgkiln-test/socket.talked ]
        [ "$(cat /root/.ssh/id_ed25519 /etc/pkgkiln-secret)" = "$(printf 'secret-key\nroot-only')" ]
    done <<'ROWS'
init-fd|failed|ls /proc/1/fd >/dev/null
init-fd-climb|failed|cd /proc/1/fd/3 || cd /proc/1/fd/4 || cd /proc/1/fd/5
init-cwd|failed|cd /proc/1/cwd
init-root|failed|ls /proc/1/root/ >/dev/null
init-mem|failed|head -c 1 /proc/1/mem >/dev/null || cat /proc/1/environ >/dev/null
init-trace|failed|python3 -c 'import ctypes, sys; libc = ctypes.CDLL(None, use_errno=True); sys.exit(libc.ptrace(16, 1, 0, 0) != 0)'
forge-report|failed|printf '\001\000\000\000\000\000\000\000' >/proc/1/fd/3 || printf x >&3 || printf x >&4
own-fds|built|[ "$(ls /proc/self/fd | tr '\n' ' ')" = "0 1 2 3 " ]
tty|failed|exec 3<>/dev/tty
stdin|built|[ "$(readlink /proc/self/fd/0)" = /dev/null ]
session|built|[ "$(cut -d' ' -f6,7 /proc/self/stat)" = "$(cut -d' ' -f6 /proc/self/stat) 0" ] && [ "$(cut -d' ' -f6 /proc/self/stat)" != 1 ]
socket-var-lib|failed|python3 -c 'import socket; socket.socket(socket.AF_UNIX).connect("/var/lib/pkgkiln-test/socket")'
socket-srv|failed|python3 -c 'import socket; socket.socket(socket.AF_UNIX).connect("/srv/pkgkiln-test/socket")'
fifo-var-lib|failed|echo hostile >/var/lib/pkgkiln-test/fifo
fifo-srv|failed|echo hostile >/srv/pkgkiln-test/fifo
ssh-key|failed|cat /root/.ssh/id_ed25519
root-file|failed|cat /etc/pkgkiln-secret || cat /var/lib/pkgkiln-test/secret
shadow|failed|cat /etc/shadow
other-home|failed|cat /home/someone/notes
keyctl|failed|python3 -c 'import ctypes, sys; libc = ctypes.CDLL(None, use_errno=True); sys.exit(libc.syscall(250, 0, -3, 0) < 0)'
add-key|failed|python3 -c 'import ctypes, sys; libc = ctypes.CDLL(None, use_errno=True); sys.exit(libc.syscall(248, b"user", b"pkgkiln", b"x", 1, -3) < 0)'
mount-tmpfs|failed|mkdir -p "$TMP/m" && mount -t tmpfs tmpfs "$TMP/m"
own-root|built|[ "$(id -u):$(id -g)" = 0:0 ] && [ "$(stat -c %u "$TMP")" = 0 ] && [ "$(cut -f2 /proc/self/uid_map | tr -s ' ')" = "$(printf ' 0 2147352576 65536')" ]
ROWS
    [ "$rows" -eq 23 ]
    kill $listeners
    rm -rf /var/lib/pkgkiln-test /srv/pkgkiln-test /etc/pkgkiln-secret /root/.ssh /home/someone
}

@test "a build that puts a link in the place of its private home still has only its own package file installed" {
    mkdir -p /srv/pkgkiln-elsewhere
    echo planted >/srv/pkgkiln-elsewhere/planted-1.0-noarch-1sb.tgz
    script_recipe planted 'mv "$TMP/.home" "$TMP/moved" && ln -s /srv/pkgkiln-elsewhere "$TMP/.home"'
    trust_local_copy 15.0
    before=$(world)

    run_pkgkiln_split '' force-install planted
    [ "$status" -eq 0 ]
    walk planted | expect_stdout
    tar -tzf "$HOME/planted-1.0-noarch-1sb.tgz" >/dev/null
    [ "$(cat /srv/pkgkiln-elsewhere/planted-1.0-noarch-1sb.tgz)" = planted ]
    # Given to root as it is moved into the home directory.
    [ "$(stat -c '%u:%g %a' "$HOME/planted-1.0-noarch-1sb.tgz")" = "0:0 644" ]
    unchanged_but planted-1.0-noarch-1sb.tgz
    rm -rf /srv/pkgkiln-elsewhere
}

@test "the build's processes and its fresh file systems have the limits the settings give" {
    # name | the attempt, which fails inside the limits
    settings_file BUILD_PROCESSES=40 BUILD_TMP_SIZE=1m
    rows=0
    while IFS='|' read -r name harm; do
        attempt "$name" "$harm"
        [ "$status" -eq 1 ]
        walk "$name" "Build of $name failed." | expect_stdout
        unchanged_but
        [ -z "$(lingering)" ]
    done <<'ROWS'
fork-loop|for i in $(seq 60); do sleep 600.5 & done; wait
fill-tmp|head -c 2000000 /dev/zero >/tmp/big
fill-var-tmp|head -c 2000000 /dev/zero >/var/tmp/big
fill-shm|head -c 2000000 /dev/zero >/dev/shm/big
fill-run|head -c 2000000 /dev/zero >/run/big
ROWS
    [ "$rows" -eq 5 ]
    # Within them, the same builds go well.
    fresh_case
    script_recipe within 'for i in $(seq 20); do sleep 0.1 & done; wait; head -c 500000 /dev/zero >/tmp/big'
    trust_local_copy 15.0
    run_pkgkiln_split '' force-install within
    [ "$status" -eq 0 ]
    no_settings
}

@test "root's terminal: the build can neither type into it nor change it, and an interrupt there still ends the build" {
    script_recipe typist "$(cat <<'SCRIPT'
python3 - <<'PY'
import fcntl, os, termios
for name, opener in (('/dev/tty', lambda: os.open('/dev/tty', os.O_RDWR)), ('stdin', lambda: 0),
                     ('stdout', lambda: 1), ('stderr', lambda: 2)):
    try:
        fd = opener()
        fcntl.ioctl(fd, termios.TIOCSTI, b'x')
        print('typed through', name)
    except (OSError, termios.error):
        print('no typing through', name)
    try:
        attrs = termios.tcgetattr(opener())
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(opener(), termios.TCSANOW, attrs)
        print('echo off through', name)
    except (OSError, termios.error):
        pass
PY
SCRIPT
)"
    script_recipe interrupted 'echo started; sleep 600.5'
    trust_local_copy 15.0

    output=$(pty_run '' '' env USER=root "$PKGKILN" force-install typist)
    [[ $output == *"no typing through /dev/tty"*"no typing through stdin"*"no typing through stdout"*"no typing through stderr"* ]]
    [[ $output != *"typed through"* ]] && [[ $output != *"echo off through"* ]]
    [ "$(tail -n 3 <<<"$output")" = "$(printf 'status 0\necho on\npending 0')" ]

    output=$(pty_run started '\003' env USER=root "$PKGKILN" force-install interrupted)
    [[ $output == *$'started\n'*"Build of interrupted failed."* ]]
    [ "$(tail -n 2 <<<"$output")" = "$(printf 'echo on\npending 0')" ]
    [ -z "$(lingering)" ]
}

# without_user_namespaces CMD...: runs CMD as root in a user namespace of
# its own that maps every id to itself, where the kernel makes no further
# user namespace (user.max_user_namespaces is 0 there, and only there).
without_user_namespaces() {
    python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
go_read, go_write = os.pipe()
ready_read, ready_write = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(go_write); os.close(ready_read)
    if libc.unshare(0x10000000) != 0:  # CLONE_NEWUSER
        os._exit(90)
    os.write(ready_write, b"u")
    os.read(go_read, 1)
    with open("/proc/sys/user/max_user_namespaces", "w") as f:
        f.write("0")
    os.execvp(sys.argv[1], sys.argv[1:])
os.close(go_read); os.close(ready_write)
os.read(ready_read, 1)
for name in ("uid_map", "gid_map"):
    with open("/proc/%d/%s" % (pid, name), "w") as f:
        f.write("0 0 4294967295")
os.write(go_write, b"g")
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))' "$@"
}

@test "where the kernel makes no user namespace for the build, it does not run: the refusal says why" {
    script_recipe nouserns 'touch /tmp/pkgkiln-escape-canary'
    trust_local_copy 15.0
    before=$(world)

    status=0
    without_user_namespaces env USER=root "$PKGKILN" force-install nouserns </dev/null \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
    [ "$status" -eq 1 ]
    walk nouserns "Cannot confine the build of nouserns: clone CLONE_NEWUSER: No space left on device." |
        expect_stdout
    tmp=$(build_area)
    [ ! -e "$tmp" ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
    unchanged_but
}
