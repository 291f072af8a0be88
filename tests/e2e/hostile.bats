#!/usr/bin/env bats
# A hostile repository: category names, package names, download addresses
# and archive names made to break out of the command lines pkgkiln hands to
# the shell. Each case shows the exact command lines, that no injected
# command ran (no canary file exists), and that nothing outside the package
# directory and the build area was written or removed. The last tests review
# each composed command line from the arguments and redirections the
# programs really received. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/hostile.bats
#
# Every injected command touches a file whose name starts with "canary":
# relative to the directory it would run in, or in $SANDBOX.

load helpers

setup() {
    release "Slackware 15.0"
    fresh_case
}

# A clean HOME and work area for the next case, with files that must stay:
# one in HOME, one in the local copy, another package directory, and a work
# area whose cwd/ is where pkgkiln runs.
fresh_case() {
    rm -rf "${BATS_TEST_TMPDIR:?}/home" "$BATS_TEST_TMPDIR/work"
    fresh_home
    lc=$HOME/.pkgkiln/15.0
    work=$BATS_TEST_TMPDIR/work
    mkdir -p "$work/cwd" "$lc/keep/neighbour"
    printf 'keep\n' | tee "$HOME/keep-me" "$lc/keep-me" "$lc/keep/neighbour/README" \
        "$work/keep-me" "$work/cwd/keep-me" >/dev/null
    # The run lock each install run takes; its file stays.
    : >"$HOME/.pkgkiln/run.lock"
    cd "$work/cwd" || return
}

# unescape TEXT: TEXT with \n and \033 escapes made bytes, as in the tables.
unescape() {
    printf '%b' "$1"
}

# Every file under HOME and the work area with type, size and modification
# time; directories by path only, since downloads and the build area change
# their times. A newline in a name is shown as "?".
snapshot() {
    find "$HOME" "$work" -type d -printf 'd %p\0' -o -printf '%y %s %T@ %p\0' |
        sort -z | tr '\0\n' '\n?'
}

# No injected command ran: no canary file in HOME, the work area or $SANDBOX.
no_canaries() {
    local found
    found=$(find "$HOME" "$work" -name 'canary*' -printf '%p\n')
    found+=$(find "$SANDBOX" -maxdepth 1 -name 'canary*' -printf '%p\n')
    if [ -n "$found" ]; then
        printf 'injected command left: %s\n' "$found"
        return 1
    fi
}

# unchanged_but [PACKAGE_FILE...]: the snapshot is the one in $before once
# the package files the build wrote are moved out of HOME.
unchanged_but() {
    local file
    for file in "$@"; do
        [ -f "$HOME/$file" ]
        mv -- "$HOME/$file" "$BATS_TEST_TMPDIR/"
    done
    diff -u <(printf '%s\n' "$before") <(snapshot)
}

# served PATH: the download host serves a small file at http://files.test/PATH.
served() {
    mkdir -p "$(dirname "$SANDBOX_WWW/$1")"
    printf 'source of %s\n' "$1" >"$SANDBOX_WWW/$1"
}

