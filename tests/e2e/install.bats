#!/usr/bin/env bats
# install and force-install: the walk over the matches, the question, and
# the download, verification, build, clean-up and install of each package,
# with the real wget against files.test and the stand-in upgradepkg. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/install.bats

load helpers

setup() {
    release "Slackware 15.0"
    empty_home
}

teardown() {
    no_settings
}

# no_archive: no source archive is tried after a failed source
# (tests/e2e/sources.bats has those), so that the lines and commands of a
# failure are those of the download and its check alone.
no_archive() {
    settings_file "SOURCE_ARCHIVE="
}

# A new empty HOME (for each case of a table) and the local copy in it.
empty_home() {
    rm -rf "${BATS_TEST_TMPDIR:?}/home"
    fresh_home
    lc=$HOME/.pkgkiln/15.0
}

# recipe CATEGORY NAME [KEY=VALUE...]: a recipe of NAME 1.0 with one source,
# NAME-1.0.tar.gz, served by the download host and with its right checksum.
recipe() {
    www_file "$2-1.0.tar.gz" "$2 1.0 source"
    local_recipe 15.0 "$1" "$2" DOWNLOAD="http://files.test/$2-1.0.tar.gz" \
        MD5SUM="$(www_md5 "$2-1.0.tar.gz")" SOURCES="$2-1.0.tar.gz" "${@:3}"
}

# steps CATEGORY NAME: the command lines of a good build of such a recipe,
# with the build area in $tmp.
steps() {
    local path="$lc/$1/$2"
    cat <<EOF
wget -nc 'http://files.test/$2-1.0.tar.gz' -O '$path/$2-1.0.tar.gz'
chmod +x '$path/$2.SlackBuild'
cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/$2.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/$2-1.0.tar.gz' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/$2-1.0-noarch-1sb.tgz'
EOF
}

# installed FILE...: the upgradepkg log shows one call for each FILE (a
# package file in $HOME), in this order.
installed() {
    local file
    for file in "$@"; do
        printf '%s\n' --install-new --reinstall "$HOME/$file" --
    done | diff -u - "$SANDBOX/upgradepkg.log"
}

