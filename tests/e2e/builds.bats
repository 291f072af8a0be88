#!/usr/bin/env bats
# How the builds of a plan run: BUILD_JOBS side by side, KEEP_GOING past a
# failure, NICE behind the machine's work. The recipes write when they
# start and end into the sandbox's event log, as the upgradepkg stand-in
# does, so the order of what happened can be read afterwards. Run with:
#   PKGKILN=$PWD/build/pkgkiln tests/e2e/sandbox bats tests/e2e/builds.bats

load helpers

setup() {
    fresh_machine
    lc=$HOME/.pkgkiln/15.0
    logs=/var/log/pkgkiln
}

teardown() {
    [ -z "${group:-}" ] || kill -KILL -- "-$group" 2>/dev/null || true
    [ ! -f "$BATS_TEST_TMPDIR/upgradepkg" ] || cp "$BATS_TEST_TMPDIR/upgradepkg" "$SANDBOX/bin/upgradepkg"
}

# timed_recipe CATEGORY NAME [SLEEP [KEY=VALUE...]]: a served recipe of the
# 15.0 branch whose build writes "start NAME" into the event log, sleeps
# SLEEP seconds (default 0.5) and writes "end NAME" when it ends, well or not.
timed_recipe() {
    local category=$1 name=$2 sleep=${3:-0.5}
    served_recipe 15.0 "$category" "$name" "${@:4}"
    sed -i "2a trap 'printf \"end %s\\\\n\" $name >$SANDBOX/events.fifo' EXIT\\
printf 'start %s\\\\n' $name >$SANDBOX/events.fifo\\
sleep $sleep" "$lc/$category/$name/$name.SlackBuild"
}

# What each package of the test branches needs, followed through.
declare -A needs=([liba]="" [libb]="liba" [libc]="liba" [app]="liba libb libc"
                  [solo1]="" [solo2]="" [top]="liba libb libc app solo1 solo2")

# A diamond, two leaves beside it and a top over all.
diamond() {
    timed_recipe libraries liba
    timed_recipe libraries libb 0.5 REQUIRES=liba
    timed_recipe libraries libc 0.5 REQUIRES=liba
    timed_recipe desktop app 0.5 REQUIRES="libb libc"
    timed_recipe misc solo1 1
    timed_recipe misc solo2 1
    timed_recipe system top 0.2 REQUIRES="app solo1 solo2"
    trust_local_copy 15.0
}

diamond_plan() {
    cat <<'PLAN'
1: liba (libraries)
2: libb (libraries)
3: libc (libraries)
4: app (desktop)
5: solo1 (misc)
6: solo2 (misc)
7: top (system)
7 packages, 7 to build.
PLAN
}

# The largest number of builds the event log shows running at once.
most_at_once() {
    events | awk '$1 == "start" { n++; if (n > most) most = n } $1 == "end" { n-- } END { print most + 0 }'
}

# Fails unless every build started only after each package it needs was
# installed (its upgradepkg ended), and no upgradepkg began before the one
# before it ended.
in_order() {
    local line name done=" " installing=no
    while read -r -a line; do
        case ${line[0]} in
            start)
                for name in ${needs[${line[1]}]}; do
                    [[ "$done" == *" $name "* ]] ||
                        { echo "${line[1]} started before $name was installed"; return 1; }
                done ;;
            upgradepkg)
                if [ "${line[1]}" = begins ]; then
                    [ $installing = no ] || { echo "two upgradepkg at once: ${line[*]}"; return 1; }
                    installing=yes
                else
                    installing=no
                    name=${line[2]##*/}
                    done+="${name%-1.0-noarch-1sb.tgz} "
                fi ;;
        esac
    done < <(events)
}

# No build area NNNNNN is left in the work directory.
no_build_area() {
    [ -z "$(find "$HOME/.pkgkiln" -maxdepth 1 -regex '.*/[0-9]+' -print)" ]
}

