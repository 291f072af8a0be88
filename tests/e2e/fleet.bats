#!/usr/bin/env bats
# One build machine, many others: the build machine keeps what it builds
# in its package repository (REPOSITORY_DIR), the sandbox's HTTP server
# serves it, and another machine (a HOME, a package database and settings
# of its own) syncs its lists and installs the signed packages instead of
# building them.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/fleet.bats
#
# The build machine's signing key (RSA 4096) takes seconds to make: the
# first test makes it and it stays in /etc/pkgkiln/signing for the file.

load helpers

served=$SANDBOX_WWW/packages
url=http://files.test/packages/
home=/etc/pkgkiln/signing
arch=$(uname -m)

setup() {
    release "Slackware 15.0"
    fresh_home
    rm -rf /etc/pkgkiln.conf /etc/pkgkiln/options /etc/pkgkiln/local /var/log/pkgkiln "$served"
    rm -rf "$SANDBOX_MIRROR/15.0/fleet"
    current=
    mirror_state=0
    machines=$BATS_TEST_TMPDIR/machines
    mkdir -p "$machines"
    # The upgradepkg of the sandbox, which also notes the MD5 of what it
    # is given while it runs.
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    cat >"$BATS_TEST_TMPDIR/bin/upgradepkg" <<END
#!/bin/bash
md5sum "\${@: -1}" >>'$BATS_TEST_TMPDIR/installed.md5'
exec '$SANDBOX/bin/upgradepkg' "\$@"
END
    chmod +x "$BATS_TEST_TMPDIR/bin/upgradepkg"
    PATH=$BATS_TEST_TMPDIR/bin:$PATH
    : >"$BATS_TEST_TMPDIR/installed.md5"
}

# machine NAME [SETTING...]: the runs from now on are machine NAME's: its
# own HOME, its own package database (/var/log/packages: the one of the
# machine before is put aside, NAME's put back) and a settings file of the
# machine's kind and the SETTINGs: the build machine (builder) keeps its
# packages in the served directory, every other installs from it.
machine() {
    local name=$1
    shift
    if [ -n "$current" ]; then
        mv /var/log/packages "$machines/$current.db"
    else
        package_db && rmdir /var/log/packages
    fi
    if [ -d "$machines/$name.db" ]; then
        mv "$machines/$name.db" /var/log/packages
    else
        mkdir /var/log/packages
    fi
    current=$name
    export HOME=$machines/$name
    mkdir -p "$HOME"
    if [ "$name" = builder ]; then
        settings_file "REPOSITORY_DIR=$served" "$@"
    else
        settings_file "PACKAGES_URL=$url" "PACKAGES_KEY=$(signing_fingerprint)" "$@"
    fi
    forget_commands
    : >"$SANDBOX/upgradepkg.log"
    : >"$BATS_TEST_TMPDIR/installed.md5"
}

# The fingerprint of the build machine's signing key.
signing_fingerprint() {
    gpg --homedir "$home" --batch --no-autostart --with-colons --fixed-list-mode --list-keys 2>/dev/null |
        awk -F: '$1 == "fpr" { print $10; exit }'
}

# recipe NAME [VERSION=V] [BUILD=N] [ARCH=A] [REQUIRES=R]: a recipe of the
# mirror's category fleet, the mirror signed anew. Its source is served;
# its SlackBuild reads BUILD=${BUILD:-N} (1) and writes
# OUTPUT/NAME-VERSION-ARCH-${BUILD}TAG.tgz (ARCH noarch unless given).
recipe() {
    local name=$1 version=1.0 build=1 pkgarch=noarch requires= pair
    shift
    for pair in "$@"; do
        case $pair in
            VERSION=*) version=${pair#*=} ;;
            BUILD=*) build=${pair#*=} ;;
            ARCH=*) pkgarch=${pair#*=} ;;
            REQUIRES=*) requires=${pair#*=} ;;
            *) echo "recipe: not a known KEY=VALUE: $pair" >&2; return 1 ;;
        esac
    done
    local dir=$SANDBOX_MIRROR/15.0/fleet/$name source=$name-$version.tar.gz
    rm -rf "$dir"
    mkdir -p "$dir"
    www_file "$source" "$name $version source"
    printf '%s (test recipe)\n' "$name" >"$dir/README"
    printf '%s="%s"\n' PRGNAM "$name" VERSION "$version" HOMEPAGE http://files.test/ \
        DOWNLOAD "http://files.test/$source" MD5SUM "$(www_md5 "$source")" DOWNLOAD_x86_64 "" \
        MD5SUM_x86_64 "" REQUIRES "$requires" MAINTAINER "pkgkiln tests" \
        EMAIL tests@files.test >"$dir/$name.info"
    cat >"$dir/$name.SlackBuild" <<END
