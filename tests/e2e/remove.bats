#!/usr/bin/env bats
# remove and rebuild-dependents: what needs a package, by the queues of the
# branch's recipes, against what the package database has installed; the
# removals through removepkg (the sandbox's records its arguments and takes
# the entry out of the database) and the rebuilds as upgrade builds. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/remove.bats

load helpers

setup() {
    fresh_local_copy
}

teardown() {
    # A run left waiting by a test that failed is let go.
    if [ -n "${run_a:-}" ]; then
        touch /srv/slow-go-on
        wait "$run_a" || true
    fi
    rm -f /srv/slow-go-on
    no_settings
}

# The branch of the removals: app needs libb, which needs liba; tool needs
# liba; needs-gone needs a package the branch no longer has.
removal_branch() {
    served_recipe 15.0 libraries liba
    served_recipe 15.0 libraries libb REQUIRES=liba
    served_recipe 15.0 desktop app REQUIRES="libb %README%"
    served_recipe 15.0 misc tool REQUIRES=liba
    served_recipe 15.0 python py-multi-dash
    served_recipe 15.0 misc needs-gone REQUIRES=gone
}

# removed ENTRY...: removepkg was run for exactly these entries, in order,
# each as one shell word, and they are gone from the package database.
removed() {
    local entry
    for entry in "$@"; do
        printf "removepkg '%s'\n" "$entry"
    done | expect_commands
    for entry in "$@"; do
        printf '%s\n' "$entry" --
    done | diff -u - "$SANDBOX/removepkg.log"
    for entry in "$@"; do
        [ ! -e "/var/log/packages/$entry" ] || { echo "$entry is still installed"; return 1; }
    done
}

