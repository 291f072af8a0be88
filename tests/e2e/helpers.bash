# Helpers for the end-to-end tests; each .bats file does `load helpers`.
# The tests run inside tests/e2e/sandbox, which provides $SANDBOX, the
# mirror, the download host and the logs these helpers read.

if [ -z "${SANDBOX:-}" ] || [ "$(findmnt -n -o FSTYPE --mountpoint /etc)" != overlay ]; then
    echo "not inside the sandbox: run tests/e2e/sandbox bats ${BATS_TEST_FILENAME:-FILE}" >&2
    return 1
fi

# release TEXT: writes /etc/slackware-version.
release() {
    printf '%s\n' "$1" >/etc/slackware-version
}

no_release() {
    rm -f /etc/slackware-version
}

# Gives the test its own empty HOME and empty command, upgradepkg,
# removepkg and request logs, an empty source cache (where it is by
# default) and source archive, and downloads at full speed.
fresh_home() {
    export HOME="$BATS_TEST_TMPDIR/home"
    mkdir -p "$HOME"
    forget_commands
    : >"$SANDBOX/upgradepkg.log"
    : >"$SANDBOX/removepkg.log"
    : >"$SANDBOX/requests.log"
    rm -rf /var/cache/pkgkiln "$SANDBOX/http-rate"
    find "$SANDBOX_ARCHIVE" -mindepth 1 -delete
    fresh_accounts
    forget_events
}

# Empties the log of groupadd and useradd and puts back the sandbox's
# /etc/group and /etc/passwd as they were at its start.
fresh_accounts() {
    : >"$SANDBOX/accounts.log"
    cp "$SANDBOX/group" /etc/group
    cp "$SANDBOX/passwd" /etc/passwd
}

# Waits until every line written to events.fifo so far is in events.log,
# as _commands_arrived does for the command log.
_events_arrived() {
    local marker="#marker $BASHPID $RANDOM" line
    printf '%s\n' "$marker" >"$SANDBOX/events.fifo"
    for _ in $(seq 500); do
        while IFS= read -r line; do
            [ "$line" != "$marker" ] || return 0
        done <"$SANDBOX/events.log"
        sleep 0.01
    done
    echo "events: the event log did not catch up in 5 s" >&2
    return 1
}

forget_events() {
    _events_arrived || return
    : >"$SANDBOX/events.log"
}

# The lines written to events.fifo (by the tests' recipes and the
# upgradepkg stand-in), in the order written.
events() {
    _events_arrived || return
    grep -v '^#marker ' "$SANDBOX/events.log"
}

# fresh_local_copy: release 15.0, a fresh home (fresh_home), lc the path of
# its local copy of the branch, and an empty package database.
fresh_local_copy() {
    release "Slackware 15.0"
    fresh_home
    lc=$HOME/.pkgkiln/15.0
    package_db
}

# banner: what every package command of a 15.0 run prints first, the
# banner and an empty line; banner_then LINE...: that, then the lines.
banner() {
    printf '%s\n' "PkgKiln 0.2.2 (Slackware Linux 15.0)" ""
}

banner_then() {
    banner
    printf '%s\n' "$@"
}

# Waits until every command line recorded so far is in commands.log: the
# records pass through a FIFO, so once a marker written after them has
# arrived, they all have. Markers begin with "#", as no command line does.
_commands_arrived() {
    local marker="#marker $BASHPID $RANDOM" record
    printf '%s\0' "$marker" >"$SANDBOX/commands.fifo"
    for _ in $(seq 500); do
        while IFS= read -r -d '' record; do
            [ "$record" != "$marker" ] || return 0
        done <"$SANDBOX/commands.log"
        sleep 0.01
    done
    echo "commands: the command log did not catch up in 5 s" >&2
    return 1
}

# Empties the command log: what is recorded from now on is all it shows.
forget_commands() {
    _commands_arrived || return
    : >"$SANDBOX/commands.log"
}

# Prints the command lines pkgkiln ran through /bin/sh, in order, one per
# line; a newline inside a command line is shown as \n.
commands() {
    local record
    _commands_arrived || return
    while IFS= read -r -d '' record; do
        [[ "$record" == "#marker "* ]] || printf '%s\n' "${record//$'\n'/\\n}"
    done <"$SANDBOX/commands.log"
}