#!/bin/bash
set -eu
PRGNAM=$name
VERSION=$version
BUILD=\${BUILD:-$build}
echo "building \$PRGNAM \$VERSION"
pkg=\$TMP/package-\$PRGNAM
mkdir -p "\$pkg/usr/doc/\$PRGNAM-\$VERSION" "\$pkg/install"
cp -- $source "\$pkg/usr/doc/\$PRGNAM-\$VERSION/"
printf '%s\n' '$name: $name (a test package)' '$name:' >"\$pkg/install/slack-desc"
tar -C "\$pkg" -czf "\$OUTPUT/\$PRGNAM-\$VERSION-$pkgarch-\$BUILD\$TAG.tgz" .
END
    chmod +x "$dir/$name.SlackBuild"
    mirror_signed
}

# mirror_signed: the mirror's branch signed anew, every file of it with a
# time of this state of the branch alone, so that rsync's quick check (size
# and time) never takes a file changed within the same second for the one
# it had.
mirror_signed() {
    sign_mirror 15.0
    mirror_state=$((mirror_state + 1))
    find "$SANDBOX_MIRROR/15.0" -exec touch -h -d "@$((1700000000 + mirror_state))" {} +
}

# built NAME...: the build machine syncs and builds each NAME, and adds it
# to the package repository.
built() {
    local name
    machine builder
    run_pkgkiln_split "" sync
    [ "$status" -eq 0 ] || { cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
    for name in "$@"; do
        run_pkgkiln_split "" force-install "$name"
        [ "$status" -eq 0 ] || { cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
        grep -q "^Added fleet/$name/$name-.* to the package repository\.$" "$BATS_TEST_TMPDIR/stdout"
    done
}

# synced [SETTING...]: the other machine syncs, the branch and the package
# repository's lists.
synced() {
    machine client "$@"
    run_pkgkiln_split "" sync
    [ "$status" -eq 0 ] || { cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
}

# A time of a signature as pkgkiln says it, from seconds since 1970.
said_time() {
    date -u -d "@$1" '+%Y-%m-%d %H:%M:%S UTC'
}

# The time the signature of the served list (or LIST, ASC) was made.
signed_time() {
    local list=${1:-$served/CHECKSUMS.md5} keyring=$BATS_TEST_TMPDIR/served-key.gpg
    gpg --batch --quiet --dearmor <"$served/GPG-KEY" >"$keyring.new" && mv "$keyring.new" "$keyring"
    gpgv --keyring "$keyring" --status-fd 1 "${2:-$list.asc}" "$list" 2>/dev/null |
        awk '$2 == "VALIDSIG" { print $5 }'
}

# The kept lists of the other machine, with their MD5.
kept_lists() {
    (cd "$machines/client/.pkgkiln/packages" && md5sum CHECKSUMS.md5 CHECKSUMS.md5.asc PACKAGES.TXT)
}

# The build's lines of the last run: its SlackBuild, its source's download.
build_commands() {
    commands | grep -e '\.SlackBuild' -e '^wget -nc ' || true
}

@test "the build machine builds, the other syncs the lists and installs the signed packages with no build" {
    rm -rf "$home"
    recipe lib
    recipe app ARCH="$arch" REQUIRES=lib
    built lib app
    fingerprint=$(signing_fingerprint)

    synced
    signed=$(said_time "$(signed_time)")
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "Package repository: 2 packages, signed on $signed." ]
    grep -qx 'Verified [0-9]* files of the 15.0 branch\.' "$BATS_TEST_TMPDIR/stdout"
    kept=$HOME/.pkgkiln/packages
    [ "$(stat -c %a "$kept")" = 700 ]
    [ "$(keyring_fingerprints "$kept/trustedkeys.gpg")" = "$fingerprint" ]
    [ "$(keyring_fingerprints "$HOME/.pkgkiln/trustedkeys.gpg")" != "$fingerprint" ]
    for list in CHECKSUMS.md5 CHECKSUMS.md5.asc PACKAGES.TXT; do
        cmp "$served/$list" "$kept/$list"
    done
    [ "$(cat "$kept/$fingerprint.signed")" = "$(signed_time)" ]
    # The lists come from where PACKAGES_URL says and nowhere else.
    for list in CHECKSUMS.md5 CHECKSUMS.md5.asc PACKAGES.TXT; do
        commands | grep -qxE "wget -q --max-redirect=0 -O '$kept/fetch\.[A-Za-z0-9]{6}/$list' '${url}$list'"
    done
    ! ls "$kept" | grep -q '^fetch\.'

    forget_commands
    run_pkgkiln_split "y\n" deps-install app
    [ "$status" -eq 0 ]
    untimed
    expect_stdout <<END
$(banner)

1: lib (fleet)
2: app (fleet)
2 packages, 2 to build.
Build and install 2 packages? (y|n)
># lib (fleet)
# lib (test recipe)
Installing lib-1.0-noarch-1sb.tgz from the package repository.
# app (fleet)
# app (test recipe)
Installing app-1.0-$arch-1sb.tgz from the package repository.

Summary:
lib 1.0: installed from the package repository (TIME)
app 1.0: installed from the package repository (TIME)
2 installed, 0 failed, 0 not built in TIME.
END
    # No build ran, no source was downloaded; the packages came from the
    # package repository, each into a fresh directory, and went after.
    [ -z "$(build_commands)" ]
    for file in fleet/lib/lib-1.0-noarch-1sb.tgz "fleet/app/app-1.0-$arch-1sb.tgz"; do
        name=${file##*/}
        commands | grep -qxE "wget -q --max-redirect=0 -O '$HOME/\.pkgkiln/download\.[A-Za-z0-9]{6}/$name' '${url}$file'"
        commands | grep -qxE "upgradepkg --install-new --reinstall '$HOME/\.pkgkiln/download\.[A-Za-z0-9]{6}/$name'"
        grep -q "^$(md5sum <"$served/$file" | cut -d ' ' -f 1)  $HOME/\.pkgkiln/download\.[A-Za-z0-9]*/$name\$" \
            "$BATS_TEST_TMPDIR/installed.md5"
    done
    ! ls "$HOME/.pkgkiln" | grep -q '^download\.'
    ! ls "$HOME" | grep -q '\.tgz$'
    # The keyring is asked once and the list checked once for the run.
    [ "$(commands | grep -c -F "/packages/CHECKSUMS.md5.asc'")" = 1 ]
    [ "$(commands | grep -c -F "/packages/trustedkeys.gpg'")" = 2 ]
    # The other machine keeps no package repository of its own.
    [ ! -e "$HOME/.pkgkiln/repository.cache" ]

    # One package at a time, through install, the question asked as ever.
    forget_commands
    run_pkgkiln_split "y\n" install lib
    [ "$status" -eq 0 ]
    expect_stdout <<END
$(banner)

1: lib
Found 1 matches.

# lib (fleet)
# lib (test recipe)
Install package "lib"? (y|n)
>Installing lib-1.0-noarch-1sb.tgz from the package repository.

END
    [ -z "$(build_commands)" ]
}

@test "builds side by side take the package repository's packages too, and build what it does not have" {
    recipe lib
    recipe tool
    recipe app REQUIRES="lib tool"
    built lib app
    synced BUILD_JOBS=3
    run_pkgkiln_split "y\n" deps-install app
    [ "$status" -eq 0 ]
    untimed
    sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout" | diff -u - <(printf '%s\n' "Summary:" \
        "lib 1.0: installed from the package repository (TIME)" \
        "tool 1.0: installed (TIME)" \
        "app 1.0: installed from the package repository (TIME)" \
        "3 installed, 0 failed, 0 not built in TIME.")
    grep -qxF "Installing lib-1.0-noarch-1sb.tgz from the package repository." "$BATS_TEST_TMPDIR/stdout"
    grep -qxF "Installing app-1.0-noarch-1sb.tgz from the package repository." "$BATS_TEST_TMPDIR/stdout"
    grep -qxF "The package repository has no tool 1.0-1sb for $arch; building tool." \
        "$BATS_TEST_TMPDIR/stdout"
    [ "$(build_commands | grep -c '\.SlackBuild')" = 2 ]
    build_commands | grep -q "/fleet/tool/tool.SlackBuild'$"
}

@test "another VERSION, BUILD or options builds, saying why; the same options take the package" {
    mkdir -p /etc/pkgkiln/options
    printf '%s\n' 'WITH_X=yes' 'CFLAGS=-O2 -pipe' >/etc/pkgkiln/options/opt
    recipe lib
    recipe opt
    built lib opt
    synced
    # The options of opt are the build machine's.
    run_pkgkiln_split "" force-install opt
    [ "$status" -eq 0 ]
    grep -qxF "Installing opt-1.0-noarch-1sb.tgz from the package repository." "$BATS_TEST_TMPDIR/stdout"
    [ -z "$(build_commands)" ]

    # case: what this machine's recipe or options say | the line
    while IFS='|' read -r change line; do
        [ -n "$change" ] || continue
        recipe lib
        rm -rf /etc/pkgkiln/options
        case $change in
            version) recipe lib VERSION=1.1 ;;
            build) recipe lib BUILD=2 ;;
            options) mkdir -p /etc/pkgkiln/options && echo WITH_X=no >/etc/pkgkiln/options/lib ;;
            none) mkdir -p /etc/pkgkiln/options && echo WITH_X=yes >/etc/pkgkiln/options/opt ;;
        esac
        synced
        name=lib
        [ "$change" != none ] || name=opt
        run_pkgkiln_split "" force-install $name
        [ "$status" -eq 0 ] || { echo "$change"; cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
        grep -qxF "$line" "$BATS_TEST_TMPDIR/stdout" || { echo "$change"; cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
        ! grep -q 'from the package repository\.$' "$BATS_TEST_TMPDIR/stdout"
        build_commands | grep -q "/fleet/$name/$name.SlackBuild'$"
        grep -qx "$HOME/$name-.*-noarch-[12]sb.tgz" "$SANDBOX/upgradepkg.log"
    done <<END
version|The package repository has no lib 1.1-1sb for $arch; building lib.
build|The package repository has no lib 1.0-2sb for $arch; building lib.
options|The package repository's lib-1.0-noarch-1sb.tgz was built with other options; building lib.
none|The package repository's opt-1.0-noarch-1sb.tgz was built with other options; building opt.
END

    # A SlackBuild that gives no BUILD is built.
    recipe lib
    sed -i 's/^BUILD=.*/BUILD=1/' "$SANDBOX_MIRROR/15.0/fleet/lib/lib.SlackBuild"
    mirror_signed
    synced
    run_pkgkiln_split "" force-install lib
    [ "$status" -eq 0 ]
    grep -qxF "lib.SlackBuild gives no BUILD; building lib." "$BATS_TEST_TMPDIR/stdout"
    build_commands | grep -q "/fleet/lib/lib.SlackBuild'$"
}

@test "a package altered after signing, gone or sent elsewhere is built instead; an interrupted download stops the package" {
    recipe lib
    built lib
    synced
    file=$served/fleet/lib/lib-1.0-noarch-1sb.tgz
    cp "$file" "$BATS_TEST_TMPDIR/lib.tgz"
    # case: what is done to the served file | the line
    while IFS='|' read -r change line; do
        [ -n "$change" ] || continue
        rm -rf "$file"
        cp "$BATS_TEST_TMPDIR/lib.tgz" "$file"
        case $change in
            altered) printf 'x' >>"$file" ;;
            gone) rm "$file" ;;
            # The server answers with a redirect (to the same name with a
            # slash), which wget is told not to follow.
            redirect) rm "$file" && mkdir "$file" && cp "$BATS_TEST_TMPDIR/lib.tgz" "$file/index.html" ;;
        esac
        machine client
        run_pkgkiln_split "" force-install lib
        [ "$status" -eq 0 ] || { echo "$change"; cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
        grep -qxF "$line" "$BATS_TEST_TMPDIR/stdout" || { echo "$change"; cat "$BATS_TEST_TMPDIR/stdout"; return 1; }
        build_commands | grep -q "/fleet/lib/lib.SlackBuild'$"
        # Only the package built here was installed.
        [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
            "$HOME/lib-1.0-noarch-1sb.tgz" --)" ]
        ! ls "$HOME/.pkgkiln" | grep -q '^download\.'
    done <<END
altered|The package repository's lib-1.0-noarch-1sb.tgz does not match its checksum; building lib.
gone|Download of lib-1.0-noarch-1sb.tgz from the package repository failed; building lib.
redirect|Download of lib-1.0-noarch-1sb.tgz from the package repository failed; building lib.
END
    grep -q '"GET /packages/fleet/lib/lib-1.0-noarch-1sb.tgz HTTP/1.1" 301' "$SANDBOX/http.log"
    ! grep -q '"GET /packages/fleet/lib/lib-1.0-noarch-1sb.tgz/ HTTP' "$SANDBOX/http.log"

    # An interrupt from the terminal ends the download, and the package is
    # not built either.
    rm -rf "$file"
    cp "$BATS_TEST_TMPDIR/lib.tgz" "$file"
    cat >"$BATS_TEST_TMPDIR/bin/wget" <<END
#!/bin/bash
case "\${*: -1}" in *.tgz) echo "wget begins" >'$SANDBOX/events.fifo'; sleep 30 ;; esac
exec $(command -v wget) "\$@"
END
    chmod +x "$BATS_TEST_TMPDIR/bin/wget"
    machine client
    forget_events
    # Job control gives the run a process group of its own, with SIGINT at
    # its default disposition.
    set -m
    env USER=root "$PKGKILN" force-install lib </dev/null >"$BATS_TEST_TMPDIR/stdout" 3>&- &
    group=$!
    set +m
    for _ in $(seq 100); do
        ! events | grep -q '^wget begins$' || break
        sleep 0.1
    done
    kill -INT -- "-$group"
    status=0
    wait "$group" || status=$?
    rm "$BATS_TEST_TMPDIR/bin/wget"
    [ "$status" -eq 1 ]
    expect_stdout <<END
$(banner)

1: lib
Found 1 matches.

# lib (fleet)
# lib (test recipe)
Download of lib-1.0-noarch-1sb.tgz from the package repository was interrupted.

END
    [ -z "$(build_commands)" ]
    [ ! -s "$SANDBOX/upgradepkg.log" ]
    ! ls "$HOME/.pkgkiln" | grep -q '^download\.'
}

