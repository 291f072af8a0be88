#!/usr/bin/env bats
# outdated and upgrade: the installed packages built from the repository
# (tags "sb" and "_SBo") against the local copy's branch, and their rebuild
# in the order of their requirements. Run with:
#   PKGKILN=$PWD/build/pkgkiln tests/e2e/sandbox bats tests/e2e/upgrade.bats

load helpers

setup() {
    release "Slackware 15.0"
    fresh_home
    lc=$HOME/.pkgkiln/15.0
    package_db
}

teardown() {
    no_settings
}

# recipe CATEGORY NAME VERSION [BUILD_NUMBER [KEY=VALUE...]]: a served
# recipe whose SlackBuild says BUILD=${BUILD:-BUILD_NUMBER} ("-": no such line).
recipe() {
    served_recipe 15.0 "$1" "$2" VERSION="$3" "${@:5}"
    if [ "${4:--}" != - ]; then
        sed -i "2a BUILD=\${BUILD:-$4}" "$lc/$1/$2/$2.SlackBuild"
    fi
}

@test "outdated: a newer version, a newer build, one gone from the branch, in name order; the rest says nothing" {
    recipe libraries newver 2.0 2
    recipe libraries newbuild 1.0 3
    recipe system same 1.0 1
    recipe system older 2.0 -
    recipe system nobuildline 1.0 -
    recipe system py-multi-2 1.1 1
    recipe system other 9.0 1
    recipe system alien 9.0 1
    # shellcheck disable=SC2016 # the SlackBuild's own line, unexpanded
    grep -qxF 'BUILD=${BUILD:-3}' "$lc/libraries/newbuild/newbuild.SlackBuild"
    package_db newver-1.0-x86_64-2_SBo newbuild-1.0-x86_64-2sb same-1.0-x86_64-1sb \
        gone-0.5-noarch-1_SBo older-3.0-x86_64-1_SBo nobuildline-1.0-noarch-5sb \
        py-multi-2-1.0-x86_64-1_SBo other-1.0-x86_64-1 alien-1.0-x86_64-1alien

    run_pkgkiln_split '' outdated
    [ "$status" -eq 0 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

gone: installed 0.5-1_SBo, not in the 15.0 branch
newbuild: installed 1.0-2sb, branch 1.0-3
newver: installed 1.0-2_SBo, branch 2.0-2
older: installed 3.0-1_SBo, branch 2.0
py-multi-2: installed 1.0-1_SBo, branch 1.1-1
4 outdated.
OUT
    [ -z "$(commands)" ]

    # An empty package database, or none at all.
    package_db
    run_pkgkiln_split '' outdated
    [ "$status" -eq 0 ]
    [ "$output" = "$(printf '%s\n' "PkgKiln 0.2.2 (Slackware Linux 15.0)" "" "0 outdated.")" ]
    rmdir /var/log/packages
    run_pkgkiln_split '' outdated
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "0 outdated." ]
}

# The branch and database of the upgrade cases: app 1.0 is installed and
# the branch has 2.0, which requires base (installed, up to date), zlib
# (installed, outdated; after app by name) and newdep (new, not installed).
upgrade_case() {
    recipe libraries zlib 1.1 1
    recipe libraries base 1.0 1
    recipe libraries newdep 1.0 -
    recipe system app 2.0 1 REQUIRES="base zlib newdep"
    package_db app-1.0-x86_64-1_SBo zlib-1.0-x86_64-1sb base-1.0-x86_64-1sb \
        gone-0.5-noarch-1_SBo
    trust_local_copy 15.0
}

# What upgrade_case's upgrade prints after its question, when it built all.
upgrade_builds() {
    cat <<'BUILDS'
># zlib (libraries)
# zlib (test recipe)
Using zlib-1.1.tar.gz from the source cache.
building zlib 1.1
# newdep (libraries)
# newdep (test recipe)
Using newdep-1.0.tar.gz from the source cache.
building newdep 1.0
# app (system)
# app (test recipe)
Using app-2.0.tar.gz from the source cache.
building app 2.0

Summary:
zlib 1.1: installed (TIME)
newdep 1.0: installed (TIME)
app 2.0: installed (TIME)
3 installed, 0 failed, 0 not built in TIME.
BUILDS
}

queue_lines() {
    cat <<'QUEUE'
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: zlib (libraries) installed 1.0-1sb
2: newdep (libraries)
3: app (system) installed 1.0-1_SBo
3 packages, 3 to build.
Build and install 3 packages? (y|n)
QUEUE
}