# The mirror host then resolves to an address where nothing listens.
mirror_down() {
    awk -v host="$SANDBOX_MIRROR_HOST" '$2 == host { $1 = "127.0.0.2" } 1' \
        "$SANDBOX/hosts" >/etc/hosts
}

# Puts back the sandbox's own /etc/hosts.
mirror_up() {
    cp "$SANDBOX/hosts" /etc/hosts
}

_need_pkgkiln() {
    if [ -z "${PKGKILN:-}" ] || [ ! -x "$PKGKILN" ]; then
        echo "PKGKILN must name the pkgkiln binary (now: '${PKGKILN:-}')" >&2
        return 1
    fi
}

# run_pkgkiln ARGS...: bats `run` of pkgkiln as root, stdin empty.
run_pkgkiln() {
    _need_pkgkiln || return 1
    run env USER=root "$PKGKILN" "$@" </dev/null
}

# run_pkgkiln_input INPUT ARGS...: the same with INPUT on stdin; backslash
# escapes in INPUT are expanded ("y\nn\n").
run_pkgkiln_input() {
    local input="$BATS_TEST_TMPDIR/stdin"
    _need_pkgkiln || return 1
    printf '%b' "$1" >"$input"
    shift
    run env USER=root "$PKGKILN" "$@" <"$input"
}

