#!/usr/bin/env bats
# The settings file /etc/pkgkiln.conf: each key, the lines that are no
# setting, a file others may change; holds in outdated and upgrade. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/settings.bats

load helpers

banner="PkgKiln 0.2.2 (Slackware Linux 15.0)"

setup() {
    fresh_machine
    lc=$HOME/.pkgkiln/15.0
}

teardown() {
    no_settings
}

@test "a mirror set in the settings file is the one rsync is given, one shell word, and the sync line names its host" {
    settings_file "# another mirror of the same repository" "" \
        'MIRROR="rsync://localhost/slackbuilds/"'

    kiln sync
    [ "$status" -eq 0 ]
    [[ $out == "$banner"$'\n\nSyncing 15.0 branch from localhost...\n'* ]]
    [[ $out == *$'\nVerified '*$' files of the 15.0 branch.\n' ]]
    diff -r "$SANDBOX_MIRROR/15.0" "$HOME/.pkgkiln/15.0"
    [ "$(commands | head -n 1)" = \
        "rsync -r -t --stats -h --delete -z 'rsync://localhost/slackbuilds/15.0' '$HOME/.pkgkiln'" ]

    # A mirror without a user or the path of the default, through the same
    # pinned key: what the signed list proves is what counts.
    rm -rf "${HOME:?}/.pkgkiln"
    forget_commands
    settings_file 'MIRROR=rsync://root@127.0.0.1/slackbuilds/'
    kiln sync
    [ "$status" -eq 0 ]
    [[ $out == "$banner"$'\n\nSyncing 15.0 branch from 127.0.0.1...\n'* ]]
    [ "$(commands | head -n 1)" = \
        "rsync -r -t --stats -h --delete -z 'rsync://root@127.0.0.1/slackbuilds/15.0' '$HOME/.pkgkiln'" ]
}

