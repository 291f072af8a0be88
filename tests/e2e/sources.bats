#!/usr/bin/env bats
# The sources of packages: the source cache (SOURCE_DIR, by default
# /var/cache/pkgkiln/sources), the source archive (SOURCE_ARCHIVE; the
# sandbox serves one as http://archive.test/by-md5/), the downloads ahead of
# a plan's builds, fetch and clean-sources. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/sources.bats

load helpers

banner="PkgKiln 0.2.2 (Slackware Linux 15.0)"
archive=http://archive.test/by-md5/

setup() {
    fresh_machine
    lc=$HOME/.pkgkiln/15.0
}

teardown() {
    [ -z "${group:-}" ] || kill -KILL -- "-$group" 2>/dev/null || true
    chmod 755 /var/cache
    no_settings
    [ -z "${var_home:-}" ] || rm -rf "$var_home"
}

# archived NAME [CONTENT]: the source archive holds the download host's file
# NAME (or CONTENT and a line end in its place) under NAME's MD5.
archived() {
    local sum dir
    sum=$(www_md5 "$1") || return
    dir=$SANDBOX_ARCHIVE/by-md5/${sum:0:1}/${sum:1:1}/$sum
    mkdir -p "$dir"
    if [ $# -gt 1 ]; then
        printf '%s\n' "$2" >"$dir/$1"
    else
        cp "$SANDBOX_WWW/$1" "$dir/$1"
    fi
}

# archive_address NAME: the source archive's address of the file NAME, by
# the MD5 it has on the download host.
archive_address() {
    local sum
    sum=$(www_md5 "$1") || return
    printf '%s\n' "$archive${sum:0:1}/${sum:1:1}/$sum/$1"
}

# big_recipe NAME BYTES [KEY=VALUE...]: a local_recipe of NAME 1.0 whose one
# source, NAME-1.0.tar.gz, holds BYTES random bytes on the download host.
big_recipe() {
    local file=$1-1.0.tar.gz
    head -c "$2" /dev/urandom >"$SANDBOX_WWW/$file"
    local_recipe 15.0 system "$1" DOWNLOAD="http://files.test/$file" \
        MD5SUM="$(www_md5 "$file")" SOURCES="$file" "${@:3}"
}

# requests: the request log as "EVENT PATH" lines in the order of their
# times; EVENT start, end or cut.
requests() {
    sort -k2,2n "$SANDBOX/requests.log" | awk '{ print $1, $4 }'
}

# until_requested LINE: waits up to 10 s until the request log holds LINE
# ("EVENT PATH").
until_requested() {
    for _ in $(seq 1000); do
        ! requests | grep -qxF -- "$1" || return 0
        sleep 0.01
    done
    echo "not in the request log: $1" >&2
    requests >&2
    return 1
}

# reads_its_sources NAME: NAME's build writes "read NAME FILE LINKS" into
# the event log for each source it takes from its package directory (LINKS:
# the file's number of hard links there).
reads_its_sources() {
    local build="$lc/system/$1/$1.SlackBuild"
    # shellcheck disable=SC2016 # the build's own variables
    LINE='    printf "read %s %s %s\n" "$name" "$source" "$(stat -c %h -- "$source")" >'"$SANDBOX/events.fifo" \
        awk '{ print } /^    cp -- "\$source"/ { print ENVIRON["LINE"] }' "$build" >"$build.new"
    cat "$build.new" >"$build"
    rm "$build.new"
    grep -q "events.fifo" "$build"
}

# until_logged NAME...: waits up to 10 s until each NAME has a build log
# (beside others a build writes it before it waits for its sources).
until_logged() {
    local name
    for name in "$@"; do
        for _ in $(seq 1000); do
            ! compgen -G "/var/log/pkgkiln/$name-1.0-*.log" >/dev/null || continue 2
            sleep 0.01
        done
        echo "no build log of $name" >&2
        return 1
    done
}

# hello_built LINE...: what force-install hello prints when its sources
# say LINE... before its build.
hello_built() {
    printf '%s\n' "$banner" "" "1: hello" "Found 1 matches." "" "# hello (system)" \
        "# hello (test recipe)" "$@" "building hello 1.0" ""
}

# no_partials DIR: no partial download is left in the cache DIR.
no_partials() {
    [ -z "$(find "$1" -name '.partial-*')" ]
}

@test "a source is kept in the cache once checked, and used from there: no wget, no download host needed" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    entry=$(cache_entry hello-1.0.tar.gz)

    umask_was=$(umask)
    umask 077
    run_pkgkiln_split '' force-install hello
    umask "$umask_was"
    [ "$status" -eq 0 ]
    tmp=$(build_area)
    { list_check; served_steps 15.0 system hello; } | expect_commands
    cmp "$entry" "$SANDBOX_WWW/hello-1.0.tar.gz"
    [ "$(stat -c '%a %U %n' /var/cache/pkgkiln "$source_cache" "${entry%/*}" "$entry")" = \
      "$(printf '%s\n' "755 root /var/cache/pkgkiln" "755 root $source_cache" \
           "755 root ${entry%/*}" "644 root $entry")" ]
    [ "$(ls -A "${entry%/*}")" = hello-1.0.tar.gz ]

    rm "$SANDBOX_WWW/hello-1.0.tar.gz"
    forget_commands
    : >"$SANDBOX/requests.log"
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    hello_built "Using hello-1.0.tar.gz from the source cache." | expect_stdout
    tmp=$(build_area)
    { list_check; cached_steps 15.0 system hello; } | expect_commands
    # The package holds the cached source; step 5 removed the copy in the
    # package directory and left the cache alone.
    tar -xzOf "$HOME/hello-1.0-noarch-1sb.tgz" ./usr/doc/hello-1.0/hello-1.0.tar.gz | cmp - "$entry"
    [ "$(ls -A "$lc/system/hello")" = "$(printf '%s\n' README hello.SlackBuild hello.info)" ]
    [ "$(ls -A "${entry%/*}")" = hello-1.0.tar.gz ]
    [ ! -s "$SANDBOX/requests.log" ]
}

@test "a cached source that fails its check is removed from the cache and downloaded again" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    entry=$(cache_entry hello-1.0.tar.gz)
    mkdir -p "${entry%/*}"
    echo "not the source" >"$entry"

    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    hello_built "Using hello-1.0.tar.gz from the source cache." \
        "Checksum mismatch for hello-1.0.tar.gz in the source cache; downloading it again." |
        expect_stdout
    tmp=$(build_area)
    { list_check; served_steps 15.0 system hello; } | expect_commands
    cmp "$entry" "$SANDBOX_WWW/hello-1.0.tar.gz"
    tar -xzOf "$HOME/hello-1.0-noarch-1sb.tgz" ./usr/doc/hello-1.0/hello-1.0.tar.gz | cmp - "$entry"
}

@test "the source archive after a 404 and after a wrong file upstream: the package goes on, and the source is cached" {
    settings_file "SOURCE_ARCHIVE=$archive"
    served_recipe 15.0 system gone
    served_recipe 15.0 system wrong
    archived gone-1.0.tar.gz
    archived wrong-1.0.tar.gz
    trust_local_copy 15.0
    gone=$(archive_address gone-1.0.tar.gz)
    wrong=$(archive_address wrong-1.0.tar.gz)
    gone_entry=$(cache_entry gone-1.0.tar.gz)
    wrong_entry=$(cache_entry wrong-1.0.tar.gz)
    rm "$SANDBOX_WWW/gone-1.0.tar.gz"
    www_file wrong-1.0.tar.gz "changed upstream"

    # The package, what the first attempt says, the archive's address.
    while IFS='|' read -r name fault address; do
        echo "case: $name"
        forget_commands
        run_pkgkiln_split '' force-install "$name"
        [ "$status" -eq 0 ]
        expect_stdout <<EOF
$banner

1: $name
Found 1 matches.

# $name (system)
# $name (test recipe)
$fault
Trying the source archive for $name-1.0.tar.gz.
building $name 1.0

EOF
        tmp=$(build_area)
        path=$lc/system/$name
        expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/$name-1.0.tar.gz' -O '$path/$name-1.0.tar.gz'
wget -nc '$address' -O '$path/$name-1.0.tar.gz'
$(served_steps 15.0 system "$name" | sed 1d)
EOF
    done <<CASES
gone|Download of gone-1.0.tar.gz failed.|$gone
wrong|Checksum mismatch for wrong-1.0.tar.gz.|$wrong
CASES
    cmp "$gone_entry" "$SANDBOX_ARCHIVE/by-md5/${gone:27}"
    cmp "$wrong_entry" "$SANDBOX_ARCHIVE/by-md5/${wrong:27}"
    tar -xzOf "$HOME/wrong-1.0-noarch-1sb.tgz" ./usr/doc/wrong-1.0/wrong-1.0.tar.gz | cmp - "$wrong_entry"
    grep -q "^end [0-9.]* archive.test /by-md5/${gone:27} 200 " "$SANDBOX/requests.log"
}

@test "the source archive without a good copy: the package fails as before, its summary keeps the first attempt's fault" {
    settings_file "SOURCE_ARCHIVE=$archive"
    served_recipe 15.0 system gone
    served_recipe 15.0 system wrong
    archived wrong-1.0.tar.gz "not the source either"
    trust_local_copy 15.0
    gone=$(archive_address gone-1.0.tar.gz)
    wrong=$(archive_address wrong-1.0.tar.gz)
    rm "$SANDBOX_WWW/gone-1.0.tar.gz"
    www_file wrong-1.0.tar.gz "changed upstream"

    # The package, what the first attempt says, the summary's word for it,
    # the archive's address.
    while IFS='|' read -r name fault outcome address; do
        echo "case: $name"
        forget_commands
        run_pkgkiln_split 'y\n' deps-install "$name"
        [ "$status" -eq 1 ]
        untimed
        expect_stdout <<EOF
$banner

1: $name (system)
1 packages, 1 to build.
Build and install 1 packages? (y|n)
># $name (system)
# $name (test recipe)
$fault
Trying the source archive for $name-1.0.tar.gz.
The source archive has no good copy of $name-1.0.tar.gz.
Stopped at $name.

Summary:
$name 1.0: $outcome (TIME)
0 installed, 1 failed, 0 not built in TIME.
EOF
        tmp=$(build_area)
        path=$lc/system/$name
        # The download ahead tried both too, quietly; then the build itself.
        [ "$(ahead_commands | sed -E "s/-O '.*'$/-O PARTIAL/")" = \
          "$(printf '%s\n' "wget -nc 'http://files.test/$name-1.0.tar.gz' -O PARTIAL" \
               "wget -nc '$address' -O PARTIAL")" ]
        expect_build_commands <<EOF
$(list_check)
wget -nc 'http://files.test/$name-1.0.tar.gz' -O '$path/$name-1.0.tar.gz'
wget -nc '$address' -O '$path/$name-1.0.tar.gz'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/$name-1.0.tar.gz' > /dev/null 2>&1
EOF
        [ -z "$(find "$source_cache" -type f)" ]
    done <<CASES
gone|Download of gone-1.0.tar.gz failed.|failed at download|$gone
wrong|Checksum mismatch for wrong-1.0.tar.gz.|failed at checksum|$wrong
CASES
}

@test "SOURCE_ARCHIVE= and an empty cache: find, install and force-install run exactly the commands they always did" {
    settings_file "SOURCE_ARCHIVE="
    served_recipe 15.0 system kiln-good
    served_recipe 15.0 system kiln-gone
    served_recipe 15.0 system kiln-wrong
    local_recipe 15.0 system kiln-nosum DOWNLOAD=http://files.test/kiln-good-1.0.tar.gz
    trust_local_copy 15.0
    rm "$SANDBOX_WWW/kiln-gone-1.0.tar.gz"
    www_file kiln-wrong-1.0.tar.gz "changed upstream"

    run_pkgkiln_split '' find kiln
    [ "$status" -eq 0 ]
    [ -z "$(commands)" ]

    # The package, the answer, what its build ends with.
    while IFS='|' read -r name answer last; do
        echo "case: $name"
        forget_commands
        if [ "$answer" = force ]; then
            run_pkgkiln_split '' force-install "$name"
        else
            run_pkgkiln_split "$answer" install "$name"
        fi
        [[ "$(tail -n 2 "$BATS_TEST_TMPDIR/stdout" | head -n 1)" == ?(\>)"$last" ]]
        tmp=$(build_area)
        path=$lc/system/$name
        file=${name/nosum/good}-1.0.tar.gz
        if [ "$name" = kiln-good ]; then
            { list_check; served_steps 15.0 system kiln-good; } | expect_commands
        else
            [ "$status" -eq 1 ]
            expect_commands <<EOF
$(list_check)
wget -nc 'http://files.test/$file' -O '$path/$file'
rm -fr '$tmp' > /dev/null 2>&1
rm -fr '$path/$file' > /dev/null 2>&1
EOF
        fi
    done <<'CASES'
kiln-good|y\n|building kiln-good 1.0
kiln-gone|force|Download of kiln-gone-1.0.tar.gz failed.
kiln-wrong|y\n|Checksum mismatch for kiln-wrong-1.0.tar.gz.
kiln-nosum|force|No checksum for kiln-good-1.0.tar.gz.
CASES
    # Only the good one was kept.
    [ "$(find "$source_cache" -type f)" = "$(cache_entry kiln-good-1.0.tar.gz)" ]
}

@test "a source cache that others than root may change is refused: every download as today, nothing kept" {
    served_recipe 15.0 system hello
    trust_local_copy 15.0
    # What makes the cache one that others may change, and the cache.
    while IFS='|' read -r change dir; do
        echo "case: $change"
        rm -rf /var/cache/pkgkiln /var/tmp/pkgkiln-sources
        forget_commands
        settings_file "SOURCE_DIR=$dir"
        if [ "$dir" = "$source_cache" ]; then
            # A good copy of the source there is not used either.
            entry=$(cache_entry hello-1.0.tar.gz)
            mkdir -p "${entry%/*}"
            cp "$SANDBOX_WWW/hello-1.0.tar.gz" "$entry"
            touch -d 2001-01-01 "$entry"
            $change
        fi
        run_pkgkiln_split '' force-install hello
        [ "$status" -eq 0 ]
        hello_built "Refusing the source cache $dir: it may be changed by others than root." |
            expect_stdout
        tmp=$(build_area)
        { list_check; served_steps 15.0 system hello; } | expect_commands
        if [ "$dir" = "$source_cache" ]; then
            [ "$(stat -c %Y "$entry")" = "$(date -d 2001-01-01 +%s)" ]
            [ "$(find "$source_cache" -type f)" = "$entry" ]
        else
            [ ! -e "$dir" ]
        fi
        chmod 755 /var/cache
        [ ! -d /var/cache/pkgkiln ] || chmod 755 /var/cache/pkgkiln
        [ ! -d "$source_cache" ] || chown root "$source_cache"
    done <<CASES
chmod o+w /var/cache|$source_cache
chmod g+w /var/cache/pkgkiln|$source_cache
chown 65534 $source_cache|$source_cache
none|/var/tmp/pkgkiln-sources
CASES
}

@test "clean-sources keeps what a recipe of the branch or a local one names and removes the rest" {
    served_recipe 15.0 system hello
    www_file m32-1.0.tar.gz "32-bit source"
    www_file m64-1.0.tar.gz "64-bit source"
    local_recipe 15.0 system multi DOWNLOAD=http://files.test/m32-1.0.tar.gz \
        MD5SUM="$(www_md5 m32-1.0.tar.gz)" DOWNLOAD_x86_64=http://files.test/m64-1.0.tar.gz \
        MD5SUM_x86_64="$(www_md5 m64-1.0.tar.gz)"
    own_recipe mine
    trust_local_copy 15.0
    for file in hello-1.0.tar.gz m32-1.0.tar.gz m64-1.0.tar.gz mine-1.0.tar.gz; do
        entry=$(cache_entry "$file")
        mkdir -p "${entry%/*}"
        cp "$SANDBOX_WWW/$file" "$entry"
    done
    hello=$(cache_entry hello-1.0.tar.gz)
    old=$source_cache/0123456789abcdef0123456789abcdef/old-0.9.tar.gz
    mkdir -p "${old%/*}"
    head -c 1000 /dev/zero >"$old"
    head -c 500 /dev/zero >"${hello%/*}/hello-1.0.tgz"
    head -c 7 /dev/zero >"${hello%/*}/.partial-Ab12Cd"
    echo "the administrator's" >"$source_cache/README"

    run_pkgkiln_split '' clean-sources
    [ "$status" -eq 0 ]
    banner_then "Removed 2 sources (1.5 kB); kept 4." | expect_stdout
    [ -z "$(commands)" ]
    find "$source_cache" | sort >"$BATS_TEST_TMPDIR/left"
    diff -u - "$BATS_TEST_TMPDIR/left" <<EOF
$source_cache
$(for file in hello-1.0.tar.gz m32-1.0.tar.gz m64-1.0.tar.gz mine-1.0.tar.gz; do
      entry=$(cache_entry "$file"); printf '%s\n' "${entry%/*}" "$entry"
  done | sort | sed "1i $source_cache/README" | sort)
EOF

    run_pkgkiln_split '' clean-sources
    banner_then "Removed 0 sources (0 B); kept 4." | expect_stdout

    # It takes the run lock.
    head -c 500 /dev/zero >"${hello%/*}/hello-1.0.tgz"
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9
    run_pkgkiln_split '' clean-sources
    exec 9>&-
    [ "$status" -eq 1 ]
    banner_then "Another pkgkiln run is using $HOME/.pkgkiln." | expect_stdout
    [ -f "${hello%/*}/hello-1.0.tgz" ]
}

@test "a plan's sources are downloaded ahead of its builds, DOWNLOAD_JOBS at once in plan order; each build takes its own from the cache" {
    for name in a1 a2 a3; do
        big_recipe "$name" 120000
    done
    big_recipe top 120000 REQUIRES="a1 a2 a3"
    trust_local_copy 15.0
    echo 100000 >"$SANDBOX/http-rate"

    for jobs in 4 1; do
        echo "DOWNLOAD_JOBS=$jobs"
        rm -rf /var/cache/pkgkiln /var/log/pkgkiln
        : >"$SANDBOX/requests.log"
        forget_commands
        settings_file "DOWNLOAD_JOBS=$jobs"
        run_pkgkiln_split 'y\n' deps-install top
        [ "$status" -eq 0 ]
        untimed
        expect_stdout <<EOF
$banner

1: a1 (system)
2: a2 (system)
3: a3 (system)
4: top (system)
4 packages, 4 to build.
Build and install 4 packages? (y|n)
$(for name in a1 a2 a3 top; do
      printf '%s\n' "# $name (system)" "# $name (test recipe)" \
          "Using $name-1.0.tar.gz from the source cache." "building $name 1.0"
  done | sed '1s/^/>/')

Summary:
a1 1.0: installed (TIME)
a2 1.0: installed (TIME)
a3 1.0: installed (TIME)
top 1.0: installed (TIME)
4 installed, 0 failed, 0 not built in TIME.
EOF
        tmp=$(build_area)
        { list_check
          for name in a1 a2 a3 top; do
              cached_steps 15.0 system "$name"
          done; } | expect_build_commands
        [ "$(ahead_commands | sed -E "s/-O '.*'$//" | sort)" = \
          "$(printf "wget -nc 'http://files.test/%s-1.0.tar.gz' \n" a1 a2 a3 top)" ]
        if [ "$jobs" = 4 ]; then
            # All four at once: every one began before any ended.
            [ "$(requests | head -n 4 | cut -d' ' -f1 | uniq)" = start ]
            [ "$(requests | head -n 4 | cut -d' ' -f2 | sort)" = \
              "$(printf '/%s-1.0.tar.gz\n' a1 a2 a3 top)" ]
        else
            # One at a time, in plan order.
            diff -u - <(requests) <<EOF
$(for name in a1 a2 a3 top; do printf '%s\n' "start /$name-1.0.tar.gz" "end /$name-1.0.tar.gz"; done)
EOF
        fi
        # wget's output went to the package's build log.
        log=$(ls /var/log/pkgkiln/a2-1.0-*.log)
        grep -qx "Downloaded ahead of the build:" "$log"
        grep -q "http://files.test/a2-1.0.tar.gz" "$log"
        grep -q "200 OK" "$log"
        no_partials "$source_cache"
    done
    for name in a1 a2 a3 top; do
        cmp "$(cache_entry "$name-1.0.tar.gz")" "$SANDBOX_WWW/$name-1.0.tar.gz"
    done
}

@test "a stop after a failure ends the downloads ahead that still run and removes their partial files" {
    cache=$SANDBOX/stop-cache
    settings_file "SOURCE_DIR=$cache"
    big_recipe broken 10 BUILD=fail
    big_recipe slow1 1000000
    big_recipe slow2 1000000
    big_recipe top 10 REQUIRES="broken slow1 slow2"
    trust_local_copy 15.0
    echo 50000 >"$SANDBOX/http-rate"

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    [ "$(before_summary | tail -n 3)" = "$(printf '%s\n' "building broken 1.0" \
        "Build of broken failed." "Stopped at broken; not built: slow1 slow2 top.")" ]
    # The slow ones were cut off, nothing of them is left, nothing runs on.
    until_requested "cut /slow1-1.0.tar.gz"
    until_requested "cut /slow2-1.0.tar.gz"
    no_partials "$cache"
    [ ! -e "$cache/$(www_md5 slow1-1.0.tar.gz)/slow1-1.0.tar.gz" ]
    [ ! -e "$cache/$(www_md5 slow2-1.0.tar.gz)/slow2-1.0.tar.gz" ]
    run pgrep -f -- "-O '$cache/"
    [ "$status" -eq 1 ]
}

@test "SIGTERM while a build waits for its sources ends the downloads ahead, removes their partial files and ends the run by it" {
    cache=$SANDBOX/term-cache
    settings_file "SOURCE_DIR=$cache"
    big_recipe slow1 1000000
    big_recipe slow2 1000000 REQUIRES=slow1
    trust_local_copy 15.0
    echo 50000 >"$SANDBOX/http-rate"
    printf 'y\n' >"$BATS_TEST_TMPDIR/stdin"

    env USER=root "$PKGKILN" deps-install slow2 <"$BATS_TEST_TMPDIR/stdin" \
        >"$BATS_TEST_TMPDIR/stdout" 2>"$BATS_TEST_TMPDIR/stderr" &
    pid=$!
    until_requested "start /slow1-1.0.tar.gz"
    until_requested "start /slow2-1.0.tar.gz"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 143 ]
    # What the build said before it waited has been passed on.
    [ "$(tail -n 2 "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' "># slow1 (system)" "# slow1 (test recipe)")" ]
    until_requested "cut /slow1-1.0.tar.gz"
    until_requested "cut /slow2-1.0.tar.gz"
    no_partials "$cache"
    run pgrep -f -- "-O '$cache/"
    [ "$status" -eq 1 ]
    # The lock went with the run.
    run_pkgkiln_split 'n\n' deps-install slow2
    [ "$status" -eq 0 ]
    grep -qxF "Build and install 2 packages? (y|n)" "$BATS_TEST_TMPDIR/stdout"
}

@test "builds side by side wait each for its own sources downloaded ahead: each build takes them from the cache, linked, and no source is downloaded twice" {
    # The work directory on the cache's file system: a source is linked
    # into its package directory, not copied.
    var_home=$(mktemp -d /var/tmp/pkgkiln-home.XXXXXX)
    export HOME=$var_home
    lc=$HOME/.pkgkiln/15.0
    big_recipe liba 100000
    big_recipe libb 100000 REQUIRES=liba
    # libc's second source is liba's: downloaded once, for liba.
    head -c 100000 /dev/urandom >"$SANDBOX_WWW/libc-1.0.tar.gz"
    local_recipe 15.0 system libc REQUIRES=liba \
        DOWNLOAD="http://files.test/libc-1.0.tar.gz http://files.test/liba-1.0.tar.gz" \
        MD5SUM="$(www_md5 libc-1.0.tar.gz) $(www_md5 liba-1.0.tar.gz)" \
        SOURCES="libc-1.0.tar.gz liba-1.0.tar.gz"
    big_recipe solo 100000
    big_recipe top 100000 REQUIRES="libb libc solo"
    for name in liba libb libc solo top; do
        reads_its_sources "$name"
    done
    trust_local_copy 15.0
    rm -rf /var/log/pkgkiln
    echo 100000 >"$SANDBOX/http-rate"
    settings_file BUILD_JOBS=2 DOWNLOAD_JOBS=2

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 0 ]
    untimed
    # Beside others the console says only when each starts and ends.
    [ "$(before_summary | grep -c '^>*Started [a-z]* 1\.0\.$')" -eq 5 ]
    [ "$(before_summary | grep -c '^[a-z]* 1\.0: installed (TIME)$')" -eq 5 ]
    ! grep -q 'source cache' "$BATS_TEST_TMPDIR/stdout"
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "5 installed, 0 failed, 0 not built in TIME." ]
    [ ! -s "$BATS_TEST_TMPDIR/stderr" ]

    # Each source was downloaded once, ahead, into the cache; no build
    # downloaded anything.
    [ "$(requests | awk '$1 == "start" { print $2 }' | sort)" = \
      "$(printf '/%s-1.0.tar.gz\n' liba libb libc solo top)" ]
    [ "$(ahead_commands | wc -l)" -eq 5 ]
    ! build_commands | grep -q '^wget '
    # Each build waited for its own and took them from the cache, as its
    # log says; each read them in its package directory as the build's
    # root, linked there from the cache's entry.
    for name in liba libb libc solo top; do
        log=$(echo /var/log/pkgkiln/"$name"-1.0-*.log)
        grep -qxF "Using $name-1.0.tar.gz from the source cache." "$log"
        [ "$(ls -A "$lc/system/$name")" = "$(printf '%s\n' README "$name.SlackBuild" "$name.info")" ]
    done
    grep -qxF "Using liba-1.0.tar.gz from the source cache." /var/log/pkgkiln/libc-1.0-*.log
    grep -qxF "Downloaded ahead of the build:" /var/log/pkgkiln/liba-1.0-*.log
    [ "$(events | grep '^read ' | sort)" = "$(printf 'read %s 2\n' "liba liba-1.0.tar.gz" \
        "libb libb-1.0.tar.gz" "libc libc-1.0.tar.gz" "libc liba-1.0.tar.gz" \
        "solo solo-1.0.tar.gz" "top top-1.0.tar.gz" | sort)" ]
    tar -xzOf "$HOME/libc-1.0-noarch-1sb.tgz" ./usr/doc/libc-1.0/liba-1.0.tar.gz |
        cmp - "$SANDBOX_WWW/liba-1.0.tar.gz"
    for name in liba libb libc solo top; do
        cmp "$(cache_entry "$name-1.0.tar.gz")" "$SANDBOX_WWW/$name-1.0.tar.gz"
    done
    no_partials "$source_cache"
    [ -z "$(find "$HOME/.pkgkiln" -maxdepth 1 -regex '.*/[0-9]+' -print)" ]
}

@test "beside others a source the download ahead could not get is downloaded by its build into its log; its fault lines come on the console too" {
    settings_file BUILD_JOBS=2 KEEP_GOING=yes SOURCE_ARCHIVE=
    served_recipe 15.0 system okay
    served_recipe 15.0 system gone
    served_recipe 15.0 system top REQUIRES="okay gone"
    trust_local_copy 15.0
    rm "$SANDBOX_WWW/gone-1.0.tar.gz"
    rm -rf /var/log/pkgkiln

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    grep -qxF 'okay 1.0: installed (TIME)' <(before_summary)
    grep -qxF 'gone 1.0: failed at download (TIME)' <(before_summary)
    # Said once on the console: by the build's own try, not the quiet one ahead.
    [ "$(grep -c '^Download of gone-1.0.tar.gz failed\.$' "$BATS_TEST_TMPDIR/stdout")" -eq 1 ]
    ! grep -q 'source cache' "$BATS_TEST_TMPDIR/stdout"
    log=$(echo /var/log/pkgkiln/gone-1.0-*.log)
    [ "$(cat "$BATS_TEST_TMPDIR/stderr")" = "Build log: $log" ]
    # The log: the try ahead, the build's own try, and its closing line.
    grep -qxF "Downloaded ahead of the build:" "$log"
    [ "$(grep -c '^Download of gone-1.0.tar.gz failed\.$' "$log")" -eq 3 ]
    [ "$(tail -n 1 "$log")" = "Download of gone-1.0.tar.gz failed." ]
    grep -qxF "Using okay-1.0.tar.gz from the source cache." /var/log/pkgkiln/okay-1.0-*.log
    # One try ahead, one by the build itself into its package directory.
    [ "$(ahead_commands | grep -c "^wget -nc 'http://files.test/gone-1.0.tar.gz' ")" -eq 1 ]
    [ "$(build_commands | grep '^wget ')" = \
      "wget -nc 'http://files.test/gone-1.0.tar.gz' -O '$lc/system/gone/gone-1.0.tar.gz'" ]
}

@test "a failure beside others ends the downloads ahead of what never starts; a running build's own go on, and it is installed" {
    cache=$SANDBOX/failure-cache
    settings_file "SOURCE_DIR=$cache" BUILD_JOBS=2
    big_recipe bad 10 BUILD=fail
    big_recipe slow 300000
    big_recipe later 1000000
    big_recipe top 10 REQUIRES="bad slow later"
    trust_local_copy 15.0
    echo 100000 >"$SANDBOX/http-rate"

    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 1 ]
    untimed
    grep -qxF 'bad 1.0: failed at build (TIME)' <(before_summary)
    grep -qxF 'slow 1.0: installed (TIME)' <(before_summary)
    grep -qxF 'Stopped at bad; not built: later top.' "$BATS_TEST_TMPDIR/stdout"
    # later's download was cut off at the failure; slow's went on to its end.
    until_requested "cut /later-1.0.tar.gz"
    [ "$(requests | grep ' /slow-1.0.tar.gz$')" = \
      "$(printf '%s\n' 'start /slow-1.0.tar.gz' 'end /slow-1.0.tar.gz')" ]
    cmp "$cache/$(www_md5 slow-1.0.tar.gz)/slow-1.0.tar.gz" "$SANDBOX_WWW/slow-1.0.tar.gz"
    [ ! -e "$cache/$(www_md5 later-1.0.tar.gz)/later-1.0.tar.gz" ]
    no_partials "$cache"
    ! build_commands | grep -q '^wget '
    printf '%s\n' --install-new --reinstall "$HOME/slow-1.0-noarch-1sb.tgz" -- |
        diff -u - "$SANDBOX/upgradepkg.log"
}

@test "an interrupt while builds side by side wait for their downloads ahead ends the downloads and stops the plan: the builds fail at download, nothing is left" {
    cache=$SANDBOX/interrupt-cache
    settings_file "SOURCE_DIR=$cache" BUILD_JOBS=2
    big_recipe slow1 1000000
    big_recipe slow2 1000000
    big_recipe top 10 REQUIRES="slow1 slow2"
    trust_local_copy 15.0
    rm -rf /var/log/pkgkiln
    echo 50000 >"$SANDBOX/http-rate"
    start_in_group 'y\n' deps-install top
    until_requested "start /slow1-1.0.tar.gz"
    until_requested "start /slow2-1.0.tar.gz"
    # Both builds started and wait; no command of theirs runs.
    until_logged slow1 slow2

    interrupt_group
    [ "$status" -eq 1 ]
    untimed
    [ "$(before_summary | grep -c '^slow[12] 1\.0: failed at download (TIME)$')" -eq 2 ]
    grep -qE '^Stopped at slow[12]; not built: top\.$' "$BATS_TEST_TMPDIR/stdout"
    [ "$(sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout" | tail -n 2)" = \
      "$(printf '%s\n' "top 1.0: not built" "0 installed, 2 failed, 1 not built in TIME.")" ]
    for name in slow1 slow2; do
        log=$(echo /var/log/pkgkiln/"$name"-1.0-*.log)
        grep -qxF "Build log: $log" "$BATS_TEST_TMPDIR/stderr"
        [ "$(tail -n 1 "$log")" = "Its downloads ahead were ended before its sources arrived." ]
        until_requested "cut /$name-1.0.tar.gz"
    done
    # No build downloaded anything itself; nothing of the downloads is left
    # or still runs, and no build area.
    ! build_commands | grep -q '^wget '
    no_partials "$cache"
    run pgrep -f -- "-O '$cache/"
    [ "$status" -eq 1 ]
    [ -z "$(find "$HOME/.pkgkiln" -maxdepth 1 -regex '.*/[0-9]+' -print)" ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}

@test "fetch puts the sources of a package and its requirements not installed into the cache; refusals and failures make status 1" {
    settings_file "SOURCE_ARCHIVE=$archive"
    served_recipe 15.0 system okay
    served_recipe 15.0 system missing
    served_recipe 15.0 system changed
    served_recipe 15.0 system inst
    www_file top-1.0.tar.gz "top 1.0 source"
    # top's second source is okay's: fetched once.
    local_recipe 15.0 system top REQUIRES="okay missing changed inst" \
        DOWNLOAD="http://files.test/top-1.0.tar.gz http://files.test/okay-1.0.tar.gz" \
        MD5SUM="$(www_md5 top-1.0.tar.gz) $(www_md5 okay-1.0.tar.gz)"
    trust_local_copy 15.0
    echo "# changed after signing" >>"$lc/system/changed/changed.SlackBuild"
    rm "$SANDBOX_WWW/missing-1.0.tar.gz"
    package_db inst-1.0-noarch-1sb

    run_pkgkiln_split '' fetch top
    [ "$status" -eq 1 ]
    expect_stdout <<EOF
$banner

Refusing changed: its recipe does not match the signed checksum list.
okay: okay-1.0.tar.gz fetched.
Download of missing-1.0.tar.gz failed.
Trying the source archive for missing-1.0.tar.gz.
The source archive has no good copy of missing-1.0.tar.gz.
missing: missing-1.0.tar.gz failed.
top: top-1.0.tar.gz fetched.
top: okay-1.0.tar.gz already in the source cache.
2 fetched, 1 already in the cache, 1 failed.
EOF
    [ "$(build_commands)" = "$(list_check)" ]
    [ "$(ahead_commands | wc -l)" -eq 4 ]
    for file in okay top; do
        cmp "$(cache_entry "$file-1.0.tar.gz")" "$SANDBOX_WWW/$file-1.0.tar.gz"
    done
    [ ! -e "$(cache_entry inst-1.0.tar.gz)" ]
    no_partials "$source_cache"

    # The archive has it now, the recipe is as signed: everything is there.
    served_recipe 15.0 system missing
    archived missing-1.0.tar.gz
    rm "$SANDBOX_WWW/missing-1.0.tar.gz"
    sed -i '$d' "$lc/system/changed/changed.SlackBuild"
    run_pkgkiln_split '' fetch top
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

okay: okay-1.0.tar.gz already in the source cache.
missing: missing-1.0.tar.gz fetched.
changed: changed-1.0.tar.gz fetched.
top: top-1.0.tar.gz already in the source cache.
top: okay-1.0.tar.gz already in the source cache.
2 fetched, 3 already in the cache, 0 failed.
EOF

    # A build later without the download host takes everything from the cache.
    rm "$SANDBOX_WWW"/*.tar.gz
    forget_commands
    run_pkgkiln_split 'y\n' deps-install top
    [ "$status" -eq 0 ]
    [ "$(grep -c '^Using .* from the source cache\.$' "$BATS_TEST_TMPDIR/stdout")" -eq 5 ]
    [ "$(grep -c ' installed (' "$BATS_TEST_TMPDIR/stdout")" -eq 4 ]
    [ -z "$(commands | grep '^wget')" ]
}

@test "fetch: no such package, the run lock, no name" {
    run_pkgkiln_split '' fetch nosuch
    [ "$status" -eq 1 ]
    banner_then "No package nosuch in the 15.0 branch." | expect_stdout

    served_recipe 15.0 system hello
    trust_local_copy 15.0
    exec 9>"$HOME/.pkgkiln/run.lock"
    flock -n 9
    run_pkgkiln_split '' fetch hello
    [ "$status" -eq 1 ]
    banner_then "Another pkgkiln run is using $HOME/.pkgkiln." | expect_stdout
    # Nothing to do takes no lock.
    run_pkgkiln_split '' fetch
    [ "$status" -eq 0 ]
    banner | expect_stdout
    exec 9>&-
    [ -z "$(commands)" ]
}
