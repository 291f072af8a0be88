#!/usr/bin/env bats
# Local recipes, /etc/pkgkiln/local/NAME/: one taking the place of a
# package of the branch, one adding a name, in find, install, deps,
# deps-install and outdated; refused when others than root may change
# them; never written into by a build. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/local.bats

load helpers

banner="PkgKiln 0.2.2 (Slackware Linux 15.0)"
own=/etc/pkgkiln/local

setup() {
    fresh_machine
    # The branch has hello and hello-extra; the administrator has a patched
    # hello 1.1 and a hello-mine of their own.
    served_recipe 15.0 system hello
    served_recipe 15.0 system hello-extra
    trust_local_copy 15.0
    own_recipe hello VERSION=1.1
    own_recipe hello-mine REQUIRES=hello-extra
    mkdir "$own/hello/patches"
    echo "a patch" >"$own/hello/patches/fix.diff"
}

teardown() {
    [ -z "${helper:-}" ] || kill "$helper" 2>/dev/null || true
    rm -rf /srv/team /srv/kiln
    no_settings
}

# The matches of "hello": the branch's, then the local recipes.
matches() {
    printf '%s\n' "1: hello-extra" "2: hello" "3: hello-mine" "Found 3 matches."
}

# team_recipe DIR: the served recipe teamed as a local recipe DIR/teamed/,
# root's, with a 64 MiB file made last, so that it is the first one listed
# and read, and its copy takes a while.
team_recipe() {
    local made="$HOME/.pkgkiln/15.0/.own"
    served_recipe 15.0 .own teamed || return
    mkdir -p "$1"
    mv "$made/teamed" "$1/"
    rmdir "$made"
    head -c 64M /dev/zero >"$1/teamed/big-source.tar"
    [ "$(ls -U "$1/teamed" | head -n 1)" = big-source.tar ] ||
        { echo "team_recipe: big-source.tar is not listed first"; return 1; }
}

# swapped_in DIR: makes the recipe DIR/teamed/ one whose README and build
# say "swapped".
swapped_in() {
    sed -i 's/test recipe/swapped recipe/' "$1/teamed/README"
    sed -i '2a echo "swapped build"' "$1/teamed/teamed.SlackBuild"
}

# swap_on_open [as] FILE FROM TO...: starts swap-on-open (as user 65534
# with "as"), which renames each FROM to its TO as soon as FILE is opened,
# and waits until it watches; its process id in helper.
swap_on_open() {
    local as=()
    if [ "$1" = as ]; then
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        shift
    fi
    "${as[@]}" "$BATS_TEST_DIRNAME/swap-on-open" 60 "$@" >"$BATS_TEST_TMPDIR/helper" &
    helper=$!
    for _ in $(seq 200); do
        ! grep -qx armed "$BATS_TEST_TMPDIR/helper" || return 0
        sleep 0.05
    done
    echo "swap-on-open did not start"
    return 1
}

# Every file of the local recipes with its type, mode, size and time.
own_state() {
    find "$own" -printf '%y %m %s %T@ %p\n' | sort
}

@test "find lists the local recipes after the branch's matches, in name order, in place of the branch's" {
    run_pkgkiln_split '' find hello
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

Search results for "hello":
$(matches)
EOF
    run_pkgkiln_split '' find mine
    [ "$(sed -n 4,5p "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' "1: hello-mine" "Found 1 matches.")" ]
    [ -z "$(commands)" ]
}

@test "install builds a local recipe from a copy in the work directory; the local recipe is never written into" {
    # The build reads the recipe's patch from its own directory: the copy.
    sed -i '2a cat patches/fix.diff' "$own/hello/hello.SlackBuild"
    before=$(own_state)
    run_pkgkiln_split 'y\ny\ny\n' install hello
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

$(matches)

# hello-extra (system)
# hello-extra (test recipe)
Install package "hello-extra"? (y|n)
>building hello-extra 1.0
# hello (local)
# hello (test recipe)
Install package "hello"? (y|n)
>a patch
building hello 1.1
# hello-mine (local)
# hello-mine (test recipe)
Install package "hello-mine"? (y|n)
>building hello-mine 1.0

EOF
    tmp=$(build_area)
    copy=$(local_copy_dir hello)
    [ -n "$copy" ] && [ "$copy" != "$(local_copy_dir hello-mine)" ]
    { list_check
      served_steps 15.0 system hello-extra
      own_steps hello 1.1
      own_steps hello-mine; } | expect_commands
    # Each copy is gone with its build, and so is the build area.
    [ ! -e "$copy" ]
    [ ! -e "$tmp" ]
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' 15.0 run.lock trustedkeys.gpg)" ]
    diff -u <(printf '%s\n' "$before") <(own_state)
    [ "$(stat -c %a "$own/hello/hello.SlackBuild")" = 644 ]
}

@test "deps, deps-install and outdated take the local recipe for the name" {
    run_pkgkiln_split '' deps hello-mine
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

1: hello-extra (system)
2: hello-mine (local)
2 packages, 2 to build.
EOF

    run_pkgkiln_split 'y\n' deps-install hello-mine
    [ "$status" -eq 0 ]
    [[ $(before_summary) == *$'\n# hello-mine (local)\n# hello-mine (test recipe)\nUsing hello-mine-1.0.tar.gz from the source cache.\nbuilding hello-mine 1.0' ]]
    [[ $output == *$'\nhello-mine 1.0: installed ('* ]]

    # The installed hello 1.0 is outdated against the local 1.1.
    package_db hello-1.0-noarch-1sb hello-extra-1.0-noarch-1sb hello-mine-1.0-noarch-1sb
    run_pkgkiln_split '' outdated
    [ "$status" -eq 0 ]
    printf '%s\n\n%s\n%s\n' "$banner" "hello: installed 1.0-1sb, branch 1.1" "1 outdated." |
        expect_stdout
    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 0 ]
    [ "$(sed -n 3,4p "$BATS_TEST_TMPDIR/stdout")" = \
        "$(printf '%s\n' "1: hello (local) installed 1.0-1sb" "1 packages, 1 to build.")" ]
}

