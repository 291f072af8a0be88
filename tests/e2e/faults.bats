#!/usr/bin/env bats
# pkgkiln when its surroundings fail or are odd: closed and full output,
# closed or empty input, unreadable and looping local copies, strange
# recipe files, very many or very long names, SIGCHLD ignored, a HOME past
# the path length limit.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/faults.bats

load helpers

setup() {
    release "Slackware 15.0"
    fresh_home
    BRANCH=$HOME/.pkgkiln/15.0
}

# record CMD...: runs CMD with the caller's stdin; its stdout and stderr go
# byte for byte into the files stdout and stderr of the test's directory,
# its exit status into $status.
record() {
    status=0
    "$@" >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" || status=$?
}

# to_dev_full CMD...: CMD with its stdout on /dev/full.
to_dev_full() {
    "$@" >/dev/full
}

# stdout_is: the recorded stdout is exactly what stdin holds.
stdout_is() {
    diff -u - "$BATS_TEST_TMPDIR/stdout"
}

stderr_is_empty() {
    diff -u /dev/null "$BATS_TEST_TMPDIR/stderr"
}

# stderr_is_report MESSAGE: the recorded stderr is exactly the I/O failure
# report with "EInOutError: MESSAGE".
stderr_is_report() {
    local hex='[$][0-9A-Fa-f]{16}' report pattern
    report=$(cat "$BATS_TEST_TMPDIR/stderr"; printf .)
    pattern="^An unhandled exception occurred at $hex:"$'\n'"EInOutError: $1"$'\n'"  $hex"$'\n\n'"[.]\$"
    if ! [[ $report =~ $pattern ]]; then
        printf 'not the report for "%s"; stderr was:\n%s\n' "$1" "${report%.}" >&2
        return 1
    fi
}

