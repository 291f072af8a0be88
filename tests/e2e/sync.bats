#!/usr/bin/env bats
# sync: the local copy of the mirror's branch, and how pkgkiln runs the
# commands it hands to the shell.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/sync.bats

load helpers

setup() {
    release "Slackware 15.0"
    fresh_home
}

teardown() {
    mirror_up
    # A run left behind by a failed test, in the process group it was given.
    if [ -n "${group:-}" ]; then
        kill -KILL -- "-$group" 2>/dev/null || true
    fi
}

# sync_head V: what sync prints for release V before rsync's own output.
sync_head() {
    printf 'PkgKiln 0.2.2 (Slackware Linux %s)\n\nSyncing %s branch from %s...\n' \
        "$1" "$1" "${PKGKILN_SITE_NAME:-slackbuilds.org}"
}

# rsync_line V DIR [-c]: the command line that syncs release V into DIR
# (given here as the shell word it becomes), by size and time, or with -c
# by checksum.
rsync_line() {
    printf 'rsync -r -t --stats -h --delete -z %srsync://%s/slackbuilds/%s %s' \
        "${3:+$3 }" "$SANDBOX_MIRROR_HOST" "$1" "$2"
}

# listed_files BRANCH: the number of files the signed list of BRANCH names.
listed_files() {
    grep -c '^[0-9a-f]\{32\}  \./' "$1/CHECKSUMS.md5"
}

# first_sync_commands V: the command lines of a sync of release V into
# $HOME/.pkgkiln that fetches the key and verifies the branch.
first_sync_commands() {
    local homes
    mapfile -t homes < <(gnupg_homes)
    rsync_line "$1" "'$HOME/.pkgkiln'"
    echo
    key_commands "$HOME/.pkgkiln" "${homes[0]}"
    gpgv_command "$HOME/.pkgkiln" "${homes[1]}" "$1/CHECKSUMS.md5"
}

# verified: the last sync said the 15.0 branch of the mirror was verified.
verified() {
    [[ $out == *$'\n'"Verified $(listed_files "$SANDBOX_MIRROR/15.0") files of the 15.0 branch."$'\n' ]]
}

# same_size_and_time FILE: changes what FILE holds in place, its size and
# its modification time kept (touch -r), as a quick check cannot see.
same_size_and_time() {
    touch -r "$1" "$BATS_TEST_TMPDIR/time"
    tr '[:lower:]' '[:upper:]' <"$1" >"$BATS_TEST_TMPDIR/upper"
    cat "$BATS_TEST_TMPDIR/upper" >"$1"
    touch -r "$BATS_TEST_TMPDIR/time" "$1"
}

# sync_commands PASSES: the command lines of a sync into $HOME/.pkgkiln
# with the keyring in place, in one pass by size and time or (2) with a
# second one by checksum.
sync_commands() {
    local root=$HOME/.pkgkiln homes
    mapfile -t homes < <(gnupg_homes)
    rsync_line 15.0 "'$root'"
    echo
    keyring_check "$root" "${homes[0]}"
    gpgv_command "$root" "${homes[1]}" 15.0/CHECKSUMS.md5
    if [ "$1" -eq 2 ]; then
        rsync_line 15.0 "'$root'" -c
        echo
        gpgv_command "$root" "${homes[2]}" 15.0/CHECKSUMS.md5
    fi
}

# running PID: whether process PID still runs (a zombie has ended).
running() {
    local state
    state=$(ps -o stat= -p "$1") || return 1
    [[ $state != Z* ]]
}

