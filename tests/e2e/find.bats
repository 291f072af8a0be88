#!/usr/bin/env bats
# The package search: `pkgkiln find TERM`, and the listing that `install`
# and `force-install` print before their walk.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/find.bats
#
# The trees are built straight in the local copy, $HOME/.pkgkiln/15.0.  The
# file system lists a directory in no promised order, so listings of more
# than one name are compared as sets; their numbers must still run 1, 2, 3...
# in output order.

load helpers

banner="PkgKiln 0.2.2 (Slackware Linux 15.0)"

setup() {
    release "Slackware 15.0"
    fresh_home
    branch="$HOME/.pkgkiln/15.0"
}

# pkgdirs CATEGORY/NAME...: package directories in the branch.
pkgdirs() {
    local dir
    for dir in "$@"; do
        mkdir -p "$branch/$dir" || return
    done
}

# pkgkiln_exact ARGS...: pkgkiln as root with empty input; its standard
# output kept byte for byte (trailing empty lines too) for stdout_is.
pkgkiln_exact() {
    _need_pkgkiln || return
    status=0
    env USER=root "$PKGKILN" "$@" </dev/null >"$BATS_TEST_TMPDIR/stdout" \
        2>"$BATS_TEST_TMPDIR/stderr" || status=$?
}

# stdout_is: the output of pkgkiln_exact is exactly the text on stdin, and
# nothing went to standard error.
stdout_is() {
    diff -u - "$BATS_TEST_TMPDIR/stdout" || return
    diff -u /dev/null "$BATS_TEST_TMPDIR/stderr"
}

# listing_is HEAD NAME...: $output is HEAD, then one line "I: NAME" per NAME
# in any order, I counting 1, 2, 3... down the output, then the count line.
listing_is() {
    local head=$1 line i=0 rows names=()
    shift
    if [[ "$output" != "$head"$'\n'* ]]; then
        printf 'output does not start with:\n%s\noutput:\n%s\n' "$head" "$output" >&2
        return 1
    fi
    mapfile -t rows <<<"${output#"$head"$'\n'}"
    if [ "${rows[-1]}" != "Found $# matches." ]; then
        printf 'last line is "%s", not "Found %s matches."\n' "${rows[-1]}" $# >&2
        return 1
    fi
    unset 'rows[-1]'
    for line in "${rows[@]}"; do
        i=$((i + 1))
        if [[ "$line" != "$i: "* ]]; then
            printf 'line %s of the listing reads "%s"\n' $i "$line" >&2
            return 1
        fi
        names+=("${line#"$i: "}")
    done
    diff -u <(printf '%s\n' "$@" | LC_ALL=C sort) \
        <(printf '%s\n' "${names[@]}" | LC_ALL=C sort)
}

# finds TERM NAME...: `pkgkiln find TERM` exits 0 and lists exactly NAME...
finds() {
    local term=$1
    shift
    run_pkgkiln find "$term"
    if [ "$status" -ne 0 ]; then
        printf 'find "%s": exit status %s\n%s\n' "$term" "$status" "$output" >&2
        return 1
    fi
    listing_is "$banner"$'\n\n'"Search results for \"$term\":" "$@" ||
        { printf '(for find "%s")\n' "$term" >&2; return 1; }
}

@test "no branch directory yet: find prints the heading and no matches" {
    pkgkiln_exact find hello
    [ "$status" -eq 0 ]
    stdout_is <<EOF
$banner

Search results for "hello":
Found 0 matches.
EOF
    [ -z "$(commands)" ]
}

@test "install and force-install without matches stop after the count line" {
    for command in install force-install; do
        for tree in "no branch" "no match"; do
            fresh_home
            [ "$tree" = "no branch" ] || pkgdirs system/hello
            pkgkiln_exact "$command" nosuch
            echo "$command, $tree" >&2
            [ "$status" -eq 0 ]
            stdout_is <<EOF
$banner

Found 0 matches.
EOF
            [ -z "$(commands)" ]
        done
    done
}

@test "an empty or missing term prints nothing after the banner" {
    pkgdirs system/hello
    for command in find install force-install; do
        echo "pkgkiln $command" >&2
        pkgkiln_exact "$command"
        [ "$status" -eq 0 ]
        printf '%s\n\n' "$banner" | stdout_is

        echo "pkgkiln $command ''" >&2
        pkgkiln_exact "$command" ''
        [ "$status" -eq 0 ]
        printf '%s\n\n' "$banner" | stdout_is
    done
    [ -z "$(commands)" ]
}

@test "one match" {
    pkgdirs system/hello system/zlib libraries/libpng
    run_pkgkiln find hello
    [ "$status" -eq 0 ]
    expected=$(cat <<EOF
$banner

Search results for "hello":
1: hello
Found 1 matches.
EOF
)
    [ "$output" = "$expected" ]
}