@test "BUILD_JOBS=2: each build after what it needs is installed, two at once, upgradepkg one at a time, the console only saying when each starts and ends" {
    diamond
    settings_file BUILD_JOBS=2
    UPGRADEPKG_SLEEP=0.3 run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 0 ]
    untimed
    in_order
    [ "$(most_at_once)" -eq 2 ]
    # The queue and the question as ever; then a Started line and a line of
    # the summary's form for each package, in the order they came; then the
    # summary in plan order. No README, no build output.
    [ "$(sed -n '1,/^Build and install/p' "$BATS_TEST_TMPDIR/stdout")" = \
      "$(banner; diamond_plan; echo 'Build and install 7 packages? (y|n)')" ]
    body=$(sed -n '/^Build and install/,/^$/p' "$BATS_TEST_TMPDIR/stdout" | sed '1d; $d')
    [ "$(sed -n 1p <<<"$body")" = ">Started liba 1.0." ]
    [ "$(sed 1d <<<"$body" | grep -c '^Started [a-z0-9]* 1\.0\.$')" -eq 6 ]
    [ "$(grep -c '^[a-z0-9]* 1\.0: installed (TIME)$' <<<"$body")" -eq 7 ]
    [ "$(wc -l <<<"$body")" -eq 14 ] || { echo "$body"; return 1; }
    # Each package is done after it started, and the first started each time
    # one slot was free: libb and libc once liba is done.
    [ "$(grep -n '' <<<"$body" | sed -n 's/^\([0-9]*\):>*Started liba.*/\1/p')" -lt \
      "$(grep -n '' <<<"$body" | sed -n 's/^\([0-9]*\):liba 1.0: installed.*/\1/p')" ]
    expect_stdout_summary() {
        sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout"
    }
    [ "$(expect_stdout_summary)" = "$(printf '%s\n' Summary: \
        "liba 1.0: installed (TIME)" "libb 1.0: installed (TIME)" "libc 1.0: installed (TIME)" \
        "app 1.0: installed (TIME)" "solo1 1.0: installed (TIME)" "solo2 1.0: installed (TIME)" \
        "top 1.0: installed (TIME)" "7 installed, 0 failed, 0 not built in TIME.")" ]
    [ ! -s "$BATS_TEST_TMPDIR/stderr" ]

    # Each build in a build area of its own, removed after it; the same
    # command lines as one at a time, each package's in its order, its
    # source taken from the source cache, where the downloads ahead put it.
    no_build_area
    [ "$(commands | grep -c "^rm -fr '$HOME/.pkgkiln/[0-9]*' > /dev/null 2>&1$")" -eq 7 ]
    [ "$(commands | sed -n "s/^cd .* TMP='\([^']*\)'.*/\1/p" | sort -u | wc -l)" -eq 7 ]
    for name in liba libb libc app solo1 solo2 top; do
        tmp=$(commands | sed -n "s/^cd '[^']*\/$name\/' && TAG=sb TMP='\([^']*\)'.*/\1/p")
        category=$(basename "$(dirname "$(find "$lc" -mindepth 2 -maxdepth 2 -name "$name")")")
        diff -u <(cached_steps 15.0 "$category" "$name") \
            <(build_commands | grep -F -e "/$name-1.0" -e "/$name/" -e "'$tmp'")
    done
    [ "$(grep -c '^--$' "$SANDBOX/upgradepkg.log")" -eq 7 ]

    # The README, the download and the build's output are in the log.
    log=$(echo "$logs"/app-1.0-*.log)
    [ -f "$log" ]
    grep -qxF '# app (test recipe)' "$log"
    grep -q "app-1.0.tar.gz" "$log"
    grep -qxF 'building app 1.0' "$log"
    [[ "$(tail -n 1 "$log")" =~ ^Exit\ status\ 0\ after\ [0-9]+\ s\.$ ]]
}