@test "sync copies the release's branch of the mirror into the work directory" {
    mirror_recipe 15.0 libraries/libnew
    mirror_recipe 14.2 libraries/libold
    for V in 15.0 14.2; do
        rm -rf "$HOME"
        fresh_home
        release "Slackware $V"
        kiln sync
        [ "$status" -eq 0 ]
        [[ $out == "$(sync_head "$V")"$'\n'* ]]
        [[ $out == *$'\nNumber of files: '* ]]
        [[ $out == *$'\n'"Verified $(listed_files "$SANDBOX_MIRROR/$V") files of the $V branch."$'\n' ]]
        [ "$(listed_files "$SANDBOX_MIRROR/$V")" -eq $(($(find "$SANDBOX_MIRROR/$V" -type f | wc -l) - 2)) ]
        [ "$err" = "" ]
        diff -r "$SANDBOX_MIRROR/$V" "$HOME/.pkgkiln/$V"
        [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' "$V" "$V.md5cache" "$V.signed" run.lock trustedkeys.gpg)" ]
        first_sync_commands "$V" | expect_commands
        [ "$(keyring_fingerprints "$HOME/.pkgkiln/trustedkeys.gpg")" = "$(cat "$PKGKILN_TEST_KEY/fingerprint")" ]
    done
}

@test "sync hands the work directory to rsync as one shell word" {
    export HOME="$BATS_TEST_TMPDIR/it's a \$HOME"
    mkdir "$HOME"
    kiln sync
    [ "$status" -eq 0 ]
    diff -r "$SANDBOX_MIRROR/15.0" "$HOME/.pkgkiln/15.0"
    root_w="$BATS_TEST_TMPDIR/it'\\''s a \$HOME/.pkgkiln"
    mapfile -t homes < <(gnupg_homes)
    {
        rsync_line 15.0 "'$root_w'"
        echo
        key_commands "$root_w" "${homes[0]}"
        gpgv_command "$root_w" "${homes[1]}" 15.0/CHECKSUMS.md5
    } | expect_commands
    [[ $out == *$'\nVerified '*$' files of the 15.0 branch.\n' ]]
}

@test "a second sync brings every change: new, changed and removed files; local changes are put back; ROOTDIR's other entries stay" {
    mirror_recipe 15.0 development/keeper
    mirror_recipe 15.0 development/leaver
    kiln sync
    [ "$status" -eq 0 ]
    # The mirror is signed anew in a later second: a list or signature
    # signed within the same second keeps its size and time, and only a
    # second pass, by checksum, brings it.
    sleep 1
    mirror_dir=$SANDBOX_MIRROR/15.0/development/keeper
    local_dir=$HOME/.pkgkiln/15.0/development/keeper
    echo 'VERSION="changed here"' >"$local_dir/keeper.info"
    echo "added here" >"$local_dir/doinst.sh"
    echo 'VERSION="changed there"' >"$mirror_dir/keeper.info"
    echo "new in the mirror" >"$mirror_dir/keeper.patch"
    rm -r "$SANDBOX_MIRROR/15.0/development/leaver"
    mirror_recipe 15.0 development/newcomer
    # What else the work directory holds: a build area, another branch.
    mkdir -p "$HOME/.pkgkiln/123456" "$HOME/.pkgkiln/14.2/system/old"
    echo "being built" >"$HOME/.pkgkiln/123456/file"
    echo "other branch" >"$HOME/.pkgkiln/14.2/system/old/README"
    forget_commands

    kiln sync
    [ "$status" -eq 0 ]
    [[ $out == "$(sync_head 15.0)"$'\n'* ]]
    [[ $out == *$'\n'"Verified $(listed_files "$SANDBOX_MIRROR/15.0") files of the 15.0 branch."$'\n' ]]
    [ "$(cat "$local_dir/keeper.info")" = 'VERSION="changed there"' ]
    cmp "$mirror_dir/keeper.patch" "$local_dir/keeper.patch"
    [ ! -e "$local_dir/doinst.sh" ]
    [ ! -e "$HOME/.pkgkiln/15.0/development/leaver" ]
    diff -r "$SANDBOX_MIRROR/15.0/development/newcomer" "$HOME/.pkgkiln/15.0/development/newcomer"
    diff -r "$SANDBOX_MIRROR/15.0" "$HOME/.pkgkiln/15.0"
    [ "$(cat "$HOME/.pkgkiln/123456/file")" = "being built" ]
    [ "$(cat "$HOME/.pkgkiln/14.2/system/old/README")" = "other branch" ]
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' 123456 14.2 15.0 15.0.md5cache 15.0.signed run.lock trustedkeys.gpg)" ]
    [ "$(keyring_fingerprints "$HOME/.pkgkiln/trustedkeys.gpg")" = "$(cat "$PKGKILN_TEST_KEY/fingerprint")" ]
    # The keyring is there: no key is fetched.
    line=$(rsync_line 15.0 "'$HOME/.pkgkiln'")
    [ "$(commands)" = "$line"$'\n'"$(list_check)" ]
}

@test "a local file changed with its size and time kept is put back by a pass by checksum; other local changes by the quick check" {
    kiln sync
    [ "$status" -eq 0 ]
    # Once its files have settled, a sync remembers their MD5s.
    sleep 2.1
    kiln sync
    [ "$status" -eq 0 ]
    grep -q -a 'system/hello/README' "$HOME/.pkgkiln/15.0.md5cache"
    local_dir=$HOME/.pkgkiln/15.0/system/hello
    # How a file of the local copy is changed | which | rsync passes.
    rows=0
    while IFS='|' read -r change file passes; do
        echo "change: $change"
        rows=$((rows + 1))
        case $change in
        "same size and time") same_size_and_time "$local_dir/$file" ;;
        removed) rm "$local_dir/$file" ;;
        grown) echo "# grown here" >>"$local_dir/$file" ;;
        esac
        forget_commands
        kiln sync
        [ "$status" -eq 0 ]
        verified
        [[ $out != *" since signing: "* ]]
        [ "$(grep -c '^Number of files: ' <<<"$out")" -eq "$passes" ]
        cmp "$SANDBOX_MIRROR/15.0/system/hello/$file" "$local_dir/$file"
        sync_commands "$passes" | expect_commands
    done <<'EOF'
