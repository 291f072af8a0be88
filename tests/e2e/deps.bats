#!/usr/bin/env bats
# deps and deps-install: the build queue of a package from the REQUIRES of
# the local copy's recipes, with what the package database says is
# installed, and the builds in queue order. Run with:
#   PKGKILN=$PWD/build/pkgkiln tests/e2e/sandbox bats tests/e2e/deps.bats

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

# The fixture branch: top needs libc (which needs liba and libb, libb needs
# liba), names optional requirements, and needs libd over a continued
# REQUIRES line; libb again, already queued, adds nothing.
branch() {
    served_recipe 15.0 libraries liba
    served_recipe 15.0 libraries libb REQUIRES=liba
    served_recipe 15.0 libraries libc REQUIRES="liba libb"
    served_recipe 15.0 libraries libd REQUIRES=liba
    served_recipe 15.0 system top REQUIRES="libc %README% \\
      libd libb"
    # A package directory elsewhere in the work directory is not in the branch.
    mkdir -p "$HOME/.pkgkiln/14.2/libraries/libx"
}

# The database: liba and an older top are installed; libb only by names
# that begin with it, libc and libd by no package at all (a name of three
# fields, a directory, a link).
installed_db() {
    package_db liba-1.0-x86_64-1_SBo top-0.9-x86_64-1sb libb-extra-2.0-x86_64-1sb \
        libbb-1.0-noarch-1 libc-x86_64-1 libd2-1.0-x86_64-1
    mkdir /var/log/packages/libd-1.0-x86_64-1
    ln -s liba-1.0-x86_64-1_SBo /var/log/packages/libc-1.0-x86_64-1
}

queue_lines() {
    cat <<'QUEUE'
1: liba (libraries) installed 1.0-1_SBo
2: libb (libraries)
3: libc (libraries)
4: libd (libraries)
5: top (system) installed 0.9-1sb
5 packages, 4 to build.
top names optional requirements in its README.
QUEUE
}

@test "deps shows the queue, dependencies first, each once, with what is installed; nothing is run" {
    branch
    installed_db
    grep -q '^REQUIRES="libc %README% \\$' "$lc/system/top/top.info"

    run_pkgkiln_split '' deps top
    [ "$status" -eq 0 ]
    { banner; queue_lines; } | expect_stdout
    [ -z "$(commands)" ]

    # Nothing installed: every entry is to be built; a leaf is a queue of one.
    package_db
    run_pkgkiln_split '' deps top
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: liba (libraries)
2: libb (libraries)
3: libc (libraries)
4: libd (libraries)
5: top (system)
5 packages, 5 to build.
top names optional requirements in its README.
OUT
    run_pkgkiln_split '' deps liba
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: liba (libraries)
1 packages, 1 to build.
OUT

    # Without a name nothing follows the banner.
    for command in deps deps-install; do
        run_pkgkiln_split '' "$command"
        [ "$status" -eq 0 ]
        banner | expect_stdout
    done
}