@test "without BUILD_JOBS, or BUILD_JOBS=1, one build at a time in plan order, as ever" {
    diamond
    for setting in none BUILD_JOBS=1; do
        if [ $setting = none ]; then no_settings; else settings_file "$setting"; fi
        forget_events
        run_pkgkiln_split 'y\n' deps-install top
        [ "$status" -eq 0 ]
        [ "$(most_at_once)" -eq 1 ]
        [ "$(events | sed -n 's/^start //p' | tr '\n' ' ')" = "liba libb libc app solo1 solo2 top " ]
        [ "$(grep -c '^# [a-z0-9]* (test recipe)$' "$BATS_TEST_TMPDIR/stdout")" -eq 7 ]
        ! grep -q '^Started ' "$BATS_TEST_TMPDIR/stdout"
    done
}

@test "a failure beside others without KEEP_GOING: nothing new starts, the running build ends and is installed, then the stop line" {
    timed_recipe misc slow 2
    timed_recipe misc bad 0 BUILD=fail
    timed_recipe misc later 0
    timed_recipe system top 0 REQUIRES="slow bad later"
    trust_local_copy 15.0
    settings_file BUILD_JOBS=2
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: slow (misc)
2: bad (misc)
3: later (misc)
4: top (system)
4 packages, 4 to build.
Build and install 4 packages? (y|n)
>Started slow 1.0.
Started bad 1.0.
Build of bad failed.
bad 1.0: failed at build (TIME)
slow 1.0: installed (TIME)
Stopped at bad; not built: later top.

Summary:
slow 1.0: installed (TIME)
bad 1.0: failed at build (TIME)
later 1.0: not built
top 1.0: not built
1 installed, 1 failed, 2 not built in TIME.
EOF
    [ "$(cat "$BATS_TEST_TMPDIR/stderr")" = "Build log: $(echo "$logs"/bad-1.0-*.log)" ]
    [ "$(events | sed -n 's/^start //p' | sort | tr '\n' ' ')" = "bad slow " ]
    printf '%s\n' --install-new --reinstall "$HOME/slow-1.0-noarch-1sb.tgz" -- |
        diff -u - "$SANDBOX/upgradepkg.log"
    no_build_area
}

# A branch where bad fails: needsbad needs it, top needs needsbad; ok1,
# ok2 (which needs ok1) and top2 need nothing failing.
keep_going_branch() {
    timed_recipe misc bad 0 BUILD=fail
    timed_recipe misc needsbad 0 REQUIRES=bad
    timed_recipe misc ok1 0
    timed_recipe misc ok2 0 REQUIRES=ok1
    timed_recipe system top 0 REQUIRES="needsbad ok2"
    trust_local_copy 15.0
}

keep_going_summary() {
    printf '%s\n' Summary: "bad 1.0: failed at build (TIME)" \
        "needsbad 1.0: not built (needs bad)" "ok1 1.0: installed (TIME)" \
        "ok2 1.0: installed (TIME)" "top 1.0: not built (needs bad)" \
        "2 installed, 1 failed, 2 not built in TIME."
}

@test "KEEP_GOING=yes, one at a time: the walk as ever, what needs the failed package not built, the rest built; status 1" {
    keep_going_branch
    settings_file KEEP_GOING=yes
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: bad (misc)
2: needsbad (misc)
3: ok1 (misc)
4: ok2 (misc)
5: top (system)
5 packages, 5 to build.
Build and install 5 packages? (y|n)
># bad (misc)
# bad (test recipe)
Using bad-1.0.tar.gz from the source cache.
building bad 1.0
Build of bad failed.
# ok1 (misc)
# ok1 (test recipe)
Using ok1-1.0.tar.gz from the source cache.
building ok1 1.0
# ok2 (misc)
# ok2 (test recipe)
Using ok2-1.0.tar.gz from the source cache.
building ok2 1.0

$(keep_going_summary)
EOF
    [ "$(events | sed -n 's/^start //p' | tr '\n' ' ')" = "bad ok1 ok2 " ]

    # Without it the same branch stops at bad.
    settings_file KEEP_GOING=no
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    grep -qxF 'Stopped at bad; not built: needsbad ok1 ok2 top.' "$BATS_TEST_TMPDIR/stdout"
}