same size and time|README|2
removed|hello.info|1
grown|hello.SlackBuild|1
EOF
    [ "$rows" -eq 3 ]
    diff -r "$SANDBOX_MIRROR/15.0" "$HOME/.pkgkiln/15.0"
}

@test "a file changed on the mirror arrives; one changed there with its size and time kept arrives by the pass by checksum" {
    mirror_recipe 15.0 system/moving
    kiln sync
    [ "$status" -eq 0 ]
    mirror_dir=$SANDBOX_MIRROR/15.0/system/moving
    for change in grown "same size and time"; do
        echo "change: $change"
        # As in the test of a second sync, the list is signed anew in a
        # later second.
        sleep 1
        case $change in
        grown) echo "# grown there" >>"$mirror_dir/moving.SlackBuild" ; passes=1 ;;
        "same size and time") same_size_and_time "$mirror_dir/README" ; passes=2 ;;
        esac
        sign_mirror 15.0
        forget_commands
        kiln sync
        [ "$status" -eq 0 ]
        verified
        [ "$(grep -c '^Number of files: ' <<<"$out")" -eq "$passes" ]
        diff -r "$SANDBOX_MIRROR/15.0" "$HOME/.pkgkiln/15.0"
        sync_commands "$passes" | expect_commands
    done
}

@test "sync with the mirror down shows rsync's errors, and the branch it could not bring fails its check (status 1)" {
    mirror_down
    kiln sync
    [ "$status" -eq 1 ]
    [ "$out" = "$(sync_head 15.0)"$'\n'"Signature check of the 15.0 branch failed."$'\n' ]
    [[ $err == *"Connection refused"* ]]
    [[ $err == *"rsync error: "* ]]
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' run.lock trustedkeys.gpg)" ]
    # What did not verify is asked for once more, by checksum.
    {
        rsync_line 15.0 "'$HOME/.pkgkiln'"
        echo
        key_commands "$HOME/.pkgkiln" "$(gnupg_homes)"
        rsync_line 15.0 "'$HOME/.pkgkiln'" -c
        echo
    } | expect_commands
    [ "$(grep -c 'rsync error: ' <<<"$err")" -eq 2 ]

    # A verified copy stays verified when the next sync cannot reach the mirror.
    mirror_up
    kiln sync
    [ "$status" -eq 0 ]
    mirror_down
    kiln sync
    [ "$status" -eq 0 ]
    [[ $out == *$'\nVerified '*$' files of the 15.0 branch.\n' ]]
    [[ $err == *"rsync error: "* ]]
}