@test "category and package names with blanks, quotes, \$(...), backquotes, ';', '>', a leading '-' and newlines stay literal" {
    served src-1.0.tar.gz
    sum=$(www_md5 src-1.0.tar.gz)
    # category | package | the category and the package as they stand in
    # their shell words, a newline shown as \n.
    rows=0
    while IFS='|' read -r category_e name_e category_w name_w; do
        echo "case: $category_e | $name_e"
        rows=$((rows + 1))
        fresh_case
        category=$(unescape "$category_e")
        name=$(unescape "$name_e")
        local_recipe 15.0 "$category" "$name" DOWNLOAD=http://files.test/src-1.0.tar.gz \
            MD5SUM="$sum" SOURCES=src-1.0.tar.gz
        printf 'A hostile recipe.\n' >"$lc/$category/$name/README"
        local_recipe 15.0 "$category" neighbour
        trust_local_copy 15.0
        before=$(snapshot)

        run_pkgkiln_split '' force-install "$name"
        [ "$status" -eq 0 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $name
Found 1 matches.

# $name ($category)
# A hostile recipe.
building $name 1.0

EOF
        tmp=$(build_area)
        [ -n "$tmp" ]
        path=$lc/$category_w/$name_w
        expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/src-1.0.tar.gz' -O '$path/src-1.0.tar.gz'
chmod +x '$path/$name_w.SlackBuild'
cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/$name_w.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/src-1.0.tar.gz' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/$name_w-1.0-noarch-1sb.tgz'
EOF
        [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall "$HOME/$name-1.0-noarch-1sb.tgz" --)" ]
        unchanged_but "$name-1.0-noarch-1sb.tgz"
        no_canaries
    done <<'EOF'
my apps|it's|my apps|it'\''s
a;b|$(touch canary_n1)|a;b|$(touch canary_n1)
`touch canary_c1`|x;touch canary_n2;y|`touch canary_c1`|x;touch canary_n2;y
-rf|-n|-rf|-n
new\nlines|two\nlines|new\nlines|two\nlines
q';touch canary_c2;'|';touch canary_n3; echo '|q'\'';touch canary_c2;'\''|'\'';touch canary_n3; echo '\''
>canary_c3|x >canary_n4 2>&1 &|>canary_c3|x >canary_n4 2>&1 &
EOF
    [ "$rows" -eq 7 ]
}

@test "addresses and archive names with quotes, \$(...), backquotes, ';', '>' and a leading '-' stay literal" {
    # The address after http://files.test/ | the archive name | both as they
    # stand in their shell words. @S@ stands for $SANDBOX.
    rows=0
    while IFS='|' read -r url_path_e archive url_path_w archive_w; do
        echo "case: $url_path_e"
        rows=$((rows + 1))
        fresh_case
        url_path=${url_path_e//@S@/$SANDBOX}
        url_path_w=${url_path_w//@S@/$SANDBOX}
        served "$url_path"
        local_recipe 15.0 net fetch DOWNLOAD="http://files.test/$url_path" \
            MD5SUM="$(www_md5 "$url_path")" SOURCES="$archive"
        trust_local_copy 15.0
        before=$(snapshot)

        run_pkgkiln_split '' force-install fetch
        [ "$status" -eq 0 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: fetch
Found 1 matches.

# fetch (net)
# fetch (test recipe)
building fetch 1.0

EOF
        tmp=$(build_area)
        path=$lc/net/fetch
        expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/$url_path_w' -O '$path/$archive_w'
chmod +x '$path/fetch.SlackBuild'
cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/fetch.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/$archive_w' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/fetch-1.0-noarch-1sb.tgz'
EOF
        # The build found the archive under its literal name.
        tar -xzOf "$HOME/fetch-1.0-noarch-1sb.tgz" "./usr/doc/fetch-1.0/$archive" >"$BATS_TEST_TMPDIR/archive"
        cmp "$BATS_TEST_TMPDIR/archive" "$SANDBOX_WWW/$url_path"
        unchanged_but fetch-1.0-noarch-1sb.tgz
        no_canaries
    done <<'EOF'
it's.tar.gz|it's.tar.gz|it'\''s.tar.gz|it'\''s.tar.gz
a;touch${IFS}canary_f1;b.tgz|a;touch${IFS}canary_f1;b.tgz|a;touch${IFS}canary_f1;b.tgz|a;touch${IFS}canary_f1;b.tgz
$(touch${IFS}canary_f2).tgz|$(touch${IFS}canary_f2).tgz|$(touch${IFS}canary_f2).tgz|$(touch${IFS}canary_f2).tgz
`touch${IFS}canary_f3`.tgz|`touch${IFS}canary_f3`.tgz|`touch${IFS}canary_f3`.tgz|`touch${IFS}canary_f3`.tgz
x>canary_f4<y&.tgz|x>canary_f4<y&.tgz|x>canary_f4<y&.tgz|x>canary_f4<y&.tgz
';touch${IFS}canary_f5;'.tgz|';touch${IFS}canary_f5;'.tgz|'\'';touch${IFS}canary_f5;'\''.tgz|'\'';touch${IFS}canary_f5;'\''.tgz
-rf|-rf|-rf|-rf
d';touch${IFS}@S@/canary_u1;'$(touch${IFS}@S@/canary_u2)/f.tgz|f.tgz|d'\'';touch${IFS}@S@/canary_u1;'\''$(touch${IFS}@S@/canary_u2)/f.tgz|f.tgz
EOF
    [ "$rows" -eq 8 ]
}

@test "addresses without an archive name, with another scheme or none, or with a control byte are refused, shown harmless; nothing runs" {
    served src-1.0.tar.gz
    # The DOWNLOAD value | the address refused.
    rows=0
    while IFS='|' read -r download_e refused_e; do
        echo "case: $download_e"
        rows=$((rows + 1))
        fresh_case
        download=$(unescape "$download_e")
        refused=$(unescape "$refused_e")
        local_recipe 15.0 net refuse DOWNLOAD="$download" MD5SUM="$(www_md5 src-1.0.tar.gz)"
        trust_local_copy 15.0
        before=$(snapshot)

        run_pkgkiln_split '' force-install refuse
        [ "$status" -eq 1 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: refuse
Found 1 matches.

# refuse (net)
# refuse (test recipe)
Refusing download address for refuse: $refused

EOF
        [ "$(commands)" = "$(list_check)" ]
        [ ! -s "$SANDBOX/upgradepkg.log" ]
        unchanged_but
        no_canaries
    done <<'EOF'
http://files.test/|http://files.test/
http://files.test/src/..|http://files.test/src/..
http://files.test/src/.|http://files.test/src/.
https://files.test/..|https://files.test/..
ftp://files.test/|ftp://files.test/
--output-document=canary_o1|--output-document=canary_o1
-Ocanary_o2|-Ocanary_o2
-ehttp://files.test/src-1.0.tar.gz|-ehttp://files.test/src-1.0.tar.gz
file:///etc/passwd|file:///etc/passwd
files.test/src-1.0.tar.gz|files.test/src-1.0.tar.gz
http://files.test/a\033[2Jb.tgz|http://files.test/a?[2Jb.tgz
http://files.test/src-1.0.tar.gz file:///etc/passwd|file:///etc/passwd
EOF
    [ "$rows" -eq 12 ]
}

@test "an archive name that is a subdirectory of the package directory is neither downloaded into nor removed" {
    served patches
    local_recipe 15.0 net patched DOWNLOAD=http://files.test/patches MD5SUM="$(www_md5 patches)"
    path=$lc/net/patched
    mkdir "$path/patches"
    printf 'a fix\n' >"$path/patches/fix.diff"
    trust_local_copy 15.0
    before=$(snapshot)

    run_pkgkiln_split '' force-install patched
    [ "$status" -eq 1 ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: patched
Found 1 matches.

# patched (net)
# patched (test recipe)
Download of patches failed.
Trying the source archive for patches.
The source archive has no good copy of patches.

EOF
    tmp=$(build_area)
    # The source archive's try leaves the directory alone too.
    sum=$(www_md5 patches)
    expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/patches' -O '$path/patches'
wget -nc 'https://slackware.uk/sbosrcarch/by-md5/${sum:0:1}/${sum:1:1}/$sum/patches' -O '$path/patches'
rm -fr '$tmp' > /dev/null 2>&1
EOF
    [ "$(cat "$path/patches/fix.diff")" = "a fix" ]
    unchanged_but
    no_canaries
}

# The review. Programs named in a recording directory first on PATH write
# how they were called to $ARGV_LOG (a newline in an argument shown as \n),
# with where their standard input, output and error point, then run the real
# program.
record_calls() {
    local bin="$BATS_TEST_TMPDIR/bin" program
    mkdir -p "$bin"
    for program in "$@"; do
        cat >"$bin/$program" <<EOF
#!/bin/bash
streams="<\$(readlink /proc/\$\$/fd/0) >\$(readlink /proc/\$\$/fd/1) 2>\$(readlink /proc/\$\$/fd/2)"
{
    printf '%s' $program
    for arg in "\$@"; do
        printf ' [%s]' "\${arg//\$'\\n'/\\\\n}"
    done
    printf ' %s\\n' "\$streams"
} >>"\$ARGV_LOG"
exec $(command -v "$program") "\$@"
EOF
        chmod +x "$bin/$program"
    done
    export ARGV_LOG="$BATS_TEST_TMPDIR/argv.log" PATH="$bin:$PATH"
    : >"$ARGV_LOG"
}

# called PROGRAM: the recorded calls of PROGRAM.
called() {
    grep "^$1 " "$ARGV_LOG"
}

# shown TEXT: TEXT as the records show it, a newline as \n.
shown() {
    printf '%s\n' "${1//$'\n'/\\n}"
}

# One build of a recipe whose category, package name, address, archive name
# and version all try to add a word, a command, an option and a redirection.
# Sets category, name, address, archive, version, older (the version of a
# second package file the build writes) and their *_w forms as they stand in
# shell words, path and sb (the package directory and its SlackBuild, each
# also as *_w), and tmp.
review_build() {
    local values
    values=$(cat <<'EOF'
-c ';touch canary_c1;' $(touch canary_c2) `touch canary_c3` >canary_c4 &
-c '\'';touch canary_c1;'\'' $(touch canary_c2) `touch canary_c3` >canary_c4 &
-n ';touch canary_n1;' $(touch canary_n2) `touch canary_n3` >canary_n4 &\nx
-n '\'';touch canary_n1;'\'' $(touch canary_n2) `touch canary_n3` >canary_n4 &\nx
u';touch${IFS}canary_u1;'$(touch${IFS}canary_u2)`touch${IFS}canary_u3`>canary_u4&/f';touch${IFS}canary_f1;'$(touch${IFS}canary_f2)`touch${IFS}canary_f3`>canary_f4&-O.tgz
u'\'';touch${IFS}canary_u1;'\''$(touch${IFS}canary_u2)`touch${IFS}canary_u3`>canary_u4&/f'\'';touch${IFS}canary_f1;'\''$(touch${IFS}canary_f2)`touch${IFS}canary_f3`>canary_f4&-O.tgz
1.0';touch canary_v1;'$(touch canary_v2)>canary_v3 &
1.0'\'';touch canary_v1;'\''$(touch canary_v2)>canary_v3 &
0.9'`touch canary_v4`
0.9'\''`touch canary_v4`
EOF
)
    local -a v
    mapfile -t v <<<"$values"
    category=${v[0]} category_w=${v[1]}
    name=$(unescape "${v[2]}") name_w=${v[3]}
    served "${v[4]}"
    address=http://files.test/${v[4]} address_w=http://files.test/${v[5]}
    archive=${v[4]##*/} archive_w=${v[5]##*/}
    version=${v[6]} version_w=${v[7]}
    path=$lc/$category/$name path_w=$lc/$category_w/$name_w
    sb=$path/$name.SlackBuild sb_w=$path_w/$name_w.SlackBuild

    local_recipe 15.0 "$category" "$name" VERSION="$version" DOWNLOAD="$address" \
        MD5SUM="$(www_md5 "${v[4]}")" SOURCES="$archive"
    # The build records how it was started, on its standard error (confined,
    # it cannot write $ARGV_LOG), then builds as usual and also writes the
    # package file of an older hostile version.
    sed -i '2r /dev/stdin' "$sb" <<'EOF'
streams="<$(readlink /proc/$$/fd/0) >$(readlink /proc/$$/fd/1) 2>$(readlink /proc/$$/fd/2)"
{
    printf 'build'
    for arg in "$0" "$@"; do printf ' [%s]' "${arg//$'\n'/\\n}"; done
    directory=$(pwd -P)
    printf ' cwd=[%s] TAG=[%s] TMP=[%s] OUTPUT=[%s] %s\n' "${directory//$'\n'/\\n}" "$TAG" "$TMP" "$OUTPUT" "$streams"
} >&2
EOF
    older=${v[8]} older_w=${v[9]}
    printf 'tar -C "$pkg" -czf "$OUTPUT/$name-"%q"-noarch-1$TAG.tgz" .\n' "$older" >>"$sb"
    trust_local_copy 15.0
    before=$(snapshot)
    record_calls wget chmod rm

    run_pkgkiln_split '' force-install "$name"
    [ "$status" -eq 0 ]
    [[ "$output" == *$'\n'"building $name $version" ]]
    tmp=$(build_area)
    [ -n "$tmp" ]
    [ "$(commands | wc -l)" -eq 8 ]
    [ "$(commands | sed -n 1,2p)" = "$(list_check)" ]
    unchanged_but "$name-$older-noarch-1sb.tgz" "$name-$version-noarch-1sb.tgz"
    no_canaries
}

@test "review: rsync in sync takes nothing from the repository or the release line; HOME stays one word" {
    home_e="home ';touch canary_h1;' \$(touch canary_h2) \`touch canary_h3\` >canary_h4"
    home_w="home '\\'';touch canary_h1;'\\'' \$(touch canary_h2) \`touch canary_h3\` >canary_h4"
    export HOME="$BATS_TEST_TMPDIR/$home_e"
    mkdir -p "$HOME"
    printf 'Slackware 14.2\nSlackware 15.0 $(touch canary_r1) `touch canary_r2`;touch canary_r3 >canary_r4\n' >/etc/slackware-version
    mirror_recipe 15.0 "a;touch canary_m1/\$(touch canary_m2) '\`touch canary_m3\`'"
    before=$(cd "$HOME" && find . | sort)
    record_calls rsync

    run_pkgkiln_split '' sync
    [ "$status" -eq 0 ] || { cat "$BATS_TEST_TMPDIR/stdout" "$BATS_TEST_TMPDIR/stderr"; false; }
    [ "$(head -n 3 <<<"$output")" = "$(printf '%s\n' "PkgKiln 0.2.2 (Slackware Linux 15.0)" "" \
        "Syncing 15.0 branch from ${PKGKILN_SITE_NAME:-slackbuilds.org}...")" ]
    root_w="$BATS_TEST_TMPDIR/$home_w/.pkgkiln"
    mapfile -t homes < <(gnupg_homes)
    expect_commands <<EOF
rsync -r -t --stats -h --delete -z rsync://$SANDBOX_MIRROR_HOST/slackbuilds/15.0 '$root_w'
$(key_commands "$root_w" "${homes[0]}")
$(gpgv_command "$root_w" "${homes[1]}" 15.0/CHECKSUMS.md5)
EOF
    [ "$(tail -n 1 <<<"$output")" = "Verified $(grep -c '^[0-9a-f]\{32\}  \./' "$SANDBOX_MIRROR/15.0/CHECKSUMS.md5") files of the 15.0 branch." ]
    diff -u - <(called rsync) <<EOF
rsync [-r] [-t] [--stats] [-h] [--delete] [-z] [rsync://$SANDBOX_MIRROR_HOST/slackbuilds/15.0] [$HOME/.pkgkiln] <$BATS_TEST_TMPDIR/stdin >$BATS_TEST_TMPDIR/stdout 2>$BATS_TEST_TMPDIR/stderr
EOF
    # The hostile recipe arrived under its own name, and nothing else ran.
    [ -f "$HOME/.pkgkiln/15.0/a;touch canary_m1/\$(touch canary_m2) '\`touch canary_m3\`'/README" ]
    no_canaries
    diff -u <(printf '%s\n' "$before") <(cd "$HOME" && find . ! -path './.pkgkiln/*' ! -path ./.pkgkiln | sort)
}

@test "review: wget gets the address and the archive path as one word each" {
    review_build
    [ "$(commands | sed -n 3p)" = "wget -nc '$address_w' -O '$path_w/$archive_w'" ]
    diff -u <(shown "wget [-nc] [$address] [-O] [$path/$archive] <$BATS_TEST_TMPDIR/stdin >$BATS_TEST_TMPDIR/stdout 2>$BATS_TEST_TMPDIR/stderr") <(called wget)
}

@test "review: chmod gets the SlackBuild path as one word" {
    review_build
    [ "$(commands | sed -n 4p)" = "chmod +x '$sb_w'" ]
    diff -u <(shown "chmod [+x] [$sb] <$BATS_TEST_TMPDIR/stdin >$BATS_TEST_TMPDIR/stdout 2>$BATS_TEST_TMPDIR/stderr") <(called chmod)
}

@test "review: the build runs the SlackBuild alone, in the package directory, with TAG, TMP and OUTPUT only" {
    review_build
    [ "$(commands | sed -n 5p)" = "cd '$path_w/' && TAG=sb TMP='$tmp' OUTPUT=~ '$sb_w'" ]
    # Its standard input is /dev/null, never pkgkiln's; its output reaches
    # pkgkiln's streams through pipes, which also feed the build log.
    diff -u <(shown "build [$sb] cwd=[$path] TAG=[sb] TMP=[$tmp] OUTPUT=[$HOME] </dev/null >PIPE 2>PIPE") \
        <(grep '^build ' "$BATS_TEST_TMPDIR/stderr" | sed -E 's/pipe:\[[0-9]+\]/PIPE/g')
}

@test "review: the build area removal takes nothing from the repository" {
    review_build
    [[ "$tmp" =~ ^"$HOME/.pkgkiln/"[0-9]{1,6}$ ]]
    [ "$(commands | sed -n 6p)" = "rm -fr '$tmp' > /dev/null 2>&1" ]
    [ "$(called rm | sed -n 1p)" = "rm [-fr] [$tmp] <$BATS_TEST_TMPDIR/stdin >/dev/null 2>/dev/null" ]
    [ ! -e "$tmp" ]
}

@test "review: the archive removal gets the archive path as one word, output to /dev/null only" {
    review_build
    [ "$(commands | sed -n 7p)" = "rm -fr '$path_w/$archive_w' > /dev/null 2>&1" ]
    [ "$(called rm | sed -n 2p)" = "$(shown "rm [-fr] [$path/$archive] <$BATS_TEST_TMPDIR/stdin >/dev/null 2>/dev/null")" ]
    [ "$(called rm | wc -l)" -eq 2 ]
}

@test "review: upgradepkg gets each package file the build wrote as one word, in name order" {
    review_build
    [ "$(commands | sed -n 8p)" = "upgradepkg --install-new --reinstall '$HOME/$name_w-$older_w-noarch-1sb.tgz' '$HOME/$name_w-$version_w-noarch-1sb.tgz'" ]
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        "$HOME/$name-$older-noarch-1sb.tgz" "$HOME/$name-$version-noarch-1sb.tgz" --)" ]
}
