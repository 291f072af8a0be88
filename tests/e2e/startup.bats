#!/usr/bin/env bats
# Start-up: the release file, the root check, the command word, the banner
# and the work directory.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/startup.bats

load helpers

banner=$'PkgKiln 0.2.2 (Slackware Linux 15.0)\n\n'

setup() {
    release "Slackware 15.0"
    fresh_home
}

teardown() {
    mirror_up
    if [ -d /etc/slackware-version ]; then
        rmdir /etc/slackware-version
    fi
    if [ "${made_root_workdir:-}" = yes ]; then
        rm -f /.pkgkiln/run.lock /.pkgkiln/trustedkeys.gpg
        rmdir /.pkgkiln
    fi
    if [ -n "${nobody_dir:-}" ]; then
        rm -r "$nobody_dir"
    fi
}

# is_report TEXT MESSAGE: TEXT is exactly the I/O failure report for MESSAGE.
is_report() {
    local pattern="^An unhandled exception occurred at \\\$[0-9A-Fa-f]{16}:"$'\n'
    pattern+="EInOutError: $2"$'\n'"  \\\$[0-9A-Fa-f]+"$'\n\n''$'
    [[ $1 =~ $pattern ]]
}

# --- the release file ---------------------------------------------------

@test "without a release file every command ends with the File not found report" {
    no_release
    # shellcheck disable=SC2086 # each entry is a command line
    for args in "" help version find "find hello" sync "install hello" "force-install hello" bogus; do
        kiln $args
        [ "$status" -eq 217 ]
        [ "$out" = "" ]
        is_report "$err" "File not found"
    done
    # The release file comes before the root check.
    streams env USER=alice "$PKGKILN" help
    [ "$status" -eq 217 ]
    [ "$out" = "" ]
    is_report "$err" "File not found"

    [ ! -e "$HOME/.pkgkiln" ]
    [ "$(commands)" = "" ]
}

@test "a release file that is a directory gives the Access denied report" {
    no_release
    mkdir /etc/slackware-version
    for args in help version; do
        kiln "$args"
        [ "$status" -eq 217 ]
        [ "$out" = "" ]
        is_report "$err" "Access denied"
    done
}

@test "the release is the first supported one named in the last line of the release file" {
    # release file content (printf %b) | the release chosen, or "none"
    while IFS='|' read -r content chosen; do
        echo "release file: $content"
        printf '%b' "$content" >/etc/slackware-version
        kiln find
        if [ "$chosen" = none ]; then
            expected=$'Unknown Slackware version. Bye!\n'
        else
            expected="PkgKiln 0.2.2 (Slackware Linux $chosen)"$'\n\n'
        fi
        [ "$status" -eq 0 ]
        [ "$out" = "$expected" ]
        [ "$err" = "" ]
    done <<'EOF'
Slackware 15.0\n|15.0
Slackware 14.2+\n|14.2
Slackware 14.1\nSlackware 15.0\n|15.0
Slackware 15.0 and 14.2\n|14.2
Slackware 15.0|15.0
|none
Slackware 15.0\n\n|none
Slackware 13.37\n|13.37
Slackware 15.1\n|none
EOF
}

@test "an unsupported release says goodbye to every command, before the root check" {
    release "Slackware 15.1"
    # shellcheck disable=SC2086 # each entry is a command line
    for args in "" help version find "find hello" sync "install hello" "force-install hello" bogus; do
        kiln $args
        [ "$status" -eq 0 ]
        [ "$out" = $'Unknown Slackware version. Bye!\n' ]
        [ "$err" = "" ]
    done
    streams env -u USER "$PKGKILN" help
    [ "$status" -eq 0 ]
    [ "$out" = $'Unknown Slackware version. Bye!\n' ]

    [ ! -e "$HOME/.pkgkiln" ]
    [ "$(commands)" = "" ]
}

# --- the root check -----------------------------------------------------