# mirror_recipe RELEASE CATEGORY/NAME [KEY=VALUE...]: puts a recipe in the
# mirror: README, NAME.info (the KEY=VALUE pairs replace its defaults) and
# an executable NAME.SlackBuild that only says what it builds; then signs
# the mirror's branch anew (sign_mirror).
mirror_recipe() {
    local release=$1 name=${2#*/} pair key
    local dir="$SANDBOX_MIRROR/$release/$2"
    local keys="PRGNAM VERSION HOMEPAGE DOWNLOAD MD5SUM DOWNLOAD_x86_64 MD5SUM_x86_64 REQUIRES MAINTAINER EMAIL"
    local -A info=([PRGNAM]=$name [VERSION]=1.0 [HOMEPAGE]=http://files.test/
                   [MAINTAINER]="pkgkiln tests" [EMAIL]=tests@files.test)
    shift 2
    for pair in "$@"; do
        key=${pair%%=*}
        if [[ " $keys " != *" $key "* ]] || [ "$key" = "$pair" ]; then
            echo "mirror_recipe: not a known KEY=VALUE: $pair" >&2
            return 1
        fi
        info[$key]=${pair#*=}
    done
    mkdir -p "$dir"
    printf '%s (test recipe)\n\nA recipe made by the end-to-end tests.\n' "$name" >"$dir/README"
    for key in $keys; do
        printf '%s="%s"\n' "$key" "${info[$key]:-}"
    done >"$dir/$name.info"
    printf '#!/bin/sh\necho "building %s %s"\n' "$name" "${info[VERSION]}" >"$dir/$name.SlackBuild"
    chmod +x "$dir/$name.SlackBuild"
    if [ -n "${SANDBOX_GNUPG:-}" ]; then
        sign_mirror "$release"
    fi
}

# www_file NAME CONTENT: serves CONTENT (plus a newline) as http://files.test/NAME.
www_file() {
    printf '%s\n' "$2" >"$SANDBOX_WWW/$1"
}

# www_md5 NAME: the MD5 sum of a file on the download host.
www_md5() {
    local sum
    sum=$(md5sum "$SANDBOX_WWW/$1") || return 1
    printf '%s\n' "${sum%% *}"
}

# local_recipe RELEASE CATEGORY NAME [KEY=VALUE...]: puts a recipe straight
# into the local copy, $HOME/.pkgkiln/RELEASE/CATEGORY/NAME/: a README of one
# line, NAME.info (DOWNLOAD, MD5SUM, DOWNLOAD_x86_64, MD5SUM_x86_64 as given)
# (and REQUIRES when given) and a NAME.SlackBuild that is not yet executable. The build honours TAG,
# TMP and OUTPUT: it says "building NAME VERSION", copies each file named in
# SOURCES (blank-separated) from the current directory into the package and
# writes OUTPUT/NAME-VERSION-noarch-1TAG.tgz. BUILD=fail makes it fail before
# writing, BUILD=none end well without writing.
local_recipe() {
    local dir="$HOME/.pkgkiln/$1/$2/$3" name=$3 pair key sources
    local keys="VERSION DOWNLOAD MD5SUM DOWNLOAD_x86_64 MD5SUM_x86_64 REQUIRES SOURCES BUILD"
    local -A info=([VERSION]=1.0 [BUILD]=ok)
    shift 3
    for pair in "$@"; do
        key=${pair%%=*}
        if [[ " $keys " != *" $key "* ]] || [ "$key" = "$pair" ]; then
            echo "local_recipe: not a known KEY=VALUE: $pair" >&2
            return 1
        fi
        info[$key]=${pair#*=}
    done
    read -r -a sources <<<"${info[SOURCES]:-}"
    mkdir -p "$dir"
    printf '%s (test recipe)\n' "$name" >"$dir/README"
    {
        printf 'PRGNAM="%s"\n' "$name"
        for key in VERSION DOWNLOAD MD5SUM DOWNLOAD_x86_64 MD5SUM_x86_64; do
            printf '%s="%s"\n' "$key" "${info[$key]:-}"
        done
        [ -z "${info[REQUIRES]+set}" ] || printf 'REQUIRES="%s"\n' "${info[REQUIRES]}"
    } >"$dir/$name.info"
    {
        printf '#!/bin/bash\nset -eu\n'
        printf 'name=%q version=%q result=%q\n' "$name" "${info[VERSION]}" "${info[BUILD]}"
        printf 'sources=('
        [ ${#sources[@]} -eq 0 ] || printf ' %q' "${sources[@]}"
        printf ' )\n'
        cat <<'BUILD'
echo "building $name $version"
pkg=$TMP/package-$name
mkdir -p "$pkg/usr/doc/$name-$version"
for source in "${sources[@]}"; do
    cp -- "$source" "$pkg/usr/doc/$name-$version/"
done
[ "$result" != fail ] || exit 1
[ "$result" != none ] || exit 0
tar -C "$pkg" -czf "$OUTPUT/$name-$version-noarch-1$TAG.tgz" .
BUILD
    } >"$dir/$name.SlackBuild"
    chmod 644 "$dir/$name.SlackBuild"
}

# served_recipe RELEASE CATEGORY NAME [KEY=VALUE...]: local_recipe of NAME
# (VERSION 1.0 unless given) with one source, NAME-VERSION.tar.gz, served by
# the download host and with its right checksum.
served_recipe() {
    local version=1.0 pair
    for pair in "${@:4}"; do
        [[ "$pair" != VERSION=* ]] || version=${pair#VERSION=}
    done
    www_file "$3-$version.tar.gz" "$3 $version source"
    local_recipe "$1" "$2" "$3" DOWNLOAD="http://files.test/$3-$version.tar.gz" \
        MD5SUM="$(www_md5 "$3-$version.tar.gz")" SOURCES="$3-$version.tar.gz" "${@:4}"
}

# package_steps DIR NAME VERSION: the command lines of a good build of a
# served recipe (served_recipe) of NAME VERSION in the package directory
# DIR, with the build area in $tmp.
# shellcheck disable=SC2154 # tmp is the caller's, as build_area gives it
package_steps() {
    local path=$1 name=$2 version=$3
    cat <<EOF
wget -nc 'http://files.test/$name-$version.tar.gz' -O '$path/$name-$version.tar.gz'
chmod +x '$path/$name.SlackBuild'
cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/$name.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/$name-$version.tar.gz' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/$name-$version-noarch-1sb.tgz'
EOF
}

# served_steps RELEASE CATEGORY NAME [VERSION]: the command lines of a good
# build of such a recipe, with the build area in $tmp.
served_steps() {
    package_steps "$HOME/.pkgkiln/$1/$2/$3" "$3" "${4:-1.0}"
}

# The source cache where it is by default.
source_cache=/var/cache/pkgkiln/sources

# cache_entry NAME: where the source cache keeps the file NAME of the
# download host, SOURCE_DIR/MD5/NAME.
cache_entry() {
    printf '%s\n' "$source_cache/$(www_md5 "$1")/$1"
}

# cached_steps RELEASE CATEGORY NAME [VERSION]: the command lines of a good
# build of a served recipe whose source the cache holds: served_steps
# without the download.
cached_steps() {
    served_steps "$@" | sed 1d
}

# ahead_commands: the downloads into the source cache of the last runs
# (ahead of a plan's builds, or fetch), as they were recorded;
# build_commands: every other command line, in order. The downloads ahead
# run beside the builds, so where they fall among the rest is not fixed.
ahead_commands() {
    commands | grep -- "^wget -nc '[^']*' -O '$source_cache/" || true
}

build_commands() {
    commands | grep -v -- "^wget -nc '[^']*' -O '$source_cache/" || true
}

# expect_build_commands <<EOF ... EOF: build_commands are exactly those given.
expect_build_commands() {
    diff -u - <(build_commands)
}

# package_db ENTRY...: the package database, /var/log/packages, holds
# exactly the entries ENTRY... (empty files: their names are what counts).
package_db() {
    local entry
    if [ "$(findmnt -n -o FSTYPE --mountpoint /var/log)" != tmpfs ]; then
        echo "package_db: /var/log is not the sandbox's own tmpfs" >&2
        return 1
    fi
    rm -rf /var/log/packages
    mkdir /var/log/packages
    for entry in "$@"; do
        : >"/var/log/packages/$entry"
    done
}

# run_pkgkiln_split INPUT ARGS...: runs pkgkiln as root with INPUT on stdin
# (backslash escapes expanded) and keeps its output apart and whole: stdout
# in $BATS_TEST_TMPDIR/stdout (and in output, without its last line ends),
# stderr in $BATS_TEST_TMPDIR/stderr; status is the exit status.
# shellcheck disable=SC2034 # status and output are the results, as with run
run_pkgkiln_split() {
    local input="$BATS_TEST_TMPDIR/stdin"
    _need_pkgkiln || return 1
    printf '%b' "$1" >"$input"
    shift
    status=0
    env USER=root "$PKGKILN" "$@" <"$input" \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
    output=$(cat "$BATS_TEST_TMPDIR/stdout")
}

# start_in_group INPUT ARGS...: starts pkgkiln as root in the background, as
# run_pkgkiln_split runs it, in a process group of its own (job control
# gives it SIGINT at its default disposition, as a terminal's interrupt
# reaches it); group is that group. The test's teardown kills what is left
# of a group that was not interrupted.
start_in_group() {
    _need_pkgkiln || return 1
    printf '%b' "$1" >"$BATS_TEST_TMPDIR/stdin"
    shift
    set -m
    env USER=root "$PKGKILN" "$@" <"$BATS_TEST_TMPDIR/stdin" \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" 3>&- &
    group=$!
    set +m
}

# interrupt_group: SIGINT to the group start_in_group began, and a wait of
# up to 10 s for the run to end; status is its exit status, and its output
# is shown. Fails when it did not end.
# shellcheck disable=SC2034 # status is the result, as with run
interrupt_group() {
    kill -INT -- "-$group"
    for _ in $(seq 100); do
        kill -0 "$group" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$group" 2>/dev/null || { echo "the run did not end" >&2; return 1; }
    status=0
    wait "$group" || status=$?
    group=
    cat "$BATS_TEST_TMPDIR/stdout" "$BATS_TEST_TMPDIR/stderr"
}

# expect_stdout <<EOF ... EOF: the stdout of the last run_pkgkiln_split is
# exactly the text given, byte for byte; otherwise shows the difference.
expect_stdout() {
    diff -u - "$BATS_TEST_TMPDIR/stdout"
}

# untimed: the stdout of the last run_pkgkiln_split with the times of a
# summary written TIME: "(12s)" or "(3m 04s)" at the end of a line, and
# " in 12s." at the end of its last line.
untimed() {
    sed -i -E 's/ \(([0-9]+m [0-9]{2}|[0-9]+)s\)$/ (TIME)/; s/ in ([0-9]+m [0-9]{2}|[0-9]+)s\.$/ in TIME./' \
        "$BATS_TEST_TMPDIR/stdout"
}

# before_summary: the stdout of the last run_pkgkiln_split up to the empty
# line before its "Summary:".
before_summary() {
    sed '/^Summary:$/,$d' "$BATS_TEST_TMPDIR/stdout" | sed '$d'
}

# expect_commands <<EOF ... EOF: the command lines run are exactly those given.
expect_commands() {
    diff -u - <(commands)
}

# The build area (TEMPDIR) the last run removed: $HOME/.pkgkiln/NUMBER as it
# appears in the rm command line; nothing when there is no such line.
build_area() {
    local line prefix="rm -fr '$HOME/.pkgkiln/" suffix="' > /dev/null 2>&1" number
    while IFS= read -r line; do
        [[ "$line" == "$prefix"*"$suffix" ]] || continue
        number=${line#"$prefix"}
        number=${number%"$suffix"}
        if [[ "$number" =~ ^[0-9]{1,6}$ ]]; then
            printf '%s\n' "$HOME/.pkgkiln/$number"
            return 0
        fi
    done < <(commands)
}

# listed N: the name numbered N in the listing of the last run_pkgkiln_split.
listed() {
    sed -n "s/^$1: //p" "$BATS_TEST_TMPDIR/stdout"
}

# streams CMD...: runs CMD with empty stdin; sets status, and out and err to
# the whole of CMD's stdout and stderr, trailing newlines included.
streams() {
    local dir=$BATS_TEST_TMPDIR
    status=0
    "$@" </dev/null >"$dir/stdout" 2>"$dir/stderr" || status=$?
    out=$(cat "$dir/stdout" && echo .)
    out=${out%.}
    err=$(cat "$dir/stderr" && echo .)
    err=${err%.}
    # Shown by bats only when the test fails.
    printf '$ %s\nstatus %s\nstdout:\n%s\nstderr:\n%s\n' "$*" "$status" "$out" "$err"
}

# kiln ARGS...: pkgkiln run by root (USER=root, user id 0) through streams.
kiln() {
    streams env USER=root "$PKGKILN" "$@"
}

# sign_mirror RELEASE: signs the mirror's branch RELEASE anew, as the
# repository would after a change ($SANDBOX/sign-branch).
sign_mirror() {
    "$SANDBOX/sign-branch" "$SANDBOX_MIRROR/$1"
}

# trust_local_copy RELEASE: makes the local copy $HOME/.pkgkiln/RELEASE as it
# stands now pass pkgkiln's check of the recipes it builds. Call it after the
# recipes of a test are in place and before the run that builds them. The
# branch is signed as the repository signs it (its CHECKSUMS.md5 and
# CHECKSUMS.md5.asc; for 14.0 each CATEGORY/NAME.tar.gz and its .asc) and
# the sandbox's keyring is put where pkgkiln keeps it,
# $HOME/.pkgkiln/trustedkeys.gpg.
trust_local_copy() {
    "$SANDBOX/sign-branch" "$HOME/.pkgkiln/$1"
    cp "$SANDBOX/trustedkeys.gpg" "$HOME/.pkgkiln/trustedkeys.gpg"
}

# keyring_fingerprints KEYRING: the fingerprints of the primary keys in the
# keyring file KEYRING, one a line.
keyring_fingerprints() {
    local home
    home=$(mktemp -d "$BATS_TEST_TMPDIR/gnupg.XXXXXX")
    gpg --homedir "$home" --batch --quiet --no-autostart --no-default-keyring \
        --keyring "gnupg-ring:$1" --trust-model always --with-colons --fixed-list-mode \
        --list-keys | awk -F: '$1 == "pub" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }'
    rm -rf "$home"
}

# The address the sandbox's pkgkiln fetches the repository key from.
key_url=${PKGKILN_TEST_KEY_URL:-http://files.test/GPG-KEY}

# gnupg_homes: the names of the private GnuPG homes (gnupg.XXXXXX in the
# work directory) that the command lines of the last run name, in order.
gnupg_homes() {
    commands | grep -o 'gnupg\.[A-Za-z0-9]\{6\}' | awk '!seen[$0]++'
}

# key_commands ROOTDIR HOMEDIR: the command lines by which sync fetches and
# checks the repository key, with ROOTDIR as it stands inside a shell word
# and HOMEDIR the private home's name.
key_commands() {
    local home="$1/$2"
    cat <<EOF
wget -q -O '$home/GPG-KEY' '$key_url'
gpg --batch --quiet --no-autostart --no-default-keyring --homedir '$home' --keyring 'gnupg-ring:$home/trustedkeys.gpg' --import '$home/GPG-KEY' > /dev/null 2>&1
$(keyring_listing "$home/trustedkeys.gpg" "$home")
EOF
}

# keyring_listing KEYRING HOME: the command line by which gpg lists the
# keys of KEYRING, in the private home HOME, both as they stand inside a
# shell word.
keyring_listing() {
    printf "gpg --batch --quiet --no-autostart --no-default-keyring --homedir '%s' --keyring 'gnupg-ring:%s' --trust-model always --with-colons --fixed-list-mode --list-keys > '%s/keys' 2> /dev/null\n" \
        "$2" "$1" "$2"
}

# keyring_check ROOTDIR HOMEDIR: the command line checking the keyring of
# ROOTDIR against the pinned fingerprint, with ROOTDIR as it stands inside
# a shell word and HOMEDIR the private home's name.
keyring_check() {
    keyring_listing "$1/trustedkeys.gpg" "$1/$2"
}

# gpgv_command ROOTDIR HOMEDIR SIGNED: the command line checking the file
# SIGNED (a path inside ROOTDIR) against SIGNED.asc with the keyring of
# ROOTDIR, ROOTDIR as it stands inside a shell word; gpgv's status lines
# go into the private home.
gpgv_command() {
    printf "gpgv --homedir '%s' --keyring '%s' --status-fd 1 '%s' '%s' > '%s/status' 2> /dev/null\n" \
        "$1/$2" "$1/trustedkeys.gpg" "$1/$3.asc" "$1/$3" "$1/$2"
}

# list_check [RELEASE]: the command lines of the last run that checked the
# keyring and then the signed list of the local copy (default 15.0) in
# $HOME/.pkgkiln.
list_check() {
    local homes
    mapfile -t homes < <(gnupg_homes | tail -n 2)
    keyring_check "$HOME/.pkgkiln" "${homes[0]}"
    gpgv_command "$HOME/.pkgkiln" "${homes[1]}" "${1:-15.0}/CHECKSUMS.md5"
}

# settings_file LINE...: /etc/pkgkiln.conf holds exactly the lines LINE...
# (root's, mode 0644, as an administrator writes it).
settings_file() {
    printf '%s\n' "$@" >/etc/pkgkiln.conf
    chmod 0644 /etc/pkgkiln.conf
}

# no_settings: no settings file, no saved options, no local recipes and no
# build logs, as on a machine where none of them was ever set.
no_settings() {
    rm -rf /etc/pkgkiln.conf /etc/pkgkiln /var/log/pkgkiln
}

# fresh_machine: release 15.0, a fresh HOME, an empty package database and
# nothing of the settings (no_settings).
fresh_machine() {
    release "Slackware 15.0"
    fresh_home
    package_db
    no_settings
}

# own_recipe NAME [KEY=VALUE...]: a served recipe of NAME (served_recipe) as
# a local recipe of the administrator's, /etc/pkgkiln/local/NAME/, made by
# root with the usual modes.
own_recipe() {
    local made="$HOME/.pkgkiln/15.0/.own"
    served_recipe 15.0 .own "$@" || return
    mkdir -p /etc/pkgkiln/local
    rm -rf "/etc/pkgkiln/local/$1"
    mv "$made/$1" /etc/pkgkiln/local/
    rmdir "$made"
}

# local_copy_dir NAME: the work directory ROOTDIR/local.XXXXXX that the
# last run copied the local recipe NAME into, as its build line names it.
local_copy_dir() {
    local pattern="cd '$HOME/.pkgkiln/(local\\.[A-Za-z0-9]{6})/$1/'"
    [[ $(commands) =~ $pattern ]] && printf '%s\n' "$HOME/.pkgkiln/${BASH_REMATCH[1]}"
}

# own_steps NAME [VERSION]: the command lines of a good build of the local
# recipe NAME (own_recipe) from its copy, the build area in $tmp.
own_steps() {
    package_steps "$(local_copy_dir "$1")/$1" "$1" "${2:-1.0}"
}

# build_shows FILE VAR...: the SlackBuild FILE (one of local_recipe's) also
# prints, before it builds, "VAR=[VALUE]" for each VAR of its environment
# ("VAR unset" for one it lacks).
build_shows() {
    local file=$1 var line=2
    shift
    for var in "$@"; do
        # shellcheck disable=SC2016 # expanded by the build, not here
        sed -i "${line}a if [ -n \"\${$var+set}\" ]; then printf '%s=[%s]\\\\n' $var \"\$$var\"; else echo '$var unset'; fi" "$file"
        line=$((line + 1))
    done
}

# verified_by_sync RELEASE: the local copy $HOME/.pkgkiln/RELEASE counts as
# one a sync verified by its signed list: the kept signing time is there
# (the earliest one, so that no list of the tests is older).
verified_by_sync() {
    printf '1\n' >"$HOME/.pkgkiln/$1.signed"
}