@test "deps faults: one line, status 1, and deps-install neither asks nor runs anything" {
    branch
    served_recipe 15.0 misc needs-missing REQUIRES="liba nosuch"
    served_recipe 15.0 misc loopa REQUIRES="liba loopb"
    served_recipe 15.0 misc loopb REQUIRES=loopc
    served_recipe 15.0 misc loopc REQUIRES="libb loopa"
    served_recipe 15.0 misc enters-loop REQUIRES=loopb
    served_recipe 15.0 misc self REQUIRES=self
    # Names that must never leave the branch or match by pattern.
    served_recipe 15.0 misc escape REQUIRES="../../x"
    mkdir -p "$HOME/.pkgkiln/x" "$lc/misc/.hidden"
    cp "$lc/libraries/liba/liba.info" "$HOME/.pkgkiln/x/x.info"
    served_recipe 15.0 misc dotted REQUIRES=".."
    served_recipe 15.0 misc hidden REQUIRES=".hidden"
    served_recipe 15.0 misc pattern REQUIRES="lib?"
    trust_local_copy 15.0
    # NAME, then the line.
    while IFS='|' read -r name line; do
        for command in deps deps-install; do
            echo "$command '$name'"
            run_pkgkiln_split 'y\n' "$command" "$name"
            [ "$status" -eq 1 ]
            { banner; printf '%s\n' "$line"; } | expect_stdout
            [ -z "$(commands)" ]
        done
    done <<'CASES'
nosuch|No package nosuch in the 15.0 branch.
lib*|No package lib* in the 15.0 branch.
liba?|No package liba? in the 15.0 branch.
libraries/liba|No package libraries/liba in the 15.0 branch.
../15.0/libraries/liba|No package ../15.0/libraries/liba in the 15.0 branch.
.|No package . in the 15.0 branch.
..|No package .. in the 15.0 branch.
.hidden|No package .hidden in the 15.0 branch.
libx|No package libx in the 15.0 branch.
needs-missing|needs-missing requires nosuch, which the 15.0 branch does not have.
loopa|Requirement loop: loopa -> loopb -> loopc -> loopa.
enters-loop|Requirement loop: loopb -> loopc -> loopa -> loopb.
self|Requirement loop: self -> self.
escape|escape requires ../../x, which the 15.0 branch does not have.
dotted|dotted requires .., which the 15.0 branch does not have.
hidden|hidden requires .hidden, which the 15.0 branch does not have.
pattern|pattern requires lib?, which the 15.0 branch does not have.
CASES
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

@test "deps-install answered y builds what is not installed, dependencies first, and always the package itself" {
    branch
    installed_db
    trust_local_copy 15.0

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

$(queue_lines)
Build and install 4 packages? (y|n)
># libb (libraries)
# libb (test recipe)
Using libb-1.0.tar.gz from the source cache.
building libb 1.0
# libc (libraries)
# libc (test recipe)
Using libc-1.0.tar.gz from the source cache.
building libc 1.0
# libd (libraries)
# libd (test recipe)
Using libd-1.0.tar.gz from the source cache.
building libd 1.0
# top (system)
# top (test recipe)
Using top-1.0.tar.gz from the source cache.
building top 1.0

Summary:
libb 1.0: installed (TIME)
libc 1.0: installed (TIME)
libd 1.0: installed (TIME)
top 1.0: installed (TIME)
4 installed, 0 failed, 0 not built in TIME.
OUT
    tmp=$(build_area)
    # Each source was downloaded ahead, into the cache, and taken from there.
    { list_check
      for name in libb libc libd; do
          cached_steps 15.0 libraries "$name"
      done
      cached_steps 15.0 system top; } | expect_build_commands
    [ "$(ahead_commands | sed -E "s/ -O '.*'$//" | sort)" = \
      "$(printf "wget -nc 'http://files.test/%s-1.0.tar.gz'\n" libb libc libd top)" ]
    for name in libb libc libd top; do
        printf '%s\n' --install-new --reinstall "$HOME/$name-1.0-noarch-1sb.tgz" --
    done | diff -u - "$SANDBOX/upgradepkg.log"
    [ ! -e "$HOME/liba-1.0-noarch-1sb.tgz" ]
}

@test "deps-install answered n, or at the end of input, builds nothing, status 0" {
    branch
    installed_db
    trust_local_copy 15.0
    for answer in 'n\n' '' '\n' 'Y\n' 'yes\n'; do
        echo "answer: '$answer'"
        run_pkgkiln_split "$answer" deps-install top
        [ "$status" -eq 0 ]
        # The prompt, then the line end that closes it, as install does.
        expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

$(queue_lines)
Build and install 4 packages? (y|n)
>
OUT
        [ -z "$(commands)" ]
        [ ! -s "$SANDBOX/upgradepkg.log" ]
    done
}

@test "deps-install stops at the first package that fails; nothing that needs it is built" {
    # The package whose checksum fails, then the stop line.
    while IFS='|' read -r broken line; do
        echo "broken: $broken"
        rm -rf "${BATS_TEST_TMPDIR:?}/home"
        fresh_home
        # The source archive is not tried (tests/e2e/sources.bats).
        settings_file "SOURCE_ARCHIVE="
        branch
        installed_db
        sed -i 's/^MD5SUM=.*/MD5SUM="00000000000000000000000000000000"/' \
            "$(find "$lc" -name "$broken.info")"
        trust_local_copy 15.0

        run_pkgkiln_split 'y\n' deps-install top
        [ "$status" -eq 1 ]
        [ "$(before_summary | tail -n 3)" = "$(printf '%s\n' \
            "# $broken (test recipe)" "Checksum mismatch for $broken-1.0.tar.gz." "$line")" ]
        tmp=$(build_area)
        # Everything before the broken one was built; of the broken one only
        # the download and the clean-up ran; nothing after it.
        category=libraries
        [ "$broken" != top ] || category=system
        path=$lc/$category/$broken
        # The download ahead of the broken one failed its check, so its
        # build downloads it again itself.
        expected=$(for name in libb libc libd; do
                       [ "$name" != "$broken" ] || break
                       cached_steps 15.0 libraries "$name"
                   done)
        printf '%s\n' "$(list_check)" ${expected:+"$expected"} \
            "wget -nc 'http://files.test/$broken-1.0.tar.gz' -O '$path/$broken-1.0.tar.gz'" \
            "rm -fr '$tmp' > /dev/null 2>&1" \
            "rm -fr '$path/$broken-1.0.tar.gz' > /dev/null 2>&1" | expect_build_commands
        [ ! -e "$HOME/top-1.0-noarch-1sb.tgz" ]
    done <<'CASES'
libb|Stopped at libb; not built: libc libd top.
libd|Stopped at libd; not built: top.
top|Stopped at top.
CASES
}

@test "a requirement named like an option is built from its own directory, every path one shell word" {
    served_recipe 15.0 misc -rf
    served_recipe 15.0 misc odd REQUIRES="-rf"
    trust_local_copy 15.0

    run_pkgkiln_split 'y\n' deps-install odd
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: -rf (misc)
2: odd (misc)
2 packages, 2 to build.
Build and install 2 packages? (y|n)
># -rf (misc)
# -rf (test recipe)
Using -rf-1.0.tar.gz from the source cache.
building -rf 1.0
# odd (misc)
# odd (test recipe)
Using odd-1.0.tar.gz from the source cache.
building odd 1.0

Summary:
-rf 1.0: installed (TIME)
odd 1.0: installed (TIME)
2 installed, 0 failed, 0 not built in TIME.
OUT
    tmp=$(build_area)
    { list_check; cached_steps 15.0 misc -rf; cached_steps 15.0 misc odd; } | expect_build_commands
    [ "$(ahead_commands | grep -c -F -- "'$source_cache/")" -eq 2 ]
}

@test "deps-install takes the run lock; deps does not" {
    branch
    trust_local_copy 15.0
    mkdir -p "$HOME/.pkgkiln"
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    { banner; echo "Another pkgkiln run is using $HOME/.pkgkiln."; } | expect_stdout
    [ -z "$(commands)" ]

    run_pkgkiln_split '' deps top
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "top names optional requirements in its README." ]
    exec 9>&-
}

@test "deps and deps-install without a name, or with an empty one, print the banner and nothing more" {
    branch
    trust_local_copy 15.0
    # Another run's lock: a command with nothing to do takes none.
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9
    for command in deps deps-install; do
        for name in none ''; do
            if [ "$name" = none ]; then
                run_pkgkiln_split 'y\n' "$command"
            else
                run_pkgkiln_split 'y\n' "$command" "$name"
            fi
            [ "$status" -eq 0 ]
            banner | expect_stdout
            [ ! -s "$BATS_TEST_TMPDIR/stderr" ]
            [ -z "$(commands)" ]
        done
    done
    exec 9>&-
}