@test "LOG_DIR, LOCAL_DIR and JOBS: where the logs go, where the own recipes are, MAKEFLAGS for the builds" {
    served_recipe 15.0 system hello
    build_shows "$lc/system/hello/hello.SlackBuild" MAKEFLAGS
    trust_local_copy 15.0
    mkdir -p /etc/my-recipes
    served_recipe 15.0 .own mine
    mv "$lc/.own/mine" /etc/my-recipes/
    rmdir "$lc/.own"
    settings_file "LOG_DIR=/var/log/kiln" 'LOCAL_DIR="/etc/my-recipes"' "JOBS=3"

    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    [[ $output == *$'\n# hello (test recipe)\nMAKEFLAGS=[-j3]\nbuilding hello 1.0' ]]
    [ "$(find /var/log/kiln -name 'hello-1.0-*.log' | wc -l)" -eq 1 ]
    [ ! -e /var/log/pkgkiln ]
    grep -qx 'Environment set by pkgkiln: TAG=sb TMP=.* OUTPUT=.* MAKEFLAGS=-j3' /var/log/kiln/hello-1.0-*.log

    # MAKEFLAGS in pkgkiln's own environment is the administrator's: it stays;
    # so does MAKEFLAGS among the package's options.
    MAKEFLAGS=-j1 run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    [[ $output == *$'\nMAKEFLAGS=[-j1]\nbuilding hello 1.0' ]]
    run_pkgkiln_split '' options hello MAKEFLAGS=-j7
    rm -r /var/log/kiln
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    [[ $output == *$'\nOptions: MAKEFLAGS=-j7\n# hello (test recipe)\nUsing hello-1.0.tar.gz from the source cache.\nMAKEFLAGS=[-j7]\nbuilding hello 1.0' ]]
    grep -qx 'Environment set by pkgkiln: TAG=sb TMP=[^ ]* OUTPUT=[^ ]*' /var/log/kiln/hello-1.0-*.log

    run_pkgkiln_split '' find mine
    [ "$status" -eq 0 ]
    [ "$(tail -n 2 "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' "1: mine" "Found 1 matches.")" ]
    run_pkgkiln_split '' deps mine
    [ "$(sed -n 3p "$BATS_TEST_TMPDIR/stdout")" = "1: mine (local)" ]
}

@test "a line that is not a setting: its number and the whole line, status 1, and nothing else is done" {
    long=$(printf 'JOBS=%0300d' 1)
    # line | what is said of it
    while IFS='|' read -r line said; do
        echo "line: $line"
        settings_file "# settings" "JOBS=2" "$line" "HOLD=x"
        for command in sync "find hello" "install hello" "force-install hello" "deps hello" \
            "deps-install hello" outdated upgrade "options hello" "options hello A=1"; do
            rm -rf "${HOME:?}/.pkgkiln"
            # shellcheck disable=SC2086 # the command and its words
            run_pkgkiln_split 'y\n' $command
            [ "$status" -eq 1 ]
            printf '%s\n\n/etc/pkgkiln.conf:3: not a setting: %s\n' "$banner" "$said" | expect_stdout
            [ ! -s "$BATS_TEST_TMPDIR/stderr" ]
            [ ! -e "$HOME/.pkgkiln" ]
            [ -z "$(commands)" ]
        done
    done <<EOF
NOSUCH=1|NOSUCH=1
JOBS=many|JOBS=many
JOBS=0|JOBS=0
MIRROR=http://slackbuilds.org/slackbuilds/|MIRROR=http://slackbuilds.org/slackbuilds/
MIRROR="rsync://slackbuilds.org/slackbuilds|MIRROR="rsync://slackbuilds.org/slackbuilds
LOG_DIR=relative/logs|LOG_DIR=relative/logs
 JOBS=2| JOBS=2
export JOBS=2|export JOBS=2
MIRROR=\$(touch /tmp/pkgkiln-canary)|MIRROR=\$(touch /tmp/pkgkiln-canary)
$long|$long
HOLD=base,app|HOLD=base,app
HOLD="base;app"|HOLD="base;app"
HOLD='base'app|HOLD='base'app
HOLD="base"#app|HOLD="base"#app
EOF
    [ ! -e /tmp/pkgkiln-canary ]
    [ ! -e /etc/pkgkiln ]

    # help and version read no settings.
    run_pkgkiln version
    [ "$status" -eq 0 ]
    [ "$output" = 0.2.2 ]
    run_pkgkiln help
    [ "$status" -eq 0 ]
    [ "${lines[0]}" = "Usage:" ]
}

@test "a settings file others than root may change is refused, status 1, before anything is done" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    refusal="Refusing /etc/pkgkiln.conf: it may be changed by others than root."
    for change in "chmod 0664" "chmod 0646" "chown 65534"; do
        echo "change: $change"
        settings_file "JOBS=2"
        $change /etc/pkgkiln.conf
        for command in sync "find hello" "force-install hello" outdated; do
            # shellcheck disable=SC2086 # the command and its words
            run_pkgkiln_split '' $command
            [ "$status" -eq 1 ]
            printf '%s\n\n%s\n' "$banner" "$refusal" | expect_stdout
            [ -z "$(commands)" ]
        done
    done
    # Root's own file, readable by all, is a settings file.
    settings_file "JOBS=2"
    chown 0:0 /etc/pkgkiln.conf
    run_pkgkiln_split '' find hello
    [ "$status" -eq 0 ]
}

# The branch and database of the hold cases: every installed package is
# outdated; app requires base.
hold_case() {
    served_recipe 15.0 libraries base VERSION=1.1
    served_recipe 15.0 system app VERSION=2.0 REQUIRES=base
    served_recipe 15.0 system tool VERSION=3.0
    package_db app-1.0-x86_64-1_SBo base-1.0-x86_64-1sb tool-2.0-x86_64-1sb \
        gone-0.5-noarch-1_SBo
    trust_local_copy 15.0
}