# is_not_root: the last run was turned away by the root check.
is_not_root() {
    [ "$status" -eq 0 ]
    [ "$out" = $'Try as root!\n' ]
    [ "$err" = "" ]
}

@test "only USER=root with user id 0 gets past the root check" {
    # A copy that the unprivileged user can reach and run.
    nobody_dir=$(mktemp -d /tmp/pkgkiln-nobody.XXXXXX)
    chmod 755 "$nobody_dir"
    cp "$PKGKILN" "$nobody_dir/pkgkiln"

    # shellcheck disable=SC2086 # each entry is a command line
    for args in "" help version find "find hello" sync "force-install hello"; do
        streams env USER=alice "$PKGKILN" $args
        is_not_root
        streams env -u USER "$PKGKILN" $args
        is_not_root
        streams env USER=Root "$PKGKILN" $args
        is_not_root
        streams env "USER=root " "$PKGKILN" $args
        is_not_root
        streams setpriv --reuid=65534 --regid=65534 --clear-groups \
            env USER=root "$nobody_dir/pkgkiln" $args
        is_not_root
    done

    [ ! -e "$HOME/.pkgkiln" ]
    [ "$(commands)" = "" ]
}

# --- the command word ---------------------------------------------------

@test "no command, help, and an unknown or miscased command word show the usage" {
    usage=$(cat <<'EOF'
Usage:
     pkgkiln sync
     pkgkiln {find|install|force-install} PACKAGE
     pkgkiln help
     pkgkiln version
EOF
)$'\n'
    # shellcheck disable=SC2086 # each entry is a command line
    for args in "" help "help x y" bogus FIND Find SYNC Version; do
        kiln $args
        [ "$status" -eq 0 ]
        [ "$out" = "$usage" ]
        [ "$err" = "" ]
    done
    [ ! -e "$HOME/.pkgkiln" ]
}

@test "version prints only the version number and makes no work directory" {
    # shellcheck disable=SC2086 # each entry is a command line
    for args in version "version x"; do
        kiln $args
        [ "$status" -eq 0 ]
        [ "$out" = $'0.2.2\n' ]
        [ "$err" = "" ]
    done
    [ ! -e "$HOME/.pkgkiln" ]
}

# --- banner and work directory ------------------------------------------

@test "find without a term prints only the banner and makes the work directory by the umask" {
    for masks in "022 755" "000 777"; do
        read -r mask mode <<<"$masks"
        for term in none empty; do
            rm -rf "$HOME/.pkgkiln"
            umask "$mask"
            if [ "$term" = none ]; then
                kiln find
            else
                kiln find ""
            fi
            umask 022
            [ "$status" -eq 0 ]
            [ "$out" = "$banner" ]
            [ "$err" = "" ]
            [ -d "$HOME/.pkgkiln" ] && [ ! -L "$HOME/.pkgkiln" ]
            [ "$(stat -c %a "$HOME/.pkgkiln")" = "$mode" ]
            [ "$(ls -A "$HOME/.pkgkiln")" = "" ]
        done
    done
}

@test "an existing work directory, or a link to one, is used as it is" {
    mkdir -m 700 "$HOME/.pkgkiln"
    echo kept >"$HOME/.pkgkiln/file"
    kiln find
    [ "$status" -eq 0 ]
    [ "$out" = "$banner" ]
    [ "$err" = "" ]
    [ "$(stat -c %a "$HOME/.pkgkiln")" = 700 ]
    [ "$(cat "$HOME/.pkgkiln/file")" = kept ]

    rm -r "$HOME/.pkgkiln"
    mkdir "$BATS_TEST_TMPDIR/elsewhere"
    ln -s "$BATS_TEST_TMPDIR/elsewhere" "$HOME/.pkgkiln"
    kiln find
    [ "$status" -eq 0 ]
    [ "$out" = "$banner" ]
    [ "$err" = "" ]
    [ "$(readlink "$HOME/.pkgkiln")" = "$BATS_TEST_TMPDIR/elsewhere" ]
}