# The I/O failure report for MESSAGE is all of stderr.
io_failure_reported() {
    local -a report
    mapfile -t report <"$BATS_TEST_TMPDIR/stderr"
    [ ${#report[@]} -eq 4 ]
    [[ "${report[0]}" =~ ^An\ unhandled\ exception\ occurred\ at\ \$[0-9A-F]{16}:$ ]]
    [ "${report[1]}" = "EInOutError: $1" ]
    [[ "${report[2]}" =~ ^\ \ \$[0-9A-F]+$ ]]
    [ -z "${report[3]}" ]
}

@test "install answered y: download, build, clean up, install the package file once" {
    recipe system hello
    trust_local_copy 15.0

    run_pkgkiln_split 'y\n' install hello
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: hello
Found 1 matches.

# hello (system)
# hello (test recipe)
Install package "hello"? (y|n)
>building hello 1.0

EOF
    tmp=$(build_area)
    [ -n "$tmp" ]
    expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/hello-1.0.tar.gz' -O '$lc/system/hello/hello-1.0.tar.gz'
chmod +x '$lc/system/hello/hello.SlackBuild'
cd '$lc/system/hello/' && TAG=sb TMP='$tmp' OUTPUT=~ '$lc/system/hello/hello.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$lc/system/hello/hello-1.0.tar.gz' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/hello-1.0-noarch-1sb.tgz'
EOF
    installed hello-1.0-noarch-1sb.tgz

    # The package holds the downloaded source; the build area and the
    # archive are gone, and nothing else was left behind.
    tar -xzOf "$HOME/hello-1.0-noarch-1sb.tgz" ./usr/doc/hello-1.0/hello-1.0.tar.gz >"$BATS_TEST_TMPDIR/source"
    cmp "$BATS_TEST_TMPDIR/source" "$SANDBOX_WWW/hello-1.0.tar.gz"
    [ ! -e "$tmp" ]
    [ "$(ls -A "$HOME")" = "$(printf '%s\n' .pkgkiln hello-1.0-noarch-1sb.tgz)" ]
    [ "$(ls -A "$HOME/.pkgkiln")" = "$(printf '%s\n' 15.0 run.lock trustedkeys.gpg)" ]
    [ "$(ls -A "$lc/system/hello")" = "$(printf '%s\n' README hello.SlackBuild hello.info)" ]
    [ -x "$lc/system/hello/hello.SlackBuild" ]
}

@test "two matches answered y, then n: only the first one listed is built" {
    recipe system kiln-a
    recipe libraries kiln-b
    declare -A category=([kiln-a]=system [kiln-b]=libraries)
    trust_local_copy 15.0

    run_pkgkiln_split 'y\nn\n' install kiln
    [ "$status" -eq 0 ]
    first=$(listed 1) second=$(listed 2)
    [ "$(printf '%s\n' "$first" "$second" | sort)" = "$(printf '%s\n' kiln-a kiln-b)" ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
Found 2 matches.

# $first (${category[$first]})
# $first (test recipe)
Install package "$first"? (y|n)
>building $first 1.0
# $second (${category[$second]})
# $second (test recipe)
Install package "$second"? (y|n)
>
EOF
    tmp=$(build_area)
    { list_check; steps "${category[$first]}" "$first"; } | expect_commands
    installed "$first-1.0-noarch-1sb.tgz"
    [ ! -e "$HOME/$second-1.0-noarch-1sb.tgz" ]
    [ ! -x "$lc/${category[$second]}/$second/$second.SlackBuild" ]
}

@test "force-install builds every match in listing order without asking" {
    recipe system kiln-a
    recipe system kiln-b
    recipe libraries kiln-c
    declare -A category=([kiln-a]=system [kiln-b]=system [kiln-c]=libraries)
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install kiln
    [ "$status" -eq 0 ]
    first=$(listed 1) second=$(listed 2) third=$(listed 3)
    [ "$(printf '%s\n' "$first" "$second" "$third" | sort)" = "$(printf '%s\n' kiln-a kiln-b kiln-c)" ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
3: $third
Found 3 matches.

# $first (${category[$first]})
# $first (test recipe)
building $first 1.0
# $second (${category[$second]})
# $second (test recipe)
building $second 1.0
# $third (${category[$third]})
# $third (test recipe)
building $third 1.0

EOF
    tmp=$(build_area)
    {
        list_check
        for name in "$first" "$second" "$third"; do
            steps "${category[$name]}" "$name"
        done
    } | expect_commands
    installed "$first-1.0-noarch-1sb.tgz" "$second-1.0-noarch-1sb.tgz" "$third-1.0-noarch-1sb.tgz"
}

@test "a failed package does not stop the walk, and the status is 1" {
    no_archive
    recipe system kiln-a
    recipe system kiln-b
    run_pkgkiln_split '' find kiln
    first=$(listed 1) second=$(listed 2)
    sed -i 's/^MD5SUM=.*/MD5SUM="00000000000000000000000000000000"/' "$lc/system/$first/$first.info"
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install kiln
    [ "$status" -eq 1 ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
Found 2 matches.

# $first (system)
# $first (test recipe)
Checksum mismatch for $first-1.0.tar.gz.
# $second (system)
# $second (test recipe)
building $second 1.0

EOF
    tmp=$(build_area)
    expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/$first-1.0.tar.gz' -O '$lc/system/$first/$first-1.0.tar.gz'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$lc/system/$first/$first-1.0.tar.gz' > /dev/null 2>&1
$(steps system "$second")
EOF
    installed "$second-1.0-noarch-1sb.tgz"
}

@test "only exactly y is yes: an empty answer, n, Y, yes, 'y ' and the end of input are no" {
    recipe system hello
    trust_local_copy 15.0
    # '' is the end of the input; '\n' an empty answer line.
    for answer in '' '\n' 'n\n' 'Y\n' 'yes\n' 'y \n' 'no\ny\n'; do
        echo "answer: '$answer'"
        forget_commands
        run_pkgkiln_split "$answer" install hello
        [ "$status" -eq 0 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: hello
Found 1 matches.

# hello (system)
# hello (test recipe)
Install package "hello"? (y|n)
>
EOF
        [ "$(commands)" = "$(list_check)" ]
        [ ! -s "$SANDBOX/upgradepkg.log" ]
    done
    [ "$(ls -A "$lc/system/hello")" = "$(printf '%s\n' README hello.SlackBuild hello.info)" ]
}

@test "README lines are shown '# '-prefixed and cut to 255 bytes; an empty README shows '# '" {
    recipe system hello
    long=$(printf '0123456789%.0s' {1..30})
    readmes=("$long"$'\n' "")
    shown=("# ${long:0:253}" "# ")
    [ ${#long} -eq 300 ]
    [ ${#shown[0]} -eq 255 ]
    for i in "${!readmes[@]}"; do
        printf '%s' "${readmes[$i]}" >"$lc/system/hello/README"
        trust_local_copy 15.0
        run_pkgkiln_split 'n\n' install hello
        [ "$status" -eq 0 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: hello
Found 1 matches.

# hello (system)
${shown[$i]}
Install package "hello"? (y|n)
>
EOF
    done
}

@test "a missing README ends the run with 'File not found', status 217, before later matches" {
    recipe system kiln-a
    recipe system kiln-b
    run_pkgkiln_split '' find kiln
    first=$(listed 1) second=$(listed 2)
    rm "$lc/system/$first/README"
    trust_local_copy 15.0

    run_pkgkiln_split 'y\ny\n' install kiln
    [ "$status" -eq 217 ]
    # No question, no closing empty line.
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
Found 2 matches.

# $first (system)
EOF
    io_failure_reported "File not found"
    [ "$(commands)" = "$(list_check)" ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

@test "a missing .info: silent when answered n, the walk goes on; 'File not found' and 217 when answered y" {
    recipe system kiln-a
    recipe system kiln-b
    run_pkgkiln_split '' find kiln
    first=$(listed 1) second=$(listed 2)
    rm "$lc/system/$first/$first.info"
    trust_local_copy 15.0

    run_pkgkiln_split 'n\ny\n' install kiln
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
Found 2 matches.

# $first (system)
# $first (test recipe)
Install package "$first"? (y|n)
># $second (system)
# $second (test recipe)
Install package "$second"? (y|n)
>building $second 1.0

EOF
    [ "$(grep -c EInOutError "$BATS_TEST_TMPDIR/stderr")" -eq 0 ]
    tmp=$(build_area)
    { list_check; steps system "$second"; } | expect_commands
    installed "$second-1.0-noarch-1sb.tgz"

    empty_home
    recipe system hello
    rm "$lc/system/hello/hello.info"
    trust_local_copy 15.0
    run_pkgkiln_split 'y\n' install hello
    [ "$status" -eq 217 ]
    # The prompt is the last output: it ends without a line end.
    expected=$(cat <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: hello
Found 1 matches.

# hello (system)
# hello (test recipe)
Install package "hello"? (y|n)
>
EOF
)
    [ "$(cat "$BATS_TEST_TMPDIR/stdout"; echo .)" = "$expected." ]
    io_failure_reported "File not found"
    [ "$(commands)" = "$(list_check)" ]
}

@test "several sources in one DOWNLOAD, continued over lines: one wget and -O file each, each checksum checked" {
    www_file multi-a.tar.gz "first source"
    www_file multi-b.tar.gz "second source"
    www_file multi-c.txt "third source"
    local_recipe 15.0 system multi SOURCES="multi-a.tar.gz multi-b.tar.gz multi-c.txt"
    cat >"$lc/system/multi/multi.info" <<EOF
PRGNAM="multi"
VERSION="1.0"
DOWNLOAD="http://files.test/multi-a.tar.gz \\
          http://files.test/multi-b.tar.gz \\
          http://files.test/multi-c.txt"
MD5SUM="$(www_md5 multi-a.tar.gz) \\
        $(www_md5 multi-b.tar.gz) \\
        $(www_md5 multi-c.txt)"
DOWNLOAD_x86_64=""
MD5SUM_x86_64=""
EOF
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install multi
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: multi
Found 1 matches.

# multi (system)
# multi (test recipe)
building multi 1.0

EOF
    tmp=$(build_area)
    path=$lc/system/multi
    expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/multi-a.tar.gz' -O '$path/multi-a.tar.gz'
wget -nc 'http://files.test/multi-b.tar.gz' -O '$path/multi-b.tar.gz'
wget -nc 'http://files.test/multi-c.txt' -O '$path/multi-c.txt'
chmod +x '$path/multi.SlackBuild'
cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/multi.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/multi-a.tar.gz' > /dev/null 2>&1
rm -fr '$path/multi-b.tar.gz' > /dev/null 2>&1
rm -fr '$path/multi-c.txt' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/multi-1.0-noarch-1sb.tgz'
EOF
    installed multi-1.0-noarch-1sb.tgz
    [ "$(tar -tzf "$HOME/multi-1.0-noarch-1sb.tgz" | grep -c '^./usr/doc/multi-1.0/multi-')" -eq 3 ]

    # The third checksum is checked against the third source.
    sed -i "s/$(www_md5 multi-c.txt)/$(www_md5 multi-a.tar.gz)/" "$path/multi.info"
    trust_local_copy 15.0
    no_archive
    forget_commands
    run_pkgkiln_split '' force-install multi
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 <<<"$output")" = "Checksum mismatch for multi-c.txt." ]
    [ "$(commands | grep -c '^chmod')" -eq 0 ]
}

@test "on x86_64 DOWNLOAD_x86_64 and MD5SUM_x86_64 replace an UNSUPPORTED DOWNLOAD" {
    [ "$(uname -m)" = x86_64 ] || skip "this machine is $(uname -m)"
    www_file only64-1.0-x86_64.tar.gz "x86_64 source"
    local_recipe 15.0 system only64 DOWNLOAD=UNSUPPORTED MD5SUM="" \
        DOWNLOAD_x86_64=http://files.test/only64-1.0-x86_64.tar.gz \
        MD5SUM_x86_64="$(www_md5 only64-1.0-x86_64.tar.gz)" SOURCES=only64-1.0-x86_64.tar.gz
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install only64
    [ "$status" -eq 0 ]
    tmp=$(build_area)
    path=$lc/system/only64
    expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/only64-1.0-x86_64.tar.gz' -O '$path/only64-1.0-x86_64.tar.gz'
chmod +x '$path/only64.SlackBuild'
cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/only64.SlackBuild'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/only64-1.0-x86_64.tar.gz' > /dev/null 2>&1
upgradepkg --install-new --reinstall '$HOME/only64-1.0-noarch-1sb.tgz'
EOF
    installed only64-1.0-noarch-1sb.tgz
}

@test "no download for this machine: 'No download for NAME on ARCH.', nothing run, status 1" {
    arch=$(uname -m)
    # DOWNLOAD, then DOWNLOAD_x86_64, as the .info gives them.
    cases=("UNSUPPORTED|" "|" "UNSUPPORTED|UNTESTED" "  UNSUPPORTED  |")
    for row in "${cases[@]}"; do
        echo "DOWNLOAD|DOWNLOAD_x86_64: $row"
        empty_home
        local_recipe 15.0 system nosource DOWNLOAD="${row%|*}" DOWNLOAD_x86_64="${row#*|}"
        trust_local_copy 15.0
        run_pkgkiln_split '' force-install nosource
        [ "$status" -eq 1 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: nosource
Found 1 matches.

# nosource (system)
# nosource (test recipe)
No download for nosource on $arch.

EOF
        [ "$(commands)" = "$(list_check)" ]
        [ ! -s "$SANDBOX/upgradepkg.log" ]
    done
    # No DOWNLOAD line at all.
    sed -i '/^DOWNLOAD=/d' "$lc/system/nosource/nosource.info"
    trust_local_copy 15.0
    forget_commands
    run_pkgkiln_split '' force-install nosource
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 <<<"$output")" = "No download for nosource on $arch." ]
    [ "$(commands)" = "$(list_check)" ]
}

@test "a source that fails verification stops the build; the archives and the build area are still removed" {
    no_archive
    www_file good-1.0.tar.gz "good source"
    www_file second-1.0.tar.gz "second source"
    good=$(www_md5 good-1.0.tar.gz)
    second=$(www_md5 second-1.0.tar.gz)
    # The second source's address, the checksums, and what is said of it.
    cases=("second-1.0.tar.gz|$good 0123456789abcdef0123456789abcdef|Checksum mismatch for second-1.0.tar.gz."
           "missing-1.0.tar.gz|$good $second|Download of missing-1.0.tar.gz failed."
           "second-1.0.tar.gz|$good|No checksum for second-1.0.tar.gz.")
    for row in "${cases[@]}"; do
        echo "case: $row"
        IFS='|' read -r file sums message <<<"$row"
        empty_home
        path=$lc/system/verify
        local_recipe 15.0 system verify MD5SUM="$sums" SOURCES="good-1.0.tar.gz $file" \
            DOWNLOAD="http://files.test/good-1.0.tar.gz http://files.test/$file"
        trust_local_copy 15.0
        run_pkgkiln_split '' force-install verify
        [ "$status" -eq 1 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: verify
Found 1 matches.

# verify (system)
# verify (test recipe)
$message

EOF
        tmp=$(build_area)
        expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/good-1.0.tar.gz' -O '$path/good-1.0.tar.gz'
wget -nc 'http://files.test/$file' -O '$path/$file'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/good-1.0.tar.gz' > /dev/null 2>&1
rm -fr '$path/$file' > /dev/null 2>&1
EOF
        [ ! -s "$SANDBOX/upgradepkg.log" ]
        [ ! -x "$path/verify.SlackBuild" ]
        [ "$(ls -A "$path")" = "$(printf '%s\n' README verify.SlackBuild verify.info)" ]
    done
}

@test "an archive already in the package directory with the right checksum is used" {
    sum=$(printf 'kept source\n' | md5sum)
    local_recipe 15.0 system kept DOWNLOAD=http://files.test/kept-1.0.tar.gz SOURCES=kept-1.0.tar.gz \
        MD5SUM="${sum%% *}"
    trust_local_copy 15.0
    # Not in the signed list: a source archive the .info names.
    path=$lc/system/kept
    printf 'kept source\n' >"$path/kept-1.0.tar.gz"
    [ ! -e "$SANDBOX_WWW/kept-1.0.tar.gz" ]

    run_pkgkiln_split '' force-install kept
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "building kept 1.0" ]
    tmp=$(build_area)
    { list_check; steps system kept; } | expect_commands
    installed kept-1.0-noarch-1sb.tgz
    [ ! -e "$path/kept-1.0.tar.gz" ]
}

@test "a failed build, a build without a package file and a failed install each fail the package (status 1)" {
    # BUILD, UPGRADEPKG_STATUS, the last line said.
    cases=("fail|0|Build of broken failed."
           "none|0|No package file from the build of broken."
           "ok|1|Install of broken failed.")
    for row in "${cases[@]}"; do
        echo "case: $row"
        IFS='|' read -r build upgrade message <<<"$row"
        empty_home
        recipe system broken BUILD="$build"
        trust_local_copy 15.0
        # An older package file of the same package is never installed instead.
        printf 'old package\n' >"$HOME/broken-0.9-noarch-1sb.tgz"
        UPGRADEPKG_STATUS=$upgrade run_pkgkiln_split '' force-install broken
        [ "$status" -eq 1 ]
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: broken
Found 1 matches.

# broken (system)
# broken (test recipe)
building broken 1.0
$message

EOF
        tmp=$(build_area)
        if [ "$build" = ok ]; then
            { list_check; steps system broken; } | expect_commands
            installed broken-1.0-noarch-1sb.tgz
        else
            { list_check; steps system broken | sed '$d'; } | expect_commands
            [ ! -s "$SANDBOX/upgradepkg.log" ]
        fi
        [ "$(cat "$HOME/broken-0.9-noarch-1sb.tgz")" = "old package" ]
        [ ! -e "$tmp" ]
        [ ! -e "$lc/system/broken/broken-1.0.tar.gz" ]
    done
}

@test "package files already in HOME are not installed; one the build rewrites is" {
    recipe system hello
    printf 'old package\n' >"$HOME/hello-0.9-noarch-1sb.tgz"
    printf 'stale package\n' >"$HOME/hello-1.0-noarch-1sb.tgz"
    touch -d '2000-01-01' "$HOME/hello-0.9-noarch-1sb.tgz" "$HOME/hello-1.0-noarch-1sb.tgz"
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    tmp=$(build_area)
    { list_check; steps system hello; } | expect_commands
    installed hello-1.0-noarch-1sb.tgz
    tar -tzf "$HOME/hello-1.0-noarch-1sb.tgz" ./usr/doc/hello-1.0/hello-1.0.tar.gz
}

@test "a package named like the start of another: each install gets only its own package file" {
    recipe system foo
    recipe system foo-bar
    # foo's build also leaves a foo-bar package file, as a build making a
    # subpackage would: in either listing order one build then writes a file
    # that is the other package's.
    echo 'tar -C "$pkg" -czf "$OUTPUT/foo-bar-1.0-noarch-1$TAG.tgz" .' >>"$lc/system/foo/foo.SlackBuild"
    trust_local_copy 15.0

    run_pkgkiln_split '' force-install foo
    [ "$status" -eq 0 ]
    first=$(listed 1) second=$(listed 2)
    [ "$(printf '%s\n' "$first" "$second" | sort)" = "$(printf '%s\n' foo foo-bar)" ]
    tmp=$(build_area)
    { list_check; steps system "$first"; steps system "$second"; } | expect_commands
    installed "$first-1.0-noarch-1sb.tgz" "$second-1.0-noarch-1sb.tgz"
}