@test "through a pipe the sync line comes before rsync's output" {
    run bash -c 'set -o pipefail; env USER=root "$1" sync </dev/null | cat' pipe "$PKGKILN"
    [ "$status" -eq 0 ]
    [[ $output == "$(sync_head 15.0)"$'\n'*$'\nNumber of files: '* ]]
}

@test "an interrupt stops the running build, not pkgkiln" {
    # The build runs confined: its mark goes into its build area, TMP.
    marker_glob="$HOME/.pkgkiln/[0-9]*/build-started"
    www_file sleeper-1.0.tar.gz "sleeper source"
    mirror_recipe 15.0 system/sleeper DOWNLOAD=http://files.test/sleeper-1.0.tar.gz \
        MD5SUM="$(www_md5 sleeper-1.0.tar.gz)"
    cat >"$SANDBOX_MIRROR/15.0/system/sleeper/sleeper.SlackBuild" <<EOF
#!/bin/sh
touch "\$TMP/build-started"
sleep 60
EOF
    sign_mirror 15.0
    kiln sync
    [ "$status" -eq 0 ]
    forget_commands

    # Job control gives the run a process group of its own, with SIGINT at
    # its default disposition (a background job without it ignores SIGINT).
    set -m
    env USER=root "$PKGKILN" force-install sleeper </dev/null \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" 3>&- &
    group=$!
    set +m
    for _ in $(seq 100); do
        ! compgen -G "$marker_glob" >/dev/null || break
        sleep 0.1
    done
    compgen -G "$marker_glob" >/dev/null
    [ "$(ps -o pgid= -p "$group" | tr -d ' ')" = "$group" ]

    kill -INT -- "-$group"
    for _ in $(seq 100); do
        running "$group" || break
        sleep 0.1
    done
    if running "$group"; then
        echo "pkgkiln still runs 10 s after the interrupt"
        return 1
    fi
    status=0
    wait "$group" || status=$?
    group=
    cat "$BATS_TEST_TMPDIR/stdout" "$BATS_TEST_TMPDIR/stderr"
    [ "$status" -eq 1 ]

    # read -d '': the text exactly, up to its last line end.
    IFS= read -r -d '' expected <<'EOF' || true
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: sleeper
Found 1 matches.

# sleeper (system)
# sleeper (test recipe)
# 
# A recipe made by the end-to-end tests.
Build of sleeper failed.

EOF
    [ "$(cat "$BATS_TEST_TMPDIR/stdout" && echo .)" = "$expected." ]

    dir=$HOME/.pkgkiln/15.0/system/sleeper/
    [[ $(commands) =~ "TMP='$HOME/.pkgkiln/"([0-9]+)"'" ]]
    tempdir=$HOME/.pkgkiln/${BASH_REMATCH[1]}
    expected=$(cat <<EOF
$(list_check)
wget -nc 'http://files.test/sleeper-1.0.tar.gz' -O '${dir}sleeper-1.0.tar.gz'
chmod +x '${dir}sleeper.SlackBuild'
cd '$dir' && TAG=sb TMP='$tempdir' OUTPUT=~ '${dir}sleeper.SlackBuild'
rm -fr '$tempdir' > /dev/null 2>&1
rm -fr '${dir}sleeper-1.0.tar.gz' > /dev/null 2>&1
EOF
)
    [ "$(commands)" = "$expected" ]
    [ ! -e "${dir}sleeper-1.0.tar.gz" ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

@test "one run at a time: while another run holds the lock, sync, install and force-install refuse and run nothing" {
    local_recipe 15.0 system hello
    trust_local_copy 15.0
    exec {lock}>"$HOME/.pkgkiln/run.lock"
    flock -n "$lock"
    for command in sync "install hello" "force-install hello"; do
        # shellcheck disable=SC2086 # the command and its term are two words
        kiln $command
        [ "$status" -eq 1 ]
        [ "$out" = "PkgKiln 0.2.2 (Slackware Linux 15.0)"$'\n\n'"Another pkgkiln run is using $HOME/.pkgkiln."$'\n' ]
        [ "$err" = "" ]
        [ "$(commands)" = "" ]
    done
    # find changes nothing and takes no lock.
    kiln find hello
    [ "$status" -eq 0 ]
    [[ $out == *$'\n1: hello\nFound 1 matches.\n' ]]
    exec {lock}>&-
    kiln install hello
    [ "$status" -eq 0 ]
    [[ $out == *$'>\n' ]]
}

@test "a sync ended by a signal while gpg or gpgv runs leaves no GnuPG home behind" {
    # gpg and gpgv that, for the step named in SLOW_STEP (the program and a
    # word of its command line), say when they start and take their time.
    mkdir "$BATS_TEST_TMPDIR/bin"
    for program in gpg gpgv; do
        cat >"$BATS_TEST_TMPDIR/bin/$program" <<EOF
#!/bin/bash
if [[ "\${SLOW_STEP:-}" == "$program "* ]] && [[ " \$* " == *" \${SLOW_STEP#* } "* ]]; then
    touch '$BATS_TEST_TMPDIR/started'
    sleep 1
fi
exec $(command -v "$program") "\$@"
EOF
        chmod +x "$BATS_TEST_TMPDIR/bin/$program"
    done
    root=$HOME/.pkgkiln
    # The step | the signal | sent to pkgkiln alone or to its process group.
    rows=0
    while IFS='|' read -r step signal whom; do
        echo "step: $step, signal: $signal to $whom"
        rows=$((rows + 1))
        rm -rf "$root" "$BATS_TEST_TMPDIR/started"
        mkdir "$root"
        # The keyring is there for every step but the import of the key.
        [ "$step" = "gpg --import" ] || cp "$SANDBOX/trustedkeys.gpg" "$root/"
        set -m
        env PATH="$BATS_TEST_TMPDIR/bin:$PATH" SLOW_STEP="$step" USER=root "$PKGKILN" sync \
            </dev/null >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" 3>&- &
        group=$!
        set +m
        for _ in $(seq 100); do
            [ ! -e "$BATS_TEST_TMPDIR/started" ] || break
            sleep 0.1
        done
        [ -e "$BATS_TEST_TMPDIR/started" ]
        if [ "$whom" = group ]; then
            kill "-$signal" -- "-$group"
        else
            kill "-$signal" "$group"
        fi
        status=0
        wait "$group" || status=$?
        group=
        cat "$BATS_TEST_TMPDIR/stdout" "$BATS_TEST_TMPDIR/stderr"
        [ "$status" -eq $((128 + $(kill -l "$signal"))) ]
        # Nothing was said after rsync, and no GnuPG home is left.
        [[ $(tail -n 1 "$BATS_TEST_TMPDIR/stdout") == "total size is "* ]]
        [ -z "$(compgen -G "$root/gnupg.*")" ]
        if [ "$step" = "gpg --import" ]; then
            [ ! -e "$root/trustedkeys.gpg" ]
        else
            cmp "$SANDBOX/trustedkeys.gpg" "$root/trustedkeys.gpg"
        fi
    done <<'EOF'
gpg --import|TERM|pkgkiln
gpg --import|INT|group
gpg --list-keys|HUP|pkgkiln
gpgv --status-fd|TERM|group
gpgv --status-fd|INT|group
EOF
    [ "$rows" -eq 5 ]
}