@test "upgrade builds the outdated packages, what they require first, and new requirements not installed" {
    upgrade_case

    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<OUT
$(queue_lines)
$(upgrade_builds)
OUT
    tmp=$(build_area)
    { list_check
      cached_steps 15.0 libraries zlib 1.1
      cached_steps 15.0 libraries newdep
      cached_steps 15.0 system app 2.0; } | expect_build_commands
    [ "$(ahead_commands | sed -E "s/ -O '.*'$//" | sort)" = \
      "$(printf "wget -nc 'http://files.test/%s.tar.gz'\n" app-2.0 newdep-1.0 zlib-1.1)" ]
    for file in zlib-1.1 newdep-1.0 app-2.0; do
        printf '%s\n' --install-new --reinstall "$HOME/$file-noarch-1sb.tgz" --
    done | diff -u - "$SANDBOX/upgradepkg.log"
}

@test "upgrade answered n or at the end of input builds nothing" {
    upgrade_case
    for answer in 'n\n' ''; do
        run_pkgkiln_split "$answer" upgrade
        [ "$status" -eq 0 ]
        printf '%s\n>\n' "$(queue_lines)" | expect_stdout
        [ -z "$(commands)" ]
    done
}

@test "upgrade stops at the first package that fails; what needs it is not built" {
    # The source archive is not tried (tests/e2e/sources.bats).
    settings_file "SOURCE_ARCHIVE="
    upgrade_case
    sed -i 's/^MD5SUM=.*/MD5SUM="00000000000000000000000000000000"/' "$lc/libraries/zlib/zlib.info"
    trust_local_copy 15.0

    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 1 ]
    untimed
    expect_stdout <<OUT
$(queue_lines)
># zlib (libraries)
# zlib (test recipe)
Checksum mismatch for zlib-1.1.tar.gz.
Stopped at zlib; not built: newdep app.

Summary:
zlib 1.1: failed at checksum (TIME)
newdep 1.0: not built
app 2.0: not built
0 installed, 1 failed, 2 not built in TIME.
OUT
    tmp=$(build_area)
    expect_build_commands <<OUT
$(list_check)
wget -nc 'http://files.test/zlib-1.1.tar.gz' -O '$lc/libraries/zlib/zlib-1.1.tar.gz'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$lc/libraries/zlib/zlib-1.1.tar.gz' > /dev/null 2>&1
OUT
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

@test "Nothing to upgrade: up to date, gone from the branch, or of another tag" {
    recipe libraries base 1.0 1
    recipe system other 2.0 1
    for db in "" "base-1.0-x86_64-1sb gone-0.5-noarch-1_SBo other-1.0-x86_64-1"; do
        # shellcheck disable=SC2086 # the entries are words
        package_db $db
        run_pkgkiln_split 'y\n' upgrade
        [ "$status" -eq 0 ]
        expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Nothing to upgrade.
OUT
        [ -z "$(commands)" ]
    done
}

@test "upgrade takes the run lock; outdated does not" {
    upgrade_case
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9

    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 1 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

Another pkgkiln run is using $HOME/.pkgkiln.
OUT
    [ -z "$(commands)" ]

    run_pkgkiln_split '' outdated
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "2 outdated." ]
    exec 9>&-
}

@test "upgrade leaves out a package whose new recipe requires what the branch lacks, says so, and upgrades the rest; status 1" {
    upgrade_case
    recipe system tool 2.0 1 REQUIRES="zlib gone"
    package_db app-1.0-x86_64-1_SBo zlib-1.0-x86_64-1sb base-1.0-x86_64-1sb tool-1.0-x86_64-1sb
    trust_local_copy 15.0

    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 1 ]
    untimed
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

Leaving out tool: tool requires gone, which the 15.0 branch does not have.
$(queue_lines | tail -n +3)
$(upgrade_builds)
OUT
    [ "$(grep -c -- '--install-new' "$SANDBOX/upgradepkg.log")" -eq 3 ]

    # Nothing else outdated: only the line, and status 1.
    package_db app-2.0-x86_64-1sb zlib-1.1-x86_64-1sb base-1.0-x86_64-1sb tool-1.0-x86_64-1sb \
        newdep-1.0-noarch-1sb
    forget_commands
    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 1 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Leaving out tool: tool requires gone, which the 15.0 branch does not have.
OUT
    [ -z "$(commands)" ]
}

@test "outdated and upgrade on a machine never synced say so, instead of taking every package for gone" {
    package_db app-1.0-x86_64-1_SBo zlib-1.0-x86_64-1sb
    for command in outdated upgrade; do
        run_pkgkiln_split 'y\n' "$command"
        [ "$status" -eq 1 ]
        expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

The 15.0 branch has no local copy yet; run pkgkiln sync first.
OUT
        [ -z "$(commands)" ]
    done
}