# find_listing_is TERM NAME...: the recorded stdout is the banner and the
# result of `find TERM` listing exactly NAME... (in any order, as the file
# system gives it), numbered 1..N in the program's own order.
find_listing_is() {
    local term=$1 out=$BATS_TEST_TMPDIR/stdout
    shift
    diff -u - <(head -n 3 "$out") <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

Search results for "$term":
EOF
    [ "$(wc -l <"$out")" -eq $(($# + 4)) ]
    [ "$(tail -n 1 "$out")" = "Found $# matches." ]
    awk -v n=$# 'NR > 3 && NR <= n + 3 && index($0, (NR - 3) ": ") != 1 {
        print "not numbered in turn: " $0; bad = 1 } END { exit bad }' "$out"
    diff -u <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi | sort) \
        <(awk -v n=$# 'NR > 3 && NR <= n + 3 { sub(/^[0-9]+: /, ""); print }' "$out" | sort)
}

# system_recipe NAME: a recipe put straight into the local copy as
# system/NAME, whose build makes a real package NAME-1.0-noarch-1$TAG.tgz in
# $OUTPUT and says nothing; its source NAME-1.0.tar.gz is on the download host.
system_recipe() {
    local name=$1 dir=$BRANCH/system/$1 md5
    mkdir -p "$dir"
    www_file "$name-1.0.tar.gz" "the source of $name"
    md5=$(www_md5 "$name-1.0.tar.gz")
    printf '%s (a test recipe)\nBuilt by the fault tests.\n' "$name" >"$dir/README"
    printf '%s\n' "PRGNAM=\"$name\"" 'VERSION="1.0"' \
        "DOWNLOAD=\"http://files.test/$name-1.0.tar.gz\"" "MD5SUM=\"$md5\"" >"$dir/$name.info"
    cat >"$dir/$name.SlackBuild" <<EOF
#!/bin/sh
mkdir -p "\$TMP/pkg" && tar -C "\$TMP/pkg" -czf "\$OUTPUT/$name-1.0-noarch-1\$TAG.tgz" .
EOF
}

# untouched NAME: system/NAME holds only its recipe, nothing was built or
# installed, and no build area is left in the work directory.
untouched() {
    [ "$(ls -A "$BRANCH/system/$1")" = "$(printf '%s\n' README "$1.SlackBuild" "$1.info")" ]
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' 15.0 run.lock trustedkeys.gpg)" ]
    [ "$(ls -A "$HOME")" = .pkgkiln ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

# built_and_installed NAME: the commands of a good build of system/NAME ran,
# in order; the package file was handed to upgradepkg; the source and the
# build area are gone and the recipe stays.
built_and_installed() {
    local path=$BRANCH/system/$1/ tempdir
    tempdir=$(commands | sed -n "s|^cd .* TMP='\([^']*\)' OUTPUT=.*|\1|p")
    [[ $tempdir =~ ^"$HOME/.pkgkiln/"[0-9]{1,6}$ ]]
    diff -u - <(commands) <<EOF
$(list_check)
wget -nc 'http://files.test/$1-1.0.tar.gz' -O '$path$1-1.0.tar.gz'
chmod +x '$path$1.SlackBuild'
cd '$path' && TAG=sb TMP='$tempdir' OUTPUT=~ '$path$1.SlackBuild'
rm -fr '$tempdir' > /dev/null 2>&1
rm -fr '$path$1-1.0.tar.gz' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/$1-1.0-noarch-1sb.tgz'
EOF
    diff -u - "$SANDBOX/upgradepkg.log" <<EOF
--install-new
--reinstall
$HOME/$1-1.0-noarch-1sb.tgz
--
EOF
    tar -tzf "$HOME/$1-1.0-noarch-1sb.tgz" >/dev/null
    [ "$(ls -A "$path")" = "$(printf '%s\n' README "$1.SlackBuild" "$1.info")" ]
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' 15.0 run.lock trustedkeys.gpg)" ]
}

# What force-install of system/tiny shows when all goes well.
tiny_walk() {
    cat <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: tiny
Found 1 matches.

# tiny (system)
# tiny (a test recipe)
# Built by the fault tests.

EOF
}

# closed_pipe_status CMD...: runs CMD, stdin empty, stderr into the test's
# stderr file, stdout into a pipe whose reader exits without reading a
# byte; prints CMD's status as bash gives it.
closed_pipe_status() {
    bash -c '"$@" </dev/null | true; echo "${PIPESTATUS[0]}"' closed_pipe_status "$@" \
        2>"$BATS_TEST_TMPDIR/stderr"
}

@test "stdout a pipe nobody reads: find ends by SIGPIPE, silently; with SIGPIPE ignored it reports Disk Full" {
    # About 330 kB of listing: far more than a pipe holds, so pkgkiln
    # writes on after the reader is gone, whenever that happens.
    mkdir -p "$BRANCH/system"
    mkdir "$BRANCH/system/"x{1..3000}-"$(printf '%0100d' 0)"

    [ "$(closed_pipe_status env --default-signal=PIPE USER=root "$PKGKILN" find x)" = 141 ]
    stderr_is_empty

    [ "$(closed_pipe_status env --ignore-signal=PIPE USER=root "$PKGKILN" find x)" = 217 ]
    stderr_is_report "Disk Full"

    [ "$(find "$BRANCH/system" -mindepth 1 | wc -l)" -eq 3000 ]
    [ -z "$(commands)" ]
}

@test "stdout /dev/full during an install walk: Disk Full before the first command runs" {
    system_recipe tiny
    trust_local_copy 15.0

    # force-install fails at the first command, install at its question.
    for cmd in force-install install; do
        echo y >"$BATS_TEST_TMPDIR/stdin"
        record to_dev_full env USER=root "$PKGKILN" "$cmd" tiny <"$BATS_TEST_TMPDIR/stdin"
        [ "$status" -eq 217 ]
        stderr_is_report "Disk Full"
        [ -z "$(commands)" ]
        untouched tiny
    done
}

@test "stdin closed: install stops at its question with Invalid file handle, force-install builds" {
    system_recipe tiny
    trust_local_copy 15.0

    record env USER=root "$PKGKILN" install tiny <&-
    [ "$status" -eq 217 ]
    # The question, then the prompt without a line end.
    { tiny_walk | sed '$d'; printf '%s\n%s' 'Install package "tiny"? (y|n)' '>'; } | stdout_is
    stderr_is_report "Invalid file handle"
    [ "$(commands)" = "$(list_check)" ]
    untouched tiny
    forget_commands

    record env USER=root "$PKGKILN" force-install tiny <&-
    [ "$status" -eq 0 ]
    tiny_walk | stdout_is
    built_and_installed tiny
}

@test "stdin at its end: install takes it as no, runs nothing and exits 0" {
    system_recipe tiny
    trust_local_copy 15.0

    record env USER=root "$PKGKILN" install tiny </dev/null
    [ "$status" -eq 0 ]
    { tiny_walk | sed '$d'; printf '%s\n' 'Install package "tiny"? (y|n)' '>'; } | stdout_is
    stderr_is_empty
    [ "$(commands)" = "$(list_check)" ]
    untouched tiny
}

@test "an unreadable category yields nothing, silently; an unreadable branch finds nothing" {
    mkdir -p "$BRANCH/locked/xl1" "$BRANCH/locked/xl2" "$BRANCH/open/xo1" "$BRANCH/other/xo2"
    chmod 000 "$BRANCH/locked" "$BRANCH/other/xo2"
    # Root reads everything; without these capabilities the modes count.
    no_dac=(setpriv "--inh-caps=-dac_override,-dac_read_search"
            "--bounding-set=-dac_override,-dac_read_search")

    record env USER=root "$PKGKILN" find x </dev/null
    [ "$status" -eq 0 ]
    find_listing_is x xl1 xl2 xo1 xo2

    # A package directory that cannot be read is still a match.
    record "${no_dac[@]}" env USER=root "$PKGKILN" find x </dev/null
    [ "$status" -eq 0 ]
    find_listing_is x xo1 xo2
    stderr_is_empty

    chmod 000 "$BRANCH"
    record "${no_dac[@]}" env USER=root "$PKGKILN" find x </dev/null
    [ "$status" -eq 0 ]
    find_listing_is x
    stderr_is_empty
    [ -d "$BRANCH/locked/xl1" ]
    [ -d "$BRANCH/open/xo1" ]
}

@test "symbolic-link loops in the local copy: no hang, loops passed over, a link to a directory listed once" {
    mkdir -p "$BRANCH/system/xreal"
    ln -s self "$BRANCH/self"                   # a category linked to itself
    ln -s cb "$BRANCH/ca"                       # categories in a cycle
    ln -s ca "$BRANCH/cb"
    ln -s ../system "$BRANCH/system/xown"       # a package that is its own category
    ln -s xb "$BRANCH/system/xa"                # packages in a cycle
    ln -s xa "$BRANCH/system/xb"
    ln -s xloop "$BRANCH/system/xloop"          # a package linked to itself
    ln -s nowhere "$BRANCH/system/xgone"        # a dangling link

    record timeout 20 env USER=root "$PKGKILN" find x </dev/null
    [ "$status" -eq 0 ]
    find_listing_is x xown xreal
    stderr_is_empty
}

@test "README and .info with NUL bytes (shown as ?), 100,000-byte lines and no final line end" {
    system_recipe tiny
    dir=$BRANCH/system/tiny
    md5=$(www_md5 tiny-1.0.tar.gz)
    {
        printf 'nul:\0:here\n'
        printf '%253s' '' | tr ' ' a                # the shown part of the long line
        printf '%99747s\n' '' | tr ' ' b            # the rest of its 100,000 bytes
        printf 'tail\0end'
    } >"$dir/README"
    {
        printf 'PRGNAM="tiny"\nMAINTAINER="nul\0here"\n'
        printf '#%99999s\n' '' | tr ' ' x
        printf 'VERSION="1.0"\nMD5SUM="%s"\n' "$md5"
        printf 'DOWNLOAD="http://files.test/tiny-1.0.tar.gz"'
    } >"$dir/tiny.info"
    [ "$(wc -L <"$dir/README")" -eq 100000 ]
    [ "$(wc -L <"$dir/tiny.info")" -eq 100000 ]
    trust_local_copy 15.0

    record env USER=root "$PKGKILN" force-install tiny </dev/null
    [ "$status" -eq 0 ]
    {
        tiny_walk | head -n -3
        printf '# nul:?:here\n'
        printf '# '; printf '%253s\n' '' | tr ' ' a
        printf '# tail?end\n\n'
    } >"$BATS_TEST_TMPDIR/expected"
    if ! cmp "$BATS_TEST_TMPDIR/expected" "$BATS_TEST_TMPDIR/stdout"; then
        od -c "$BATS_TEST_TMPDIR/stdout" | head -n 30
        false
    fi
    [ "$(commands | sed -n 3p)" = "wget -nc 'http://files.test/tiny-1.0.tar.gz' -O '$dir/tiny-1.0.tar.gz'" ]
    built_and_installed tiny
}

@test "a branch of 50,000 package directories: all listed, numbered 1..50000" {
    names=()
    for c in 0 1 2 3 4 5 6 7 8 9; do
        mkdir -p "$BRANCH/c$c"
        mkdir "$BRANCH/c$c/p$c-"{1..5000}
        names+=("p$c-"{1..5000})
    done

    record env USER=root "$PKGKILN" find p </dev/null
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "Found 50000 matches." ]
    find_listing_is p "${names[@]}"
    # Category by category: each one's packages come together.
    [ "$(sed -n '4,50003s/^[0-9]*: p\([0-9]\)-.*/\1/p' "$BATS_TEST_TMPDIR/stdout" | uniq | wc -l)" -eq 10 ]
}

@test "started with SIGCHLD ignored: force-install still builds and installs" {
    system_recipe tiny
    trust_local_copy 15.0

    record env USER=root /usr/bin/python3 -c 'import os,signal,sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execv(sys.argv[1], sys.argv[1:])' \
        "$PKGKILN" force-install tiny </dev/null
    [ "$status" -eq 0 ]
    tiny_walk | stdout_is
    built_and_installed tiny
}

@test "255-byte search terms of wildcards against 255-byte names" {
    all_a=$(printf '%255s' '' | tr ' ' a)
    a127=a$(printf '%128s' '' | tr ' ' b)$(printf '%126s' '' | tr ' ' a)
    a126=b$(printf '%126s' '' | tr ' ' a)$(printf '%128s' '' | tr ' ' b)
    mkdir -p "$BRANCH/system/$all_a" "$BRANCH/system/$a127" "$BRANCH/system/$a126" "$BRANCH/system/short"
    stars=$(printf '%255s' '' | tr ' ' '*')
    # "*a*a...*a*": 255 bytes, 127 of them "a".
    many_a=$(printf '*a%.0s' {1..127})'*'
    for word in "$all_a" "$a127" "$a126" "$many_a"; do
        [ ${#word} -eq 255 ]
    done

    record timeout 20 env USER=root "$PKGKILN" find "$stars" </dev/null
    [ "$status" -eq 0 ]
    find_listing_is "$stars" "$all_a" "$a127" "$a126" short

    record timeout 20 env USER=root "$PKGKILN" find "$many_a" </dev/null
    [ "$status" -eq 0 ]
    find_listing_is "$many_a" "$all_a" "$a127"
}

@test "a HOME past the path length limit: Invalid filename when the work directory is made" {
    long_home=$BATS_TEST_TMPDIR$(printf '/level%04d' {1..410})
    # What the system says for such a path.
    run mkdir "$long_home/.pkgkiln"
    [[ $output == *"File name too long"* ]]

    HOME=$long_home record env USER=root "$PKGKILN" sync </dev/null
    [ "$status" -eq 217 ]
    stdout_is <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

EOF
    stderr_is_report "Invalid filename"
    [ -z "$(commands)" ]
    [ ! -e "$BATS_TEST_TMPDIR/level0001" ]
}