@test "KEEP_GOING=yes beside others: no stop line, the same summary" {
    keep_going_branch
    settings_file KEEP_GOING=yes BUILD_JOBS=3
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    ! grep -q '^Stopped at' "$BATS_TEST_TMPDIR/stdout"
    [ "$(sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout")" = "$(keep_going_summary)" ]
    grep -qxF 'bad 1.0: failed at build (TIME)' <(before_summary)
    [ "$(events | sed -n 's/^start //p' | sort | tr '\n' ' ')" = "bad ok1 ok2 " ]
    [ "$(grep -c '^--$' "$SANDBOX/upgradepkg.log")" -eq 2 ]
}

@test "an interrupt during builds side by side ends every build; the plan stops and leaves no build area" {
    for name in one two three; do
        timed_recipe misc "$name" 60
    done
    timed_recipe system top 0 REQUIRES="one two three"
    trust_local_copy 15.0
    settings_file BUILD_JOBS=3 KEEP_GOING=yes
    start_in_group 'y\n' deps-install top
    for _ in $(seq 100); do
        [ "$(events | grep -c '^start ')" -lt 3 ] || break
        sleep 0.1
    done
    [ "$(events | grep -c '^start ')" -eq 3 ]

    interrupt_group
    [ "$status" -eq 1 ]
    untimed
    [ "$(grep -c '^[a-z]* 1\.0: failed at build (TIME)$' <(before_summary))" -eq 3 ]
    grep -qE '^Stopped at (one|two|three); not built: top\.$' "$BATS_TEST_TMPDIR/stdout"
    [ "$(sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout" | tail -n 2)" = \
      "$(printf '%s\n' "top 1.0: not built (needs one two three)" \
         "0 installed, 3 failed, 1 not built in TIME.")" ]
    no_build_area
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

@test "NICE: every build runs at that niceness, from 10 up in the idle I/O class; upgradepkg as before" {
    timed_recipe misc niced 0
    timed_recipe misc other 0
    timed_recipe system top 0 REQUIRES="niced other"
    for name in niced other top; do
        category=misc
        [ $name != top ] || category=system
        sed -i "3a io=other; ionice -p \$\$ | grep -q '^idle' && io=idle\\
printf 'priority %s %s %s\\\\n' $name \"\$(cut -d ' ' -f 19 /proc/self/stat)\" \$io >$SANDBOX/events.fifo" \
            "$lc/$category/$name/$name.SlackBuild"
    done
    cp "$SANDBOX/bin/upgradepkg" "$BATS_TEST_TMPDIR/upgradepkg"
    sed -i "2a printf 'upgradepkg priority %s\\\\n' \"\$(cut -d ' ' -f 19 /proc/self/stat)\" >'$SANDBOX/events.fifo'" \
        "$SANDBOX/bin/upgradepkg"
    trust_local_copy 15.0
    # NICE level, BUILD_JOBS, the I/O class the builds show.
    while read -r nice jobs io; do
        if [ "$nice" = none ]; then no_settings; else settings_file "NICE=$nice" "BUILD_JOBS=$jobs"; fi
        forget_events
        run_pkgkiln_split 'y\n' deps-install top
        [ "$status" -eq 0 ]
        [ "$nice" != none ] || nice=0
        [ "$(events | sed -n 's/^priority //p' | sort)" = "$(printf "%s $nice $io\n" niced other top)" ]
        [ "$(events | sed -n 's/^upgradepkg priority //p' | sort -u)" = 0 ]
    done <<'CASES'
none 1 other
5 1 other
9 2 other
10 2 idle
19 1 idle
CASES
    # install and force-install builds too.
    settings_file NICE=12
    forget_events
    run_pkgkiln_split '' force-install niced
    [ "$status" -eq 0 ]
    [ "$(events | sed -n 's/^priority //p')" = "niced 12 idle" ]
}