@test "a list signed by another key, or another key served, is refused; the lists kept before stay and still serve" {
    recipe lib
    built lib
    synced
    before=$(kept_lists)
    # The list signed again with the branch's test key, not the build machine's.
    gpg --homedir "$SANDBOX_GNUPG" --batch --yes --quiet --armor --detach-sign \
        -o "$served/CHECKSUMS.md5.asc" "$served/CHECKSUMS.md5"
    machine client
    run_pkgkiln_split "" sync
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "The package repository's signature check failed." ]
    grep -qx 'Verified [0-9]* files of the 15.0 branch\.' "$BATS_TEST_TMPDIR/stdout"
    [ "$(kept_lists)" = "$before" ]
    run_pkgkiln_split "" force-install lib
    [ "$status" -eq 0 ]
    grep -qxF "Installing lib-1.0-noarch-1sb.tgz from the package repository." "$BATS_TEST_TMPDIR/stdout"

    # Another key served as GPG-KEY, to a machine without the keyring.
    cp "$SANDBOX_WWW/GPG-KEY" "$served/GPG-KEY"
    rm -rf "$HOME/.pkgkiln/packages"
    run_pkgkiln_split "" sync
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "The key from ${url}GPG-KEY is not the package repository's key." ]
    [ ! -e "$HOME/.pkgkiln/packages/trustedkeys.gpg" ]

    # A keyring that holds another key beside it is fetched anew.
    built lib
    synced
    keyring=$HOME/.pkgkiln/packages/trustedkeys.gpg
    gpg --batch --quiet --no-default-keyring --keyring "gnupg-ring:$keyring" \
        --homedir "$SANDBOX_GNUPG" --import "$SANDBOX_WWW/GPG-KEY" 2>/dev/null
    [ "$(keyring_fingerprints "$keyring" | wc -l)" = 2 ]
    run_pkgkiln_split "" force-install lib
    grep -qxF "The package repository's lists are not verified; building lib." "$BATS_TEST_TMPDIR/stdout"
    run_pkgkiln_split "" sync
    [ "$status" -eq 0 ]
    grep -qxF "The keyring in $HOME/.pkgkiln/packages does not hold the package repository's key alone; fetching the key again." \
        "$BATS_TEST_TMPDIR/stdout"
    [ "$(keyring_fingerprints "$keyring")" = "$(signing_fingerprint)" ]
}