@test "the term matches inside names; * and ? are wildcards, [ and \\ literal, case counts" {
    pkgdirs system/hello system/Hello-GTK libraries/libhello system/abc system/axc \
        'system/a[b]c' 'system/a\b' libraries/ab
    finds hello         hello libhello
    finds Hello         Hello-GTK
    finds HELLO
    finds 'h*o'         hello libhello
    finds 'a?c'         abc axc
    finds '??????'      libhello Hello-GTK
    finds '*'           hello Hello-GTK libhello abc axc 'a[b]c' 'a\b' ab
    finds '[b]'         'a[b]c'
    finds '[a-z]'
    # shellcheck disable=SC1003 # a lone backslash
    finds '\'           'a\b'
    finds '\b'          'a\b'
    # Categories are not searched, and a term never reaches across levels.
    finds system
    finds libraries
    finds system/hello
    finds /hello
    finds hello/
}

@test "the same name under two categories is listed twice, category by category" {
    pkgdirs alpha/dup alpha/dup-alpha beta/dup beta/dup-beta gamma/other
    finds dup  dup dup-alpha dup dup-beta
    # Each category's matches come together, whichever category is first.
    mapfile -t rows <<<"$output"
    first=$(printf '%s\n' "${rows[3]#1: }" "${rows[4]#2: }" | sort | paste -sd' ')
    second=$(printf '%s\n' "${rows[5]#3: }" "${rows[6]#4: }" | sort | paste -sd' ')
    case "$first|$second" in
    "dup dup-alpha|dup dup-beta" | "dup dup-beta|dup dup-alpha") ;;
    *) echo "categories interleaved: $first|$second" >&2; false ;;
    esac
}

@test "hidden entries, plain files and dangling links are passed over at both levels; links to directories count" {
    pkgdirs system/pkg-plain system/.pkg-hidden system/..pkg-dots \
        .hidden/pkg-in-hidden ..dots/pkg-in-dots
    mkdir -p "$HOME/elsewhere/pkg-target" "$HOME/elsewhere/cat/pkg-in-linked"
    ln -s "$HOME/elsewhere/pkg-target" "$branch/system/pkg-link"
    : >"$branch/system/pkg-file"
    ln -s pkg-file "$branch/system/pkg-filelink"
    ln -s "$HOME/nowhere" "$branch/system/pkg-dangling"
    ln -s "$HOME/elsewhere/cat" "$branch/linked"
    : >"$branch/catfile"
    ln -s "$HOME/nowhere" "$branch/dangling"
    # Files directly in the branch directory are neither categories nor packages.
    : >"$branch/pkg-top"
    ln -s pkg-top "$branch/pkg-toplink"

    finds pkg      pkg-plain ..pkg-dots pkg-link pkg-in-dots pkg-in-linked
    # A link is found by its own name, not its target's.
    finds target
    # "." and ".." are neither categories nor packages.
    finds .        ..pkg-dots
    finds ..       ..pkg-dots
}

@test "more than a thousand matches: numbered throughout, each name as often as it exists" {
    mkdir -p "$branch"/cat1/p{0000..0399} "$branch"/cat2/p{0200..0599} \
        "$branch"/cat3/p{0000..0399} "$branch"/cat{1,2,3}/other
    names=(p{0000..0399} p{0200..0599} p{0000..0399})
    [ ${#names[@]} -eq 1200 ]
    finds p0 "${names[@]}"
}

@test "names with a blank, a quote, a high byte and 255 bytes are printed whole" {
    long=$(printf 'n%.0s' {1..251})-255
    [ ${#long} -eq 255 ]
    pkgdirs "odd/has blank" "odd/it's" $'odd/caf\xc3\xa9' "odd/$long"
    finds '*'            "has blank" "it's" $'caf\xc3\xa9' "$long"
    finds ' '            "has blank"
    finds "'"            "it's"
    finds $'\xc3\xa9'    $'caf\xc3\xa9'
    # "?" is one byte, not one character.
    finds $'f?\xa9'      $'caf\xc3\xa9'
    finds -255           "$long"
    finds "$long"        "$long"
}

@test "install lists its matches without the heading, then an empty line, then the walk" {
    mkdir -p "$branch/system"
    cp -R "$BATS_TEST_DIRNAME/../fixtures/repo/15.0/system/hello" "$branch/system/"
    pkgdirs libraries/zlib
    run_pkgkiln install hello
    expected=$(cat <<EOF
$banner

1: hello
Found 1 matches.

# hello (system)
EOF
)
    [[ "$output" == "$expected"$'\n'* ]]
}
