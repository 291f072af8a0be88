#!/usr/bin/env bats
# The bash completion of pkgkiln.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/completion.bats

load helpers

setup() {
    release "Slackware 15.0"
    fresh_home
    # shellcheck source=completion/pkgkiln
    source "$BATS_TEST_DIRNAME/../../completion/pkgkiln"
}

# complete_words WORD...: completes the last WORD of the command line
# WORD... and prints the candidates one per line, sorted.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _pkgkiln
    if [ ${#COMPREPLY[@]} -gt 0 ]; then
        printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
    fi
}

# The command words of the program's usage text, one per line.
usage_words() {
    run_pkgkiln help
    printf '%s\n' "${lines[@]:1}" | awk '{ gsub(/[{}]/, "", $2); print $2 }' | tr '|' '\n'
}

# The command words beyond the usage text (the manual page has them).
more_words() {
    printf '%s\n' deps deps-install outdated upgrade options search info required-by remove \
        rebuild-dependents fetch clean-sources repository
}

# A local copy of release 15.0 with the kinds of entries the search meets.
local_copy() {
    local top="$HOME/.pkgkiln/15.0"
    mkdir -p "$top/system/hello" "$top/system/hello-extra" "$top/system/.hidden" \
        "$top/system/..dots" "$top/libraries/libfoo" "$top/libraries/hello" \
        "$top/.git/hello-in-git" "$top/..cat/hello-dotcat" "$HOME/.pkgkiln/14.2/system/hello-old"
    : >"$top/system/hellofile"
    : >"$top/README.txt"
    ln -s ../libraries/libfoo "$top/system/hello-link"
    ln -s ../nowhere "$top/system/hello-dangling"
}

@test "the first word completes to the commands of the usage text and those beyond it" {
    [ "$(complete -p pkgkiln)" = "complete -F _pkgkiln pkgkiln" ]
    run complete_words pkgkiln ""
    [ "$output" = "$({ usage_words; more_words; } | LC_ALL=C sort)" ]

    while read -r typed expected; do
        run complete_words pkgkiln "$typed"
        [ "$output" = "$(printf '%s' "$expected" | tr ',' '\n')" ] ||
            { echo "typed '$typed': got '$output'"; return 1; }
    done <<'EOF'
f fetch,find,force-install
fe fetch
force force-install
in info,install
ins install
s search,sync
sy sync
h help
v version
c clean-sources
d deps,deps-install
deps deps,deps-install
deps- deps-install
o options,outdated
op options
u upgrade
r rebuild-dependents,remove,repository,required-by
re rebuild-dependents,remove,repository,required-by
rep repository
rem remove
req required-by
reb rebuild-dependents
Find
x
EOF
}

@test "the second word of find, install, force-install, deps, deps-install, info, required-by, rebuild-dependents and fetch completes to package names of the local copy" {
    local_copy
    # Without a prefix: exactly the names pkgkiln itself lists for "*".
    run_pkgkiln find '*'
    [ "$status" -eq 0 ]
    listed=$(printf '%s\n' "${lines[@]}" | sed -n 's/^[0-9]*: //p' | LC_ALL=C sort)
    [ "$listed" = "$(printf '%s\n' ..dots hello hello hello-dotcat hello-extra hello-link libfoo)" ]
    for command in find install force-install deps deps-install info required-by rebuild-dependents fetch; do
        run complete_words pkgkiln "$command" ""
        [ "$output" = "$listed" ] || { echo "$command: got '$output'"; return 1; }
    done

    while read -r typed expected; do
        run complete_words pkgkiln install "$typed"
        [ "$output" = "$(printf '%s' "$expected" | tr ',' '\n')" ] ||
            { echo "typed '$typed': got '$output'"; return 1; }
    done <<'EOF'
hel hello,hello,hello-dotcat,hello-extra,hello-link
hello- hello-dotcat,hello-extra,hello-link
lib libfoo
. ..dots
h* 
Hel
EOF

    # Called in this shell (errexit on), it leaves the shell's options as
    # they were.
    shopt -s nullglob
    shopt -u dotglob
    complete_words pkgkiln find hello- >/dev/null
    [ "${COMPREPLY[*]}" != "" ]
    [ "$(shopt -p nullglob dotglob)" = "$(printf '%s\n' 'shopt -s nullglob' 'shopt -u dotglob')" ]
}

@test "the second word of remove completes to the installed packages built from the repository" {
    local_copy
    package_db app-1.0-x86_64-1sb app-extra-2.0-noarch-1_SBo py-multi-part-1.0-x86_64-2_SBo \
        slackware-own-15.0-x86_64-1 three-fields-1sb other-tag-1.0-x86_64-1alien
    mkdir /var/log/packages/dir-1.0-x86_64-1sb
    ln -s app-1.0-x86_64-1sb /var/log/packages/link-1.0-x86_64-1sb
    run complete_words pkgkiln remove ""
    [ "$output" = "$(printf '%s\n' app app-extra py-multi-part)" ]
    while read -r typed expected; do
        run complete_words pkgkiln remove "$typed"
        [ "$output" = "$(printf '%s' "$expected" | tr ',' '\n')" ] ||
            { echo "typed '$typed': got '$output'"; return 1; }
    done <<'EOF'
app app,app-extra
app- app-extra
app-1
py py-multi-part
slack
three
other
dir
link
hello
EOF
}

@test "package names come from the release that pkgkiln itself finds in /etc/slackware-version" {
    for release in 13.37 14.0 14.1 14.2 15.0; do
        mkdir -p "$HOME/.pkgkiln/$release/system/pkg-$release"
    done
    long=$(printf 'x%.0s' $(seq 251))
    # The release file (printf %b), then the release; "-" for none.
    while IFS='|' read -r content expected; do
        printf '%b' "$content" >/etc/slackware-version
        run_pkgkiln find
        if [ "$expected" = - ]; then
            [ "$output" = "Unknown Slackware version. Bye!" ]
        else
            [ "${lines[0]}" = "PkgKiln 0.2.2 (Slackware Linux $expected)" ]
        fi
        wanted=pkg-$expected
        [ "$expected" != - ] || wanted=
        run complete_words pkgkiln find ""
        [ "$output" = "$wanted" ] || { echo "release file '$content': got '$output'"; return 1; }
    done <<EOF
Slackware 15.0\n|15.0
Slackware 14.2\n|14.2
Slackware 13.37\n|13.37
Slackware 15.0 (was 14.2)\n|14.2
Slackware 14.1\nSlackware 15.0\n|15.0
Slackware 15.0\n\n|-
Slackware 14.0\r\nSlackware 14.1\r\n|14.1
Slackware 14.0\rSlackware 14.1|14.1
Slackware 13.0\n|-
|-
${long}15.0\n|15.0
${long}x15.0\n|-
EOF

    no_release
    run complete_words pkgkiln find ""
    [ "$output" = "" ]
}

@test "nothing is offered past a package name, nor after the other commands" {
    local_copy
    while read -r -a words; do
        run complete_words "${words[@]}" ""
        [ "$output" = "" ] || { echo "after '${words[*]}': got '$output'"; return 1; }
    done <<'EOF'
pkgkiln install hello
pkgkiln find hello
pkgkiln deps hello
pkgkiln deps-install hello
pkgkiln info hello
pkgkiln required-by hello
pkgkiln remove hello
pkgkiln rebuild-dependents hello
pkgkiln fetch hello
pkgkiln clean-sources
pkgkiln search hello
pkgkiln search
pkgkiln sync
pkgkiln outdated
pkgkiln upgrade
pkgkiln help
pkgkiln version
pkgkiln Install
pkgkiln bogus
EOF
}

@test "options completes package names, the local recipes among them, then clear" {
    local_copy
    mkdir -p /etc/pkgkiln/local/hello-mine /etc/pkgkiln/local/.hidden-mine /srv/own/hello-srv
    : >/etc/pkgkiln/local/hello-file
    run complete_words pkgkiln options hello-
    [ "$output" = "$(printf '%s\n' hello-dotcat hello-extra hello-link hello-mine)" ]
    run complete_words pkgkiln install hello-m
    [ "$output" = hello-mine ]
    # The settings file's LOCAL_DIR, its last line, quotes taken off.
    printf '%s\n' "LOCAL_DIR=/etc/pkgkiln/local" 'LOCAL_DIR="/srv/own"' >/etc/pkgkiln.conf
    run complete_words pkgkiln deps hello-
    [ "$output" = "$(printf '%s\n' hello-dotcat hello-extra hello-link hello-srv)" ]
    rm -rf /etc/pkgkiln.conf /etc/pkgkiln /srv/own

    run complete_words pkgkiln options hello c
    [ "$output" = clear ]
    run complete_words pkgkiln options hello ""
    [ "$output" = clear ]
    run complete_words pkgkiln options hello JACK=on ""
    [ "$output" = "" ]
}
