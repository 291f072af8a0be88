#!/usr/bin/env bats
# The sandbox the end-to-end tests run in.  Run with:
#   tests/e2e/sandbox bats tests/e2e/sandbox.bats

load helpers

fixtures="$BATS_TEST_DIRNAME/../fixtures"

# real_etc FILE: prints FILE from the host's /etc, the one under the overlay.
real_etc() {
    unshare --mount --propagation private bash -c 'umount /etc && cat "/etc/$1"' real_etc "$1"
}

teardown() {
    mirror_up
    no_release
}

@test "/etc changes stay in the sandbox, and a new sandbox starts without a release file" {
    real_release=$(real_etc slackware-version 2>/dev/null || echo none)
    real_hosts=$(real_etc hosts)

    release "Slackware 15.0"
    mirror_down
    [ "$(cat /etc/slackware-version)" = "Slackware 15.0" ]
    [ "$(real_etc slackware-version 2>/dev/null || echo none)" = "$real_release" ]
    [ "$(real_etc hosts)" = "$real_hosts" ]
    [ "$real_hosts" != "$(cat /etc/hosts)" ]

    # A second sandbox, running alongside this one with its own daemons.
    run env -u PKGKILN_SANDBOX_INSIDE "$BATS_TEST_DIRNAME/sandbox" bash -c '
        echo "$SANDBOX"
        [ -e /etc/slackware-version ] || echo "no release"
        rsync "rsync://$SANDBOX_MIRROR_HOST/slackbuilds/" >/dev/null && echo "mirror answers"
        echo "Slackware 14.2" >/etc/slackware-version
        exit 3'
    [ "$status" -eq 3 ]
    [ "${lines[1]}" = "no release" ]
    [ "${lines[2]}" = "mirror answers" ]
    [ ! -e "${lines[0]}" ]
    [ "$(cat /etc/slackware-version)" = "Slackware 15.0" ]

    no_release
    [ ! -e /etc/slackware-version ]
}

@test "only the test host names resolve, to loopback; the mirror can be taken down" {
    [ "$(cat /etc/hosts)" = "$(printf '127.0.0.1 %s\n' localhost "$SANDBOX_MIRROR_HOST" files.test \
        archive.test slackware.uk)" ]
    # The default source archive's host answers nothing.
    run wget -q -t 1 -O- https://slackware.uk/sbosrcarch/by-md5/
    [ "$status" -eq 4 ]
    [ "$(getent hosts "$SANDBOX_MIRROR_HOST")" = "127.0.0.1       $SANDBOX_MIRROR_HOST" ]
    run getent hosts example.org
    [ "$status" -ne 0 ]
    run wget -q -t 1 -O- http://192.0.2.1/
    [ "$status" -ne 0 ]

    mirror_down
    [ "$(getent hosts "$SANDBOX_MIRROR_HOST")" = "127.0.0.2       $SANDBOX_MIRROR_HOST" ]
    run rsync "rsync://$SANDBOX_MIRROR_HOST/slackbuilds/"
    [ "$status" -ne 0 ]
    [[ "$output" == *"Connection refused"* ]]
    mirror_up
    run rsync "rsync://$SANDBOX_MIRROR_HOST/slackbuilds/"
    [ "$status" -eq 0 ]
}

@test "the rsync mirror serves the fixture releases and added recipes" {
    fresh_home
    run rsync "rsync://$SANDBOX_MIRROR_HOST/slackbuilds/"
    [ "$status" -eq 0 ]
    [[ "$output" == *" 14.2"$'\n'*" 15.0"* ]]

    mirror_recipe 15.0 libraries/libfoo VERSION=2.1 REQUIRES="hello"
    run rsync -r --stats -h --ignore-existing -c -z "rsync://$SANDBOX_MIRROR_HOST/slackbuilds/15.0" "$HOME/.pkgkiln"
    [ "$status" -eq 0 ]
    cmp "$HOME/.pkgkiln/15.0/system/hello/hello.info" "$fixtures/repo/15.0/system/hello/hello.info"
    grep -qx 'VERSION="2.1"' "$HOME/.pkgkiln/15.0/libraries/libfoo/libfoo.info"
    grep -qx 'REQUIRES="hello"' "$HOME/.pkgkiln/15.0/libraries/libfoo/libfoo.info"
    [ -f "$HOME/.pkgkiln/15.0/libraries/libfoo/libfoo.SlackBuild" ]
    [ ! -e "$HOME/.pkgkiln/14.2" ]
}