@test "an older list served again is refused, and the one kept stays" {
    recipe lib
    recipe late
    built lib
    mkdir "$BATS_TEST_TMPDIR/old"
    cp "$served/CHECKSUMS.md5" "$served/CHECKSUMS.md5.asc" "$served/PACKAGES.TXT" "$BATS_TEST_TMPDIR/old/"
    old=$(signed_time)
    # Signatures count whole seconds.
    sleep 1.1
    built late
    synced
    kept=$(signed_time)
    [ "$kept" -gt "$old" ]
    before=$(kept_lists)
    cp "$BATS_TEST_TMPDIR/old/"* "$served/"
    machine client
    run_pkgkiln_split "" sync
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "The package repository's list was signed on $(said_time "$old"), before the one verified on $(said_time "$kept"); refusing an older copy." ]
    [ "$(kept_lists)" = "$before" ]
    [ "$(cat "$HOME/.pkgkiln/packages/$(signing_fingerprint).signed")" = "$kept" ]
    # The older list put in place by hand proves nothing either.
    cp "$BATS_TEST_TMPDIR/old/"* "$HOME/.pkgkiln/packages/"
    run_pkgkiln_split "" force-install lib
    [ "$status" -eq 0 ]
    grep -qxF "The package repository's lists are not verified; building lib." "$BATS_TEST_TMPDIR/stdout"
}