@test "a local recipe others than root may change is refused, and nothing of it is run" {
    refusal="Refusing hello: the local recipe $own/hello may be changed by others than root."
    # How the recipe is made changeable, and how that is undone.
    while IFS='|' read -r change undo; do
        echo "change: $change"
        eval "$change"
        rm -rf /var/cache/pkgkiln  # each round downloads its sources
        forget_commands
        run_pkgkiln_split '' force-install hello
        [ "$status" -eq 1 ]
        expect_stdout <<EOF
$banner

$(matches)

# hello-extra (system)
# hello-extra (test recipe)
building hello-extra 1.0
# hello (local)
$refusal
# hello-mine (local)
# hello-mine (test recipe)
building hello-mine 1.0

EOF
        # Nothing of hello ran, nor was it copied; hello-mine was built.
        [ -z "$(commands | grep "/hello/")" ]
        commands | grep -q "^cd '$HOME/.pkgkiln/local\.[A-Za-z0-9]*/hello-mine/' "
        [ -z "$(find "$HOME/.pkgkiln" -maxdepth 1 -name 'local.*')" ]
        eval "$undo"
    done <<EOF
chmod g+w $own/hello/patches/fix.diff|chmod g-w $own/hello/patches/fix.diff
chown 65534 $own/hello/hello.SlackBuild|chown 0 $own/hello/hello.SlackBuild
chmod o+w $own/hello|chmod o-w $own/hello
ln -s /etc/passwd $own/hello/passwd|rm $own/hello/passwd
EOF
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]

    # Where others may write into the local recipes' directory, they could
    # put any recipe there: none is built.
    chmod 1777 "$own"
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 1 ]
    [ "$(grep -c "^Refusing hello.*: the local recipe $own/hello.* may be changed by others than root\.$" \
        "$BATS_TEST_TMPDIR/stdout")" -eq 2 ]
}

@test "search, info and required-by take the local recipe for the name, its description while only root can change it" {
    printf 'hello-mine: hello-mine (my own greeting)\n' >"$own/hello-mine/slack-desc"
    run_pkgkiln_split '' search greeting
    [ "$status" -eq 0 ]
    banner_then "1: hello-mine (local): my own greeting" "Found 1 matches." | expect_stdout
    run_pkgkiln_split '' required-by hello-extra
    [ "$status" -eq 0 ]
    banner_then "1: hello-mine (local) directly" \
        "1 packages require hello-extra, 0 of them installed." | expect_stdout
    run_pkgkiln_split '' info hello
    [ "$status" -eq 0 ]
    banner_then "hello (local)" "Version: 1.1" "Homepage: none" \
        "Sources: http://files.test/hello-1.1.tar.gz" "Requires: none" "Required by: none" \
        "Installed: no" "" "# hello (test recipe)" | expect_stdout

    # A description others may change is not shown, nor searched.
    chmod g+w "$own/hello-mine/slack-desc"
    run_pkgkiln_split '' search mine
    banner_then "1: hello-mine (local)" "Found 1 matches." | expect_stdout
    run_pkgkiln_split '' search greeting
    banner_then "Found 0 matches." | expect_stdout
}

@test "an interrupt stops the build of a local recipe, not pkgkiln: the walk goes on and the copy is removed" {
    # Unconfined, the build is one of the commands the shell runner runs.
    sed -i '2a mkdir -p "$TMP"; touch "$TMP/build-started"; sleep 60' "$own/hello/hello.SlackBuild"
    set -m
    env USER=root PKGKILN_UNCONFINED=1 "$PKGKILN" force-install hello </dev/null \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" 3>&- &
    group=$!
    set +m
    for _ in $(seq 100); do
        ! compgen -G "$HOME/.pkgkiln/[0-9]*/build-started" >/dev/null || break
        sleep 0.1
    done
    compgen -G "$HOME/.pkgkiln/[0-9]*/build-started" >/dev/null
    kill -INT -- "-$group"
    status=0
    wait "$group" || status=$?
    [ "$status" -eq 1 ]
    # hello fails, and the walk goes on to hello-mine.
    grep -qxF "Build of hello failed." "$BATS_TEST_TMPDIR/stdout"
    grep -qxF "building hello-mine 1.0" "$BATS_TEST_TMPDIR/stdout"
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "" ]
    # Every copy and the build area are gone.
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' 15.0 run.lock trustedkeys.gpg)" ]
}