@test "the download host serves the fixture files and added ones" {
    fresh_home
    cd "$BATS_TEST_TMPDIR"
    run wget -nc http://files.test/hello-1.0.tar.gz -O hello-1.0.tar.gz
    [ "$status" -eq 0 ]
    cmp hello-1.0.tar.gz "$fixtures/www/hello-1.0.tar.gz"
    grep -qx "MD5SUM=\"$(www_md5 hello-1.0.tar.gz)\"" "$fixtures/repo/15.0/system/hello/hello.info"

    www_file notes.txt "some notes"
    run wget -q -O- http://files.test/notes.txt
    [ "$output" = "some notes" ]
    run wget -q -O- http://files.test/missing.tar.gz
    [ "$status" -eq 8 ]

    # The source archive is a host of its own on the same server, and the
    # server logs when each request began and ended.
    mkdir -p "$SANDBOX_ARCHIVE/by-md5"
    printf 'archived\n' >"$SANDBOX_ARCHIVE/by-md5/file"
    run wget -q -O- http://archive.test/by-md5/file
    [ "$output" = archived ]
    run wget -q -O- http://files.test/by-md5/file
    [ "$status" -eq 8 ]
    awk '{ print $1, $3, $4, $5, $6 }' "$SANDBOX/requests.log" >"$BATS_TEST_TMPDIR/requests"
    diff -u - "$BATS_TEST_TMPDIR/requests" <<EOF
start files.test /hello-1.0.tar.gz  
end files.test /hello-1.0.tar.gz 200 $(stat -c %s "$fixtures/www/hello-1.0.tar.gz")
start files.test /notes.txt  
end files.test /notes.txt 200 11
start files.test /missing.tar.gz  
end files.test /missing.tar.gz 404 0
start archive.test /by-md5/file  
end archive.test /by-md5/file 200 9
start files.test /by-md5/file  
end files.test /by-md5/file 404 0
EOF
}

@test "the download host sends each connection no more than the bytes per second of http-rate" {
    fresh_home
    head -c 300000 /dev/zero >"$SANDBOX_WWW/zeros"
    echo 200000 >"$SANDBOX/http-rate"
    SECONDS=0
    run wget -q -O /dev/null http://files.test/zeros
    [ "$status" -eq 0 ]
    [ "$SECONDS" -ge 1 ]
    rm "$SANDBOX/http-rate"
}

@test "upgradepkg records its arguments and exits with UPGRADEPKG_STATUS" {
    fresh_home
    [ "$(command -v upgradepkg)" = "$SANDBOX/bin/upgradepkg" ]
    run upgradepkg --install-new --reinstall /tmp/a-1.0-noarch-1_SBo.tgz "/tmp/with space.tgz"
    [ "$status" -eq 0 ]
    run env UPGRADEPKG_STATUS=3 upgradepkg --install-new b.tgz
    [ "$status" -eq 3 ]
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        /tmp/a-1.0-noarch-1_SBo.tgz "/tmp/with space.tgz" -- --install-new b.tgz --)" ]
}

@test "removepkg records its arguments and takes the entry out of the package database" {
    fresh_home
    [ "$(command -v removepkg)" = "$SANDBOX/bin/removepkg" ]
    package_db a-1.0-noarch-1_SBo b-b-2.0-x86_64-1sb c-1.0-x86_64-1
    run removepkg b-b-2.0-x86_64-1sb
    [ "$status" -eq 0 ]
    run env REMOVEPKG_FAIL=a-1.0-noarch-1_SBo removepkg a-1.0-noarch-1_SBo
    [ "$status" -eq 1 ]
    run removepkg gone-1.0-x86_64-1sb
    [ "$status" -eq 1 ]
    run removepkg ../packages/c-1.0-x86_64-1
    [ "$status" -eq 2 ]
    [ "$(ls /var/log/packages)" = "$(printf '%s\n' a-1.0-noarch-1_SBo c-1.0-x86_64-1)" ]
    [ "$(cat "$SANDBOX/removepkg.log")" = "$(printf '%s\n' b-b-2.0-x86_64-1sb -- \
        a-1.0-noarch-1_SBo -- gone-1.0-x86_64-1sb -- ../packages/c-1.0-x86_64-1 --)" ]
}

@test "the command log holds what a process named pkgkiln ran through /bin/sh" {
    fresh_home
    cp /bin/bash "$BATS_TEST_TMPDIR/pkgkiln"
    cat >"$BATS_TEST_TMPDIR/script" <<'EOF'
/bin/sh -c 'echo a b'
/bin/sh -c 'echo one
echo two'
sh -c '/bin/sh -c "echo nested"'
/bin/sh -c 'exit 7'
echo "status $?"
EOF
    /bin/sh -c 'echo not from pkgkiln >/dev/null'
    run "$BATS_TEST_TMPDIR/pkgkiln" "$BATS_TEST_TMPDIR/script"
    [ "$status" -eq 0 ]
    [ "$output" = "$(printf '%s\n' 'a b' one two nested 'status 7')" ]
    run commands
    [ "$output" = "$(printf '%s\n' 'echo a b' 'echo one\necho two' '/bin/sh -c "echo nested"' 'exit 7')" ]
}