@test "a missing GPG-KEY or list: sync says so with status 1, the branch's own result unchanged, and packages are built" {
    recipe lib
    built lib
    mv "$served/GPG-KEY" "$BATS_TEST_TMPDIR/GPG-KEY"
    machine client
    run_pkgkiln_split "" sync
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "Download of the package repository's key from ${url}GPG-KEY failed." ]
    grep -qx 'Verified [0-9]* files of the 15.0 branch\.' "$BATS_TEST_TMPDIR/stdout"
    [ -z "$(ls "$HOME/.pkgkiln/packages")" ]
    run_pkgkiln_split "" force-install lib
    [ "$status" -eq 0 ]
    grep -qxF "The package repository's lists are not verified; building lib." "$BATS_TEST_TMPDIR/stdout"
    build_commands | grep -q "/fleet/lib/lib.SlackBuild'$"

    mv "$BATS_TEST_TMPDIR/GPG-KEY" "$served/GPG-KEY"
    rm "$served/PACKAGES.TXT"
    run_pkgkiln_split "" sync
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "The package repository's lists could not be fetched." ]
    [ "$(ls "$HOME/.pkgkiln/packages")" = trustedkeys.gpg ]

    # A PACKAGES.TXT that is not the one signed.
    echo "PACKAGES.TXT;  not the list" >"$served/PACKAGES.TXT"
    run_pkgkiln_split "" sync
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "The package repository's PACKAGES.TXT does not match its signed checksum list." ]

    # The branch failing does not keep the lists from coming.
    built lib
    machine client
    echo "changed" >>"$HOME/.pkgkiln/15.0/fleet/lib/README"
    mirror_down
    run_pkgkiln_split "" sync
    mirror_up
    [ "$status" -eq 1 ]
    grep -qxF "Changed since signing: ./fleet/lib/README" "$BATS_TEST_TMPDIR/stdout"
    [ "$(tail -n 1 "$BATS_TEST_TMPDIR/stdout")" = "Package repository: 1 packages, signed on $(said_time "$(signed_time)")." ]
}