@test "remove asks, then runs removepkg with the database entry's full name; an empty line ends it" {
    removal_branch
    package_db app-1.0-x86_64-1sb py-multi-dash-2.0.1-noarch-3_SBo other-1.0-x86_64-1
    run_pkgkiln_split 'y\n' remove app
    [ "$status" -eq 0 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Remove app 1.0-1sb? (y|n)
>
OUT
    removed app-1.0-x86_64-1sb

    forget_commands
    : >"$SANDBOX/removepkg.log"
    run_pkgkiln_split 'y\n' remove py-multi-dash
    [ "$status" -eq 0 ]
    [ "$(sed -n 3p "$BATS_TEST_TMPDIR/stdout")" = "Remove py-multi-dash 2.0.1-3_SBo? (y|n)" ]
    removed py-multi-dash-2.0.1-noarch-3_SBo
    [ "$(ls /var/log/packages)" = other-1.0-x86_64-1 ]
}

@test "remove answered anything but y, or at the end of input, removes nothing, status 0" {
    removal_branch
    package_db app-1.0-x86_64-1sb libb-1.0-x86_64-1sb
    for answer in 'n\n' '' 'Y\n' 'yes\n'; do
        run_pkgkiln_split "$answer" remove app
        [ "$status" -eq 0 ]
        expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Remove app 1.0-1sb? (y|n)
>
OUT
        [ -z "$(commands)" ]
    done
    [ "$(ls /var/log/packages)" = "$(printf '%s\n' app-1.0-x86_64-1sb libb-1.0-x86_64-1sb)" ]
}

@test "remove refuses a package that something installed needs, of any tag, directly or not" {
    removal_branch
    package_db liba-1.0-x86_64-1sb libb-1.0-x86_64-1_SBo app-1.0-x86_64-1sb tool-1.0-x86_64-1 \
        gone-0.5-noarch-1_SBo needs-gone-1.0-noarch-1sb
    # NAME, then the line.
    while IFS='|' read -r name line; do
        run_pkgkiln_split 'y\n' remove "$name"
        [ "$status" -eq 1 ]
        banner_then "$line" | expect_stdout
        [ -z "$(commands)" ]
    done <<'CASES'
liba|liba is required by installed app libb tool.
libb|libb is required by installed app.
gone|gone is required by installed needs-gone.
CASES
    [ "$(ls /var/log/packages | wc -l)" -eq 6 ]
}

@test "remove: only packages installed with the repository's tags" {
    removal_branch
    package_db tool-1.0-x86_64-1 app-1.0-x86_64-1alien libb-extra-1.0-x86_64-1sb
    for name in tool app libb liba nosuch 'lib*' ../packages/tool-1.0-x86_64-1; do
        run_pkgkiln_split 'y\n' remove "$name"
        [ "$status" -eq 1 ]
        expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

$name is not an installed package built from this repository.
OUT
        [ -z "$(commands)" ]
    done
    # Without a name nothing follows the banner.
    run_pkgkiln_split 'y\n' remove
    [ "$status" -eq 0 ]
    banner | expect_stdout
}

@test "remove offers what only the package needed, in reverse queue order; y removes them in that order" {
    removal_branch
    package_db app-1.0-x86_64-1sb libb-1.0-x86_64-1sb liba-1.0-x86_64-1_SBo other-1.0-x86_64-1
    run_pkgkiln_split 'y\ny\n' remove app
    [ "$status" -eq 0 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Remove app 1.0-1sb? (y|n)
>1: libb 1.0-1sb
2: liba 1.0-1_SBo
Also remove these 2 packages, which nothing installed needs now? (y|n)
>
OUT
    removed app-1.0-x86_64-1sb libb-1.0-x86_64-1sb liba-1.0-x86_64-1_SBo
    [ "$(ls /var/log/packages)" = other-1.0-x86_64-1 ]
}

@test "remove: the second question answered n, or at the end of input, keeps the requirements" {
    removal_branch
    for answer in 'y\nn\n' 'y\n'; do
        package_db app-1.0-x86_64-1sb libb-1.0-x86_64-1sb liba-1.0-x86_64-1_SBo
        forget_commands
        : >"$SANDBOX/removepkg.log"
        run_pkgkiln_split "$answer" remove app
        [ "$status" -eq 0 ]
        [ "$(tail -n 2 "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
            "Also remove these 2 packages, which nothing installed needs now? (y|n)" ">")" ]
        removed app-1.0-x86_64-1sb
        [ "$(ls /var/log/packages)" = "$(printf '%s\n' liba-1.0-x86_64-1_SBo libb-1.0-x86_64-1sb)" ]
    done
}

@test "remove keeps a shared requirement that another installed package still needs" {
    removal_branch
    package_db app-1.0-x86_64-1sb libb-1.0-x86_64-1sb liba-1.0-x86_64-1sb tool-1.0-x86_64-1sb
    run_pkgkiln_split 'y\ny\n' remove app
    [ "$status" -eq 0 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Remove app 1.0-1sb? (y|n)
>1: libb 1.0-1sb
Also remove these 1 packages, which nothing installed needs now? (y|n)
>
OUT
    removed app-1.0-x86_64-1sb libb-1.0-x86_64-1sb
    [ "$(ls /var/log/packages)" = "$(printf '%s\n' liba-1.0-x86_64-1sb tool-1.0-x86_64-1sb)" ]
}

@test "remove stops at a removepkg that fails, or that leaves the package installed: said, status 1, no orphans offered" {
    removal_branch
    # How removepkg goes wrong (the sandbox's stand-in), then the line.
    while IFS='|' read -r wrong line; do
        package_db app-1.0-x86_64-1sb libb-1.0-x86_64-1sb liba-1.0-x86_64-1sb
        forget_commands
        export "$wrong=app-1.0-x86_64-1sb"
        run_pkgkiln_split 'y\ny\n' remove app
        unset "$wrong"
        [ "$status" -eq 1 ]
        banner_then "Remove app 1.0-1sb? (y|n)" ">$line" | expect_stdout
        [ "$(commands)" = "removepkg 'app-1.0-x86_64-1sb'" ]
        [ "$(ls /var/log/packages | wc -l)" -eq 3 ]
    done <<'CASES'
REMOVEPKG_FAIL|Removal of app failed.
REMOVEPKG_KEEP|removepkg left app installed.
CASES

    # The first orphan fails: the second is not tried.
    forget_commands
    : >"$SANDBOX/removepkg.log"
    REMOVEPKG_FAIL=libb-1.0-x86_64-1sb run_pkgkiln_split 'y\ny\n' remove app
    [ "$status" -eq 1 ]
    [ "$(tail -n 2 "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        "Also remove these 2 packages, which nothing installed needs now? (y|n)" \
        ">Removal of libb failed.")" ]
    printf "removepkg '%s'\n" app-1.0-x86_64-1sb libb-1.0-x86_64-1sb | expect_commands
    [ "$(ls /var/log/packages)" = "$(printf '%s\n' liba-1.0-x86_64-1sb libb-1.0-x86_64-1sb)" ]
}

@test "remove takes the run lock" {
    removal_branch
    package_db app-1.0-x86_64-1sb
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9
    run_pkgkiln_split 'y\n' remove app
    [ "$status" -eq 1 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

Another pkgkiln run is using $HOME/.pkgkiln.
OUT
    [ -z "$(commands)" ]
    exec 9>&-
}

# The branch of the rebuilds: libpng needs libz; gimp needs libpng and, in
# its new recipe, babl (not installed); viewer needs libpng; alien-user
# needs libz too but is installed with another tag.
rebuild_case() {
    served_recipe 15.0 libraries libz
    served_recipe 15.0 libraries libpng REQUIRES=libz
    served_recipe 15.0 libraries babl
    served_recipe 15.0 graphics gimp REQUIRES="libpng babl"
    served_recipe 15.0 graphics viewer REQUIRES=libpng
    served_recipe 15.0 misc alien-user REQUIRES=libz
    served_recipe 15.0 misc unrelated
    package_db libz-1.0-x86_64-1sb libpng-1.0-x86_64-1_SBo gimp-1.0-x86_64-1sb \
        viewer-0.9-x86_64-1sb alien-user-1.0-x86_64-1 unrelated-1.0-noarch-1sb
    trust_local_copy 15.0
}

rebuild_queue() {
    cat <<'QUEUE'
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: libpng (libraries) installed 1.0-1_SBo
2: babl (libraries)
3: gimp (graphics) installed 1.0-1sb
4: viewer (graphics) installed 0.9-1sb
4 packages, 4 to build.
Build and install 4 packages? (y|n)
QUEUE
}

@test "rebuild-dependents rebuilds what needs the package, directly or not, dependencies first, with new requirements" {
    rebuild_case
    run_pkgkiln_split 'y\n' rebuild-dependents libz
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<OUT
$(rebuild_queue)
># libpng (libraries)
# libpng (test recipe)
Using libpng-1.0.tar.gz from the source cache.
building libpng 1.0
# babl (libraries)
# babl (test recipe)
Using babl-1.0.tar.gz from the source cache.
building babl 1.0
# gimp (graphics)
# gimp (test recipe)
Using gimp-1.0.tar.gz from the source cache.
building gimp 1.0
# viewer (graphics)
# viewer (test recipe)
Using viewer-1.0.tar.gz from the source cache.
building viewer 1.0

Summary:
libpng 1.0: installed (TIME)
babl 1.0: installed (TIME)
gimp 1.0: installed (TIME)
viewer 1.0: installed (TIME)
4 installed, 0 failed, 0 not built in TIME.
OUT
    tmp=$(build_area)
    { list_check
      cached_steps 15.0 libraries libpng
      cached_steps 15.0 libraries babl
      cached_steps 15.0 graphics gimp
      cached_steps 15.0 graphics viewer; } | expect_build_commands
    [ "$(ahead_commands | wc -l)" -eq 4 ]
    for name in libpng babl gimp viewer; do
        printf '%s\n' --install-new --reinstall "$HOME/$name-1.0-noarch-1sb.tgz" --
    done | diff -u - "$SANDBOX/upgradepkg.log"
}

@test "rebuild-dependents answered n or at the end of input builds nothing" {
    rebuild_case
    for answer in 'n\n' ''; do
        run_pkgkiln_split "$answer" rebuild-dependents libz
        [ "$status" -eq 0 ]
        printf '%s\n>\n' "$(rebuild_queue)" | expect_stdout
        [ -z "$(commands)" ]
    done
}

@test "rebuild-dependents stops at the first package that fails; what comes after is not built" {
    # The source archive is not tried (tests/e2e/sources.bats).
    settings_file "SOURCE_ARCHIVE="
    rebuild_case
    sed -i 's/^MD5SUM=.*/MD5SUM="00000000000000000000000000000000"/' "$lc/libraries/babl/babl.info"
    trust_local_copy 15.0
    run_pkgkiln_split 'y\n' rebuild-dependents libz
    [ "$status" -eq 1 ]
    untimed
    expect_stdout <<OUT
$(rebuild_queue)
># libpng (libraries)
# libpng (test recipe)
Using libpng-1.0.tar.gz from the source cache.
building libpng 1.0
# babl (libraries)
# babl (test recipe)
Checksum mismatch for babl-1.0.tar.gz.
Stopped at babl; not built: gimp viewer.

Summary:
libpng 1.0: installed (TIME)
babl 1.0: failed at checksum (TIME)
gimp 1.0: not built
viewer 1.0: not built
1 installed, 1 failed, 2 not built in TIME.
OUT
    printf '%s\n' --install-new --reinstall "$HOME/libpng-1.0-noarch-1sb.tgz" -- |
        diff -u - "$SANDBOX/upgradepkg.log"
}

@test "rebuild-dependents: Nothing to rebuild, an unknown name, a package that is not installed" {
    rebuild_case
    # NAME, then the last line and the status.
    while IFS='|' read -r name line code; do
        run_pkgkiln_split 'y\n' rebuild-dependents "$name"
        [ "$status" -eq "$code" ]
        banner_then "$line" | expect_stdout
        [ -z "$(commands)" ]
    done <<'CASES'
gimp|Nothing to rebuild.|0
unrelated|Nothing to rebuild.|0
alien-user|Nothing to rebuild.|0
nosuch|No package nosuch in the 15.0 branch.|1
lib*|No package lib* in the 15.0 branch.|1
CASES

    # What needs libpng (viewer, gimp) is rebuilt; libpng itself is not.
    run_pkgkiln_split 'n\n' rebuild-dependents libpng
    [ "$(sed -n '3,5p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        "1: babl (libraries)" "2: gimp (graphics) installed 1.0-1sb" \
        "3: viewer (graphics) installed 0.9-1sb")" ]
    # A NAME that is not installed is built first, as a requirement that
    # is not installed.
    package_db gimp-1.0-x86_64-1sb babl-1.0-x86_64-1sb
    run_pkgkiln_split 'n\n' rebuild-dependents libz
    [ "$(sed -n '3,7p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        "1: libz (libraries)" "2: libpng (libraries)" "3: gimp (graphics) installed 1.0-1sb" \
        "3 packages, 3 to build." "Build and install 3 packages? (y|n)")" ]
}

@test "rebuild-dependents takes the run lock; a loop on the way is said as deps says it" {
    rebuild_case
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9
    run_pkgkiln_split 'y\n' rebuild-dependents libz
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 <<<"$output")" = "Another pkgkiln run is using $HOME/.pkgkiln." ]
    exec 9>&-

    served_recipe 15.0 misc loopa REQUIRES="loopb libz"
    served_recipe 15.0 misc loopb REQUIRES=loopa
    run_pkgkiln_split 'y\n' rebuild-dependents libz
    [ "$status" -eq 1 ]
    banner_then "Requirement loop: loopa -> loopb -> loopa." | expect_stdout
    [ -z "$(commands)" ]
}

@test "rebuild-dependents leaves a held package out, as upgrade does, and names it" {
    rebuild_case
    settings_file "HOLD=gimp"
    run_pkgkiln_split 'n\n' rebuild-dependents libz
    [ "$status" -eq 0 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

Left out, held: gimp.
1: libpng (libraries) installed 1.0-1_SBo
2: viewer (graphics) installed 0.9-1sb
2 packages, 2 to build.
Build and install 2 packages? (y|n)
>
OUT
    # Every dependent held: nothing to rebuild, and which were left out.
    settings_file "HOLD=gimp viewer libpng"
    run_pkgkiln_split 'y\n' rebuild-dependents libz
    [ "$status" -eq 0 ]
    banner_then "Left out, held: gimp libpng viewer." "Nothing to rebuild." | expect_stdout
    [ -z "$(commands)" ]
    rm -f /etc/pkgkiln.conf
}

@test "remove without a verified local copy of the branch removes nothing: never synced, or a copy no sync verified" {
    package_db liba-1.0-x86_64-1sb app-1.0-x86_64-1sb
    line="Cannot check what needs liba: the 15.0 branch has no verified local copy; run pkgkiln sync first."
    # Never synced here (another HOME, say): no local copy at all.
    run_pkgkiln_split 'y\ny\n' remove liba
    [ "$status" -eq 1 ]
    banner_then "$line" | expect_stdout
    [ -z "$(commands)" ]
    # A copy with a signed list that no sync has verified.
    removal_branch
    trust_local_copy 15.0
    forget_commands
    run_pkgkiln_split 'y\ny\n' remove liba
    [ "$status" -eq 1 ]
    banner_then "$line" | expect_stdout
    [ -z "$(commands)" ]
    [ "$(ls /var/log/packages)" = "$(printf '%s\n' app-1.0-x86_64-1sb liba-1.0-x86_64-1sb)" ]
    # Verified, what needs liba is found.
    verified_by_sync 15.0
    run_pkgkiln_split 'y\ny\n' remove liba
    [ "$status" -eq 1 ]
    banner_then "liba is required by installed app." | expect_stdout
}

@test "remove of a package installed twice removes nothing: the other entry would still need what it needs" {
    removal_branch
    package_db app-1.0-x86_64-1sb app-2.0-x86_64-1sb libb-1.0-x86_64-1sb liba-1.0-x86_64-1sb
    run_pkgkiln_split 'y\ny\n' remove app
    [ "$status" -eq 1 ]
    banner_then "app is installed twice (app-1.0-x86_64-1sb, app-2.0-x86_64-1sb); remove one with removepkg first." |
        expect_stdout
    [ -z "$(commands)" ]
    [ "$(ls /var/log/packages | wc -l)" -eq 4 ]
}

@test "two HOMEs at once: while one run changes the installed packages, another's remove, deps-install and upgrade are refused" {
    # HOME a builds slow, whose build waits until it is let go.
    served_recipe 15.0 misc slow
    # shellcheck disable=SC2016 # the build's own TMP
    sed -i '2a mkdir -p "$TMP"; touch "$TMP/../slow-started"; while [ ! -e /srv/slow-go-on ]; do sleep 0.1; done' \
        "$lc/misc/slow/slow.SlackBuild"
    trust_local_copy 15.0
    home_a=$HOME
    env USER=root PKGKILN_UNCONFINED=1 "$PKGKILN" force-install slow </dev/null \
        >"$BATS_TEST_TMPDIR/a.stdout" 2>&1 3>&- &
    run_a=$!
    for _ in $(seq 200); do
        [ ! -e "$home_a/.pkgkiln/slow-started" ] || break
        sleep 0.05
    done
    [ -e "$home_a/.pkgkiln/slow-started" ]

    # HOME b, with a branch of its own, meanwhile.
    export HOME="$BATS_TEST_TMPDIR/b"
    mkdir -p "$HOME"
    removal_branch
    package_db liba-1.0-x86_64-1sb libb-1.0-x86_64-1sb app-1.0-x86_64-1sb
    forget_commands
    line="Another pkgkiln run is changing the installed packages (process $run_a)."
    for command in "remove app" "deps-install app" upgrade "rebuild-dependents liba" \
        "install app" "force-install app"; do
        # shellcheck disable=SC2086 # the command and its words
        run_pkgkiln_split 'y\ny\n' $command
        [ "$status" -eq 1 ]
        banner_then "$line" | expect_stdout
    done
    [ -z "$(commands)" ]
    [ ! -s "$SANDBOX/removepkg.log" ]
    # What only looks is not held up.
    run_pkgkiln_split '' required-by liba
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "3 packages require liba, 2 of them installed." ]

    touch /srv/slow-go-on
    status=0
    wait "$run_a" || status=$?
    run_a=
    rm -f /srv/slow-go-on
    [ "$status" -eq 0 ]
    grep -qx "building slow 1.0" "$BATS_TEST_TMPDIR/a.stdout"
    forget_commands
    run_pkgkiln_split 'y\n' remove app
    [ "$status" -eq 0 ]
    [ "$(commands)" = "removepkg 'app-1.0-x86_64-1sb'" ]
}

@test "required-by and rebuild-dependents of a package gone from the branch that installed packages still need" {
    rebuild_case
    rm -r "$lc/libraries/libz"
    trust_local_copy 15.0
    run_pkgkiln_split '' required-by libz
    [ "$status" -eq 0 ]
    expect_stdout <<'OUT'
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: alien-user (misc) installed 1.0-1 directly
2: gimp (graphics) installed 1.0-1sb
3: libpng (libraries) installed 1.0-1_SBo directly
4: viewer (graphics) installed 0.9-1sb
4 packages require libz, 4 of them installed.
OUT
    # libz stays as it is installed; what needs it is rebuilt.
    run_pkgkiln_split 'n\n' rebuild-dependents libz
    [ "$status" -eq 0 ]
    printf '%s\n>\n' "$(rebuild_queue)" | expect_stdout
    # A name nothing installed needs is still no package.
    run_pkgkiln_split '' required-by babl-gone
    [ "$status" -eq 1 ]
    banner_then "No package babl-gone in the 15.0 branch." | expect_stdout
}

@test "a lock file another user put in /run/lock, and holds locked, is taken away: it stops no run" {
    removal_branch
    package_db app-1.0-x86_64-1sb
    echo 1 >/run/lock/pkgkiln.lock
    chown 65534:65534 /run/lock/pkgkiln.lock
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        flock /run/lock/pkgkiln.lock sleep 60 </dev/null >/dev/null 2>&1 3>&- &
    holder=$!
    for _ in $(seq 100); do
        flock -n /run/lock/pkgkiln.lock true || break
        sleep 0.05
    done
    ! flock -n /run/lock/pkgkiln.lock true
    run_pkgkiln_split 'y\n' remove app
    kill "$holder"
    wait "$holder" || true
    [ "$status" -eq 0 ]
    [ "$(commands)" = "removepkg 'app-1.0-x86_64-1sb'" ]
    [ "$(stat -c '%U %a' /run/lock/pkgkiln.lock)" = "root 600" ]

    # A link there is removed, never followed.
    rm /run/lock/pkgkiln.lock
    ln -s /etc/passwd /run/lock/pkgkiln.lock
    cp /etc/passwd "$BATS_TEST_TMPDIR/passwd"
    run_pkgkiln_split 'n\n' remove liba-none
    [ "$status" -eq 1 ]
    cmp /etc/passwd "$BATS_TEST_TMPDIR/passwd"
    [ -f /run/lock/pkgkiln.lock ] && [ ! -L /run/lock/pkgkiln.lock ]
}