@test "LOCAL_DIR under a directory another user owns: its recipes are refused, and nothing of a tree swapped in while one is read runs" {
    # /srv/team is the other account's; the recipes in it are root's.
    mkdir -p /srv/team
    team_recipe /srv/team/recipes
    team_recipe /srv/team/theirs
    swapped_in /srv/team/theirs
    chown -R 65534:65534 /srv/team/theirs /srv/team
    chown -R 0:0 /srv/team/recipes
    settings_file "LOCAL_DIR=/srv/team/recipes"
    forget_commands
    # The other account waits until the recipe is read, then puts its own
    # tree in the place of LOCAL_DIR.
    swap_on_open as /srv/team/recipes/teamed/big-source.tar \
        /srv/team/recipes /srv/team/old /srv/team/theirs /srv/team/recipes
    run_pkgkiln_split '' force-install teamed
    ! grep -q swapped "$BATS_TEST_TMPDIR/stdout"
    [ "$status" -eq 1 ]
    expect_stdout <<EOF
$banner

1: teamed
Found 1 matches.

# teamed (local)
Refusing teamed: the local recipe /srv/team/recipes/teamed may be changed by others than root.

EOF
    [ -z "$(commands)" ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
    [ -z "$(find "$HOME/.pkgkiln" -maxdepth 1 -name 'local.*')" ]
}

@test "a local recipe swapped while it is copied is built as it was when its copy began" {
    # Root's all the way up; root's own deployment swaps in the next
    # version of the recipes as the copy is being made.
    mkdir -p /srv/kiln
    team_recipe /srv/kiln/recipes
    team_recipe /srv/kiln/next
    swapped_in /srv/kiln/next
    settings_file "LOCAL_DIR=/srv/kiln/recipes"
    forget_commands
    swap_on_open /srv/kiln/recipes/teamed/big-source.tar \
        /srv/kiln/recipes /srv/kiln/old /srv/kiln/next /srv/kiln/recipes
    run_pkgkiln_split '' force-install teamed
    wait "$helper"
    helper=
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

1: teamed
Found 1 matches.

# teamed (local)
# teamed (test recipe)
building teamed 1.0

EOF
    # The swap was made, and the copy was the old recipe whole.
    grep -q swapped /srv/kiln/recipes/teamed/README
    tmp=$(build_area)
    own_steps teamed | expect_commands
}

@test "a directory in LOCAL_DIR without its NAME.info is no recipe: left out, said once a run, and the rest goes on" {
    # A backup of hello-mine: it holds hello-mine.info, not its own.
    cp -a "$own/hello-mine" "$own/hello-mine.orig"
    package_db hello-extra-1.0-noarch-1sb hello-mine-1.0-noarch-1sb
    leaving="Leaving out $own/hello-mine.orig: it is not a recipe (no hello-mine.orig.info)."

    run_pkgkiln_split '' required-by hello-extra
    [ "$status" -eq 0 ]
    banner_then "$leaving" "1: hello-mine (local) installed 1.0-1sb directly" \
        "1 packages require hello-extra, 1 of them installed." | expect_stdout

    run_pkgkiln_split '' find mine
    [ "$status" -eq 0 ]
    banner_then 'Search results for "mine":' "$leaving" "1: hello-mine" "Found 1 matches." |
        expect_stdout

    run_pkgkiln_split '' info hello-mine
    [ "$status" -eq 0 ]
    [ "$(sed -n 3,4p "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' "$leaving" "hello-mine (local)")" ]
    [ "$(grep -c '^Leaving out' "$BATS_TEST_TMPDIR/stdout")" -eq 1 ]

    run_pkgkiln_split '' info hello-mine.orig
    [ "$status" -eq 1 ]
    banner_then "$leaving" "No package hello-mine.orig in the 15.0 branch." | expect_stdout

    # Removal and rebuilds see every recipe but the backup.
    verified_by_sync 15.0
    run_pkgkiln_split 'y\n' remove hello-extra
    [ "$status" -eq 1 ]
    banner_then "$leaving" "hello-extra is required by installed hello-mine." | expect_stdout
    run_pkgkiln_split 'n\n' rebuild-dependents hello-extra
    [ "$status" -eq 0 ]
    banner_then "$leaving" "1: hello-mine (local) installed 1.0-1sb" "1 packages, 1 to build." \
        "Build and install 1 packages? (y|n)" ">" | expect_stdout
    [ ! -s "$SANDBOX/removepkg.log" ]
}