@test "PACKAGES_URL and PACKAGES_KEY go together, each of its form; without them nothing changes" {
    fingerprint=0123456789ABCDEF0123456789abcdef01234567
    for lines in "PACKAGES_URL=$url" "PACKAGES_KEY=$fingerprint" "MIRROR=rsync://$SANDBOX_MIRROR_HOST/slackbuilds/|PACKAGES_KEY=$fingerprint"; do
        IFS='|' read -r -a settings <<<"$lines"
        settings_file "${settings[@]}"
        for command in sync "install lib"; do
            forget_commands
            # shellcheck disable=SC2086 # the command and its argument
            run_pkgkiln_split "" $command
            [ "$status" -eq 1 ]
            expect_stdout < <(banner_then "PACKAGES_URL and PACKAGES_KEY go together.")
            [ -z "$(commands)" ]
        done
    done
    for value in "PACKAGES_URL=files.test/packages/" "PACKAGES_URL=http://files.test/packages" \
        "PACKAGES_URL=rsync://files.test/packages/" "PACKAGES_URL=http:///packages/" \
        "PACKAGES_URL=http://files.test/packages/?x=/" "PACKAGES_URL=http://files.test/a b/" \
        "PACKAGES_KEY=0123456789ABCDEF" "PACKAGES_KEY=${fingerprint}0" \
        "PACKAGES_KEY=G123456789ABCDEF0123456789ABCDEF01234567"; do
        settings_file "$value"
        run_pkgkiln_split "" sync
        [ "$status" -eq 1 ]
        expect_stdout < <(banner_then "/etc/pkgkiln.conf:1: not a setting: $value")
    done
    # Both, of their forms: taken (the key in either case).
    for value in http://files.test/packages/ https://files.test/ ftp://files.test/pub/packages/; do
        settings_file "PACKAGES_URL=$value" "PACKAGES_KEY=$fingerprint"
        run_pkgkiln_split "" find lib
        [ "$status" -eq 0 ]
    done

    # Lists kept from before, the settings gone: nothing of them is done.
    recipe lib
    built lib
    synced
    machine client
    rm /etc/pkgkiln.conf
    run_pkgkiln_split "" force-install lib
    [ "$status" -eq 0 ]
    ! grep -q 'package repository' "$BATS_TEST_TMPDIR/stdout"
    ! commands | grep -q -e '/packages/' -e '--max-redirect'
    build_commands | grep -q "/fleet/lib/lib.SlackBuild'$"
    run_pkgkiln_split "" sync
    [ "$status" -eq 0 ]
    ! grep -q 'Package repository' "$BATS_TEST_TMPDIR/stdout"
}