@test "a work directory that cannot be made ends the run after the banner, before any command" {
    echo "in the way" >"$HOME/.pkgkiln"
    kiln sync
    [ "$status" -eq 217 ]
    [ "$out" = "$banner" ]
    is_report "$err" "Access denied"
    [ "$(cat "$HOME/.pkgkiln")" = "in the way" ]

    rm "$HOME/.pkgkiln"
    ln -s "$BATS_TEST_TMPDIR/nowhere" "$HOME/.pkgkiln"
    kiln sync
    [ "$status" -eq 217 ]
    [ "$out" = "$banner" ]
    is_report "$err" "Access denied"
    [ ! -e "$BATS_TEST_TMPDIR/nowhere" ]

    export HOME="$BATS_TEST_TMPDIR/missing"
    kiln sync
    [ "$status" -eq 217 ]
    [ "$out" = "$banner" ]
    is_report "$err" "File not found"
    [ ! -e "$HOME" ]

    [ "$(commands)" = "" ]
}

@test "without HOME the work directory is /.pkgkiln" {
    if [ -e /.pkgkiln ] || [ -L /.pkgkiln ]; then
        skip "/.pkgkiln exists already"
    fi
    mirror_down
    streams env -u HOME USER=root "$PKGKILN" sync
    if [ -d /.pkgkiln ]; then
        made_root_workdir=yes
    fi
    # The mirror is down: the branch it could not bring fails its check.
    [ "$status" -eq 1 ]
    [ "$out" = "${banner}Syncing 15.0 branch from ${PKGKILN_SITE_NAME:-slackbuilds.org}..."$'\n'"Signature check of the 15.0 branch failed."$'\n' ]
    [ -d /.pkgkiln ]
    rsync="rsync -r -t --stats -h --delete -z"
    [ "$(commands)" = "$rsync rsync://$SANDBOX_MIRROR_HOST/slackbuilds/15.0 '/.pkgkiln'"$'\n'"$(key_commands /.pkgkiln "$(gnupg_homes)")"$'\n'"$rsync -c rsync://$SANDBOX_MIRROR_HOST/slackbuilds/15.0 '/.pkgkiln'" ]
    [ "$(ls -A /.pkgkiln)" = "$(printf '%s\n' run.lock trustedkeys.gpg)" ]
}

@test "each run has a build area of its own" {
    # A recipe whose source is missing: the build area is still cleared.
    mirror_recipe 15.0 system/nosource DOWNLOAD=http://files.test/nosource-1.0.tar.gz \
        MD5SUM=0123456789abcdef0123456789abcdef
    mkdir -p "$HOME/.pkgkiln/15.0/system"
    cp -R "$SANDBOX_MIRROR/15.0/system/nosource" "$HOME/.pkgkiln/15.0/system/"
    trust_local_copy 15.0

    kiln force-install nosource
    [ "$status" -eq 1 ]
    kiln force-install nosource
    [ "$status" -eq 1 ]

    areas=()
    while IFS= read -r line; do
        rest=${line#"rm -fr '$HOME/.pkgkiln/"}
        if [[ $rest =~ ^(0|[1-9][0-9]{0,5})"' > /dev/null 2>&1"$ ]]; then
            areas+=("${BASH_REMATCH[1]}")
        fi
    done < <(commands)
    [ "${#areas[@]}" -eq 2 ]
    [ "${areas[0]}" != "${areas[1]}" ]
}

# --- standard output ----------------------------------------------------

@test "a failed write to standard output gives the Disk Full report" {
    for args in help find; do
        status=0
        env USER=root "$PKGKILN" "$args" </dev/null >/dev/full 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
        err=$(cat "$BATS_TEST_TMPDIR/stderr" && echo .)
        err=${err%.}
        printf '%s: status %s\n%s\n' "$args" "$status" "$err"
        [ "$status" -eq 217 ]
        is_report "$err" "Disk Full"
    done
}