@test "holds: outdated lists a held package with (held) and does not count it; upgrade leaves it out, saying so; install builds it" {
    hold_case
    settings_file 'HOLD="base  gone"'

    run_pkgkiln_split '' outdated
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

app: installed 1.0-1_SBo, branch 2.0
base: installed 1.0-1sb, branch 1.1 (held)
gone: installed 0.5-1_SBo, not in the 15.0 branch (held)
tool: installed 2.0-1sb, branch 3.0
2 outdated.
EOF

    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<EOF
$banner

Left out, held: base.
1: app (system) installed 1.0-1_SBo
2: tool (system) installed 2.0-1sb
2 packages, 2 to build.
Build and install 2 packages? (y|n)
># app (system)
# app (test recipe)
Using app-2.0.tar.gz from the source cache.
building app 2.0
# tool (system)
# tool (test recipe)
Using tool-3.0.tar.gz from the source cache.
building tool 3.0

Summary:
app 2.0: installed (TIME)
tool 3.0: installed (TIME)
2 installed, 0 failed, 0 not built in TIME.
EOF
    [ "$(grep -c base "$SANDBOX/upgradepkg.log")" -eq 0 ]

    # Everything outdated held: nothing to upgrade.
    settings_file "HOLD=app base tool"
    forget_commands
    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 0 ]
    banner_then "Left out, held: app base tool." "Nothing to upgrade." | expect_stdout
    [ -z "$(commands)" ]

    # Named on the command line, a held package is built: the administrator asked.
    run_pkgkiln_split '' force-install base
    [ "$status" -eq 0 ]
    [ "$(tail -n 2 "$BATS_TEST_TMPDIR/stdout")" = "building base 1.1" ]
    run_pkgkiln_split 'y\n' deps-install base
    [ "$status" -eq 0 ]
    [[ $output == *$'\nbase 1.1: installed ('* ]]
}

@test "values as a shell reads them: quotes of either kind, a comment after a blank, trailing blanks, lines of any length" {
    hold_case
    names=$(printf 'held-%02d ' $(seq 60))
    for line in "HOLD='base'" "HOLD='base gone'" "HOLD=base # the library stays" \
        'HOLD="base"  # quoted, then a comment' $'HOLD=base \t ' "HOLD=${names}base"; do
        echo "line: $line"
        settings_file "$line"
        run_pkgkiln_split '' outdated
        [ "$status" -eq 0 ]
        grep -qxF "base: installed 1.0-1sb, branch 1.1 (held)" "$BATS_TEST_TMPDIR/stdout"
        [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "2 outdated." ]
    done

    for line in "LOG_DIR=/var/log/kiln # build logs" "LOG_DIR=/var/log/kiln  " \
        "LOG_DIR='/var/log/kiln'	# tab, then a comment"; do
        echo "line: $line"
        rm -rf /var/log/kiln
        settings_file "$line"
        run_pkgkiln_split '' force-install tool
        [ "$status" -eq 0 ]
        [ "$(find /var/log/kiln -maxdepth 1 -name 'tool-3.0-*.log' | wc -l)" -eq 1 ]
        [ "$(ls /var/log)" = "$(printf '%s\n' kiln packages)" ]
    done
}

@test "a line that is not a setting shows its bytes: a byte-order mark, a control byte; a settings file that is no file is named" {
    printf '\xEF\xBB\xBFJOBS=2\n' >/etc/pkgkiln.conf
    run_pkgkiln_split '' find hello
    [ "$status" -eq 1 ]
    # shellcheck disable=SC2028 # the backslashes are the line's own
    printf '%s\n\n%s\n' "$banner" '/etc/pkgkiln.conf:1: not a setting: \xEF\xBB\xBFJOBS=2' |
        expect_stdout
    printf 'JOBS=2\nJOBS=3\x1b[2J\tx\n' >/etc/pkgkiln.conf
    run_pkgkiln_split '' find hello
    [ "$status" -eq 1 ]
    # shellcheck disable=SC2028 # the backslashes are the line's own
    printf '%s\n\n%s\n' "$banner" '/etc/pkgkiln.conf:2: not a setting: JOBS=3\x1B[2J\x09x' |
        expect_stdout

    rm /etc/pkgkiln.conf
    mkdir /etc/pkgkiln.conf
    run_pkgkiln_split '' find hello
    [ "$status" -eq 1 ]
    printf '%s\n\n%s\n' "$banner" "Cannot read /etc/pkgkiln.conf: Is a directory." | expect_stdout
    [ ! -s "$BATS_TEST_TMPDIR/stderr" ]
    rmdir /etc/pkgkiln.conf
    mkfifo -m 0644 /etc/pkgkiln.conf
    status=0
    timeout 20 env USER=root "$PKGKILN" find hello </dev/null >"$BATS_TEST_TMPDIR/stdout" || status=$?
    [ "$status" -eq 1 ]
    printf '%s\n\n%s\n' "$banner" "Cannot read /etc/pkgkiln.conf: not a regular file." | expect_stdout
    [ -z "$(commands)" ]
}
