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
