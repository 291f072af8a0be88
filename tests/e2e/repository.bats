#!/usr/bin/env bats
# The package repository: every package a build installs is kept, signed,
# in REPOSITORY_DIR.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/repository.bats
#
# The signing key (RSA 4096) takes seconds to make: it is made by the first
# test that needs it and kept in /etc/pkgkiln/signing for the rest of the
# file (the sandbox's /etc lives as long as the file runs).

load helpers

repo=/srv/repository
home=/etc/pkgkiln/signing

setup() {
    release "Slackware 15.0"
    fresh_home
    package_db
    rm -rf /etc/pkgkiln.conf /etc/pkgkiln/options /etc/pkgkiln/local /var/log/pkgkiln "$repo"
    settings_file "REPOSITORY_DIR=$repo"
}

# recipe NAME [KEY=VALUE...]: a served recipe of the local copy's system
# category whose package holds install/slack-desc (the NAME: lines and one
# line of another package) and usr/bin/NAME.
recipe() {
    local name=$1 sb
    served_recipe 15.0 system "$@"
    sb="$HOME/.pkgkiln/15.0/system/$name/$name.SlackBuild"
    sed -i "/^tar -C/i mkdir -p \"\$pkg/install\" \"\$pkg/usr/bin\"\\
printf '%s\\\\n' '$name: $name (a test package)' '$name:' '$name: It greets.' 'other: not $name' >\"\$pkg/install/slack-desc\"\\
printf '#!/bin/sh\\\\necho hi\\\\n' >\"\$pkg/usr/bin/$name\"\\
chmod 755 \"\$pkg/usr/bin/$name\"" "$sb"
}

# The fingerprint of the signing key, as gpg lists it.
signing_fingerprint() {
    gpg --homedir "$home" --batch --no-autostart --with-colons --fixed-list-mode --list-keys |
        awk -F: '$1 == "fpr" { print $10; exit }'
}

# The files of the repository with their MD5, for comparing a repository
# before and after.
repository_state() {
    (cd "$repo" && find . -type f | LC_ALL=C sort | xargs -r md5sum)
}

# The keyring of GPG-KEY, for gpgv.
keyring_of_key() {
    gpg --batch --quiet --dearmor <"$repo/GPG-KEY" >"$BATS_TEST_TMPDIR/key.gpg"
    printf '%s\n' "$BATS_TEST_TMPDIR/key.gpg"
}

# Whether a gpg-agent of the signing home runs in this sandbox 2 s after a
# run (an agent told to stop ends once its last connection has closed).
agent_runs() {
    local pid found
    for _ in $(seq 20); do
        found=no
        for pid in $(pgrep -f -- "gpg-agent --homedir $home"); do
            [ "$(readlink "/proc/$pid/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] || found=yes
        done
        [ $found = yes ] || return 1
        sleep 0.1
    done
}

@test "a build adds the package with its four files and every list; the key is made once and reused" {
    rm -rf "$home"
    recipe hello
    trust_local_copy 15.0
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    fingerprint=$(signing_fingerprint)
    [[ $fingerprint =~ ^[0-9A-F]{40}$ ]]
    grep -qxF "Made the package repository's signing key $fingerprint; other machines pin this fingerprint." \
        "$BATS_TEST_TMPDIR/stdout"
    grep -qxF "Added system/hello/hello-1.0-noarch-1sb.tgz to the package repository." \
        "$BATS_TEST_TMPDIR/stdout"
    # Installed from the home directory, then moved out of it.
    grep -qxF "$HOME/hello-1.0-noarch-1sb.tgz" "$SANDBOX/upgradepkg.log"
    [ ! -e "$HOME/hello-1.0-noarch-1sb.tgz" ]
    file=$repo/system/hello/hello-1.0-noarch-1sb.tgz
    [ "$(cat "$file.md5")" = "$(cd "${file%/*}" && md5sum hello-1.0-noarch-1sb.tgz)" ]
    [ "$(cat "$file.txt")" = "$(printf '%s\n' 'hello: hello (a test package)' 'hello:' 'hello: It greets.')" ]
    [ -f "$file.options" ] && [ ! -s "$file.options" ]
    for list in PACKAGES.TXT PACKAGES.TXT.gz MANIFEST.bz2 ChangeLog.txt GPG-KEY CHECKSUMS.md5 \
        CHECKSUMS.md5.gz CHECKSUMS.md5.asc CHECKSUMS.md5.gz.asc; do
        [ -s "$repo/$list" ] || { echo "no $list"; return 1; }
    done
    [ "$(stat -c %a "$home")" = 700 ] && [ "$(stat -c %u "$home")" = 0 ]
    ! find "$repo" -name '.*' | grep .
    ! agent_runs
    # The key: RSA 4096, for signing only, no expiry, this machine's name.
    gpg --homedir "$home" --batch --no-autostart --with-colons --fixed-list-mode --list-keys \
        >"$BATS_TEST_TMPDIR/keys"
    [ "$(awk -F: '$1 == "pub" { print $3, $4, $7, $12 }' "$BATS_TEST_TMPDIR/keys")" = "4096 1  scSC" ]
    ! grep -q '^sub' "$BATS_TEST_TMPDIR/keys"
    grep -q "^uid:.*:pkgkiln package repository on $(uname -n):" "$BATS_TEST_TMPDIR/keys"
    # GPG-KEY holds the public key alone.
    gpg --batch --with-colons --show-keys "$repo/GPG-KEY" >"$BATS_TEST_TMPDIR/shown"
    grep -q "^fpr:::::::::$fingerprint:" "$BATS_TEST_TMPDIR/shown"
    ! grep -q '^sec' "$BATS_TEST_TMPDIR/shown"
    ! grep -q 'PRIVATE KEY' "$repo/GPG-KEY"

    # A second package: the same key, not made again.
    recipe other
    trust_local_copy 15.0
    run_pkgkiln_split "" force-install other
    [ "$status" -eq 0 ]
    ! grep -q "^Made the package repository's signing key" "$BATS_TEST_TMPDIR/stdout"
    [ "$(signing_fingerprint)" = "$fingerprint" ]
    ! commands | grep -q -- --quick-gen-key
    # Every agent started for the signing is stopped again.
    [ "$(commands | tail -n 1)" = "gpgconf --homedir '$home' --kill gpg-agent > /dev/null 2>&1" ]
    ! agent_runs
    [ "$(grep -c '^PACKAGE NAME:' "$repo/PACKAGES.TXT")" = 2 ]
}

@test "PACKAGES.TXT, CHECKSUMS.md5, MANIFEST and ChangeLog line for line; every signature verifies with gpgv against GPG-KEY" {
    recipe alpha REQUIRES="beta %README% gamma"
    trust_local_copy 15.0
    mkdir -p /etc/pkgkiln/options
    printf '%s\n' 'WITH_X=yes' 'CFLAGS=-O2 -pipe' >/etc/pkgkiln/options/alpha
    run_pkgkiln_split "" force-install alpha
    [ "$status" -eq 0 ]
    file=alpha-1.0-noarch-1sb.tgz
    dir=$repo/system/alpha
    date=$(sed -n '1s/^PACKAGES.TXT;  //p' "$repo/PACKAGES.TXT")
    # The form of LC_ALL=C date -u.
    [ "$(LC_ALL=C date -u -d "$date" +'%a %b %e %H:%M:%S UTC %Y')" = "$date" ]
    usize=$(( ($(gzip -l "$dir/$file" | awk 'NR == 2 { print $2 }') + 1023) / 1024 ))
    csize=$(( ($(stat -c %s "$dir/$file") + 1023) / 1024 ))
    diff -u - "$repo/PACKAGES.TXT" <<END
PACKAGES.TXT;  $date

PACKAGE NAME:  $file
PACKAGE LOCATION:  ./system/alpha
PACKAGE SIZE (compressed):  $csize K
PACKAGE SIZE (uncompressed):  $usize K
PACKAGE REQUIRED:  beta,gamma
PACKAGE CONFLICTS:  
PACKAGE SUGGESTS:  
PACKAGE DESCRIPTION:
alpha: alpha (a test package)
alpha:
alpha: It greets.

END
    [ "$(gunzip -c "$repo/PACKAGES.TXT.gz")" = "$(cat "$repo/PACKAGES.TXT")" ]
    printf '%s\n' 'WITH_X=yes' 'CFLAGS=-O2 -pipe' | diff -u - "$dir/$file.options"
    {
        printf '%s\n' "These are the MD5 message digests for the files in this directory." \
            "If you want to test your files, use 'GNU md5sum' and this command:" "" \
            $'\tmd5sum -c CHECKSUMS.md5' "" "MD5 message digest                Filename"
        (cd "$repo" && md5sum ./ChangeLog.txt ./GPG-KEY ./MANIFEST.bz2 ./PACKAGES.TXT ./PACKAGES.TXT.gz \
            "./system/alpha/$file" "./system/alpha/$file.asc" "./system/alpha/$file.md5" \
            "./system/alpha/$file.options" "./system/alpha/$file.txt")
    } | diff -u - "$repo/CHECKSUMS.md5"
    [ "$(gunzip -c "$repo/CHECKSUMS.md5.gz")" = "$(cat "$repo/CHECKSUMS.md5")" ]
    (cd "$repo" && md5sum -c --quiet CHECKSUMS.md5)
    {
        printf '%s\n' '++========================================' '||' "||   Package:  ./system/alpha/$file" \
            '||' '++========================================'
        LC_ALL=C TZ=UTC tar -tvvf "$dir/$file"
        printf '\n\n'
    } | diff -u - <(bunzip2 -c "$repo/MANIFEST.bz2")
    diff -u - "$repo/ChangeLog.txt" <<END
$date
system/alpha/$file:  Added.
+--------------------------+
END

    keyring=$(keyring_of_key)
    gpgv --keyring "$keyring" "$repo/CHECKSUMS.md5.asc" "$repo/CHECKSUMS.md5"
    gpgv --keyring "$keyring" "$repo/CHECKSUMS.md5.gz.asc" "$repo/CHECKSUMS.md5.gz"
    gpgv --keyring "$keyring" "$dir/$file.asc" "$dir/$file"
    ! gpgv --keyring "$keyring" "$repo/CHECKSUMS.md5.asc" "$repo/PACKAGES.TXT"
}

@test "a second build of NAME replaces the first, in any category, with an entry on top of the ChangeLog" {
    recipe hello
    trust_local_copy 15.0
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    first=$(cat "$repo/ChangeLog.txt")
    # The same name as a local recipe (the category local), another version.
    own_recipe hello VERSION=1.1
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    grep -qxF "Added local/hello/hello-1.1-noarch-1sb.tgz to the package repository." "$BATS_TEST_TMPDIR/stdout"
    [ ! -e "$repo/system" ]
    [ "$(cd "$repo/local/hello" && ls)" = "$(printf '%s\n' hello-1.1-noarch-1sb.tgz hello-1.1-noarch-1sb.tgz.asc \
        hello-1.1-noarch-1sb.tgz.md5 hello-1.1-noarch-1sb.tgz.options hello-1.1-noarch-1sb.tgz.txt)" ]
    [ "$(grep '^PACKAGE NAME:' "$repo/PACKAGES.TXT")" = "PACKAGE NAME:  hello-1.1-noarch-1sb.tgz" ]
    [ "$(sed -n 2p "$repo/ChangeLog.txt")" = "local/hello/hello-1.1-noarch-1sb.tgz:  Upgraded." ]
    [ "$(sed -n '4,$p' "$repo/ChangeLog.txt")" = "$first" ]
    ! grep -q system/ "$repo/CHECKSUMS.md5"
    (cd "$repo" && md5sum -c --quiet CHECKSUMS.md5)

    # The same file built again takes its own place.
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    [ "$(grep -c '^PACKAGE NAME:' "$repo/PACKAGES.TXT")" = 1 ]
    [ -f "$repo/local/hello/hello-1.1-noarch-1sb.tgz" ]
    (cd "$repo" && md5sum -c --quiet CHECKSUMS.md5)
}

@test "a plan built side by side adds each package, one at a time, and the lists name them all" {
    recipe lib
    recipe tool
    recipe app REQUIRES="lib tool"
    trust_local_copy 15.0
    settings_file "REPOSITORY_DIR=$repo" BUILD_JOBS=3
    run_pkgkiln_split "y\n" deps-install app
    [ "$status" -eq 0 ]
    for name in lib tool app; do
        grep -qxF "Added system/$name/$name-1.0-noarch-1sb.tgz to the package repository." \
            "$BATS_TEST_TMPDIR/stdout"
    done
    [ "$(grep '^PACKAGE NAME:' "$repo/PACKAGES.TXT")" = "$(printf 'PACKAGE NAME:  %s\n' \
        app-1.0-noarch-1sb.tgz lib-1.0-noarch-1sb.tgz tool-1.0-noarch-1sb.tgz)" ]
    [ "$(grep -c ':  Added.$' "$repo/ChangeLog.txt")" = 3 ]
    (cd "$repo" && md5sum -c --quiet CHECKSUMS.md5)
    gpgv --keyring "$(keyring_of_key)" "$repo/CHECKSUMS.md5.asc" "$repo/CHECKSUMS.md5"
}

@test "without REPOSITORY_DIR nothing changes: no line, no command, no key; the repository command says so" {
    rm -f /etc/pkgkiln.conf
    recipe hello
    trust_local_copy 15.0
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    ! grep -q -e 'package repository' -e 'signing key' "$BATS_TEST_TMPDIR/stdout"
    ! commands | grep -q -e gpgconf -e /etc/pkgkiln/signing
    [ -f "$HOME/hello-1.0-noarch-1sb.tgz" ]
    [ ! -e "$repo" ]

    run_pkgkiln_split "" repository
    [ "$status" -eq 1 ]
    expect_stdout < <(banner_then "No REPOSITORY_DIR is set in /etc/pkgkiln.conf.")
    for value in relative/dir / /srv/../etc; do
        settings_file "REPOSITORY_DIR=$value"
        run_pkgkiln_split "" repository
        [ "$status" -eq 1 ]
        grep -qxF "/etc/pkgkiln.conf:1: not a setting: REPOSITORY_DIR=$value" "$BATS_TEST_TMPDIR/stdout"
    done
}

@test "a repository or a signing home others may change is refused, once per run, and nothing is added" {
    rm -rf /tmp/open-repository
    mkdir -m 0755 /tmp/open-repository
    settings_file "REPOSITORY_DIR=/tmp/open-repository"
    recipe one
    recipe two REQUIRES=one
    trust_local_copy 15.0
    run_pkgkiln_split "y\n" deps-install two
    [ "$status" -eq 0 ]
    [ "$(grep -c 'package repository' "$BATS_TEST_TMPDIR/stdout")" = 1 ]
    grep -qxF "Refusing the package repository /tmp/open-repository: it may be changed by others than root." \
        "$BATS_TEST_TMPDIR/stdout"
    [ -z "$(ls /tmp/open-repository)" ]
    [ -f "$HOME/one-1.0-noarch-1sb.tgz" ] && [ -f "$HOME/two-1.0-noarch-1sb.tgz" ]
    run_pkgkiln_split "" repository
    [ "$status" -eq 1 ]
    expect_stdout < <(banner_then \
        "Refusing the package repository /tmp/open-repository: it may be changed by others than root.")

    settings_file "REPOSITORY_DIR=$repo"
    mkdir -p "$home"
    chmod 0770 "$home"
    run_pkgkiln_split "" force-install one
    chmod 0700 "$home"
    [ "$status" -eq 0 ]
    grep -qxF "Refusing /etc/pkgkiln/signing: it may be changed by others than root." "$BATS_TEST_TMPDIR/stdout"
    ! commands | grep -q -e --detach-sign -e --quick-gen-key
    [ ! -e "$repo/PACKAGES.TXT" ]
    [ -f "$HOME/one-1.0-noarch-1sb.tgz" ]
}

@test "a full disk during the writing leaves the old lists and the package where it was" {
    recipe hello
    recipe big
    trust_local_copy 15.0
    mkdir -p "$repo"
    mount -t tmpfs -o size=256k,mode=0755 tmpfs "$repo"
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    before=$(repository_state)
    # What is left holds the package's files, not the lists and signatures too.
    free=$(df --output=avail -B 1 "$repo" | tail -n 1)
    head -c $((free - 20480)) /dev/zero >"$repo/.filler" || true
    run_pkgkiln_split "" force-install big
    rm -f "$repo/.filler"
    grep -qxF "Could not add big to the package repository: No space left on device" "$BATS_TEST_TMPDIR/stdout"
    [ "$(repository_state)" = "$before" ]
    [ -f "$HOME/big-1.0-noarch-1sb.tgz" ]
    grep -qxF "$HOME/big-1.0-noarch-1sb.tgz" "$SANDBOX/upgradepkg.log"
    [ ! -e "$repo/system/big" ]
    ! agent_runs
    umount "$repo"
}

@test "an interrupt while the lists are signed leaves the repository as it was" {
    recipe hello
    recipe late
    trust_local_copy 15.0
    run_pkgkiln_split "" force-install hello
    [ "$status" -eq 0 ]
    before=$(repository_state)
    # A gpg that ends the run (SIGTERM to pkgkiln) as the checksum list is signed.
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    cat >"$BATS_TEST_TMPDIR/bin/gpg" <<END
#!/bin/bash
case "\$*" in *CHECKSUMS.md5.gz.asc*) kill -TERM "\$(ps -o ppid= -p "\$PPID")" ;; esac
exec $(command -v gpg) "\$@"
END
    chmod +x "$BATS_TEST_TMPDIR/bin/gpg"
    PATH="$BATS_TEST_TMPDIR/bin:$PATH" run_pkgkiln_split "" force-install late
    [ "$status" -eq 143 ]
    grep -qxF "Could not add late to the package repository: Terminated" "$BATS_TEST_TMPDIR/stdout"
    [ "$(repository_state)" = "$before" ]
    [ -f "$HOME/late-1.0-noarch-1sb.tgz" ]
    ! agent_runs
}

@test "repository writes the lists anew after a package was removed by hand, and leaves out altered ones" {
    recipe one
    recipe two
    recipe three
    trust_local_copy 15.0
    for name in one two three; do
        run_pkgkiln_split "" force-install $name
        [ "$status" -eq 0 ]
    done
    fingerprint=$(signing_fingerprint)
    rm -r "$repo/system/two"
    run_pkgkiln_split "" repository
    [ "$status" -eq 0 ]
    expect_stdout < <(banner_then "The package repository $repo holds 2 packages; signed by $fingerprint.")
    [ "$(sed -n 's/^PACKAGE NAME:  //p' "$repo/PACKAGES.TXT")" = "$(printf '%s\n' one-1.0-noarch-1sb.tgz three-1.0-noarch-1sb.tgz)" ]
    ! grep -q two "$repo/CHECKSUMS.md5"
    ! bunzip2 -c "$repo/MANIFEST.bz2" | grep -q two
    (cd "$repo" && md5sum -c --quiet CHECKSUMS.md5)
    gpgv --keyring "$(keyring_of_key)" "$repo/CHECKSUMS.md5.asc" "$repo/CHECKSUMS.md5"
    # The ChangeLog stays as the builds wrote it.
    [ "$(grep -c ':  Added.$' "$repo/ChangeLog.txt")" = 3 ]

    # A package altered after signing (its .md5 made to match), and one
    # whose signature was altered.
    file=$repo/system/one/one-1.0-noarch-1sb.tgz
    printf 'x' >>"$file"
    (cd "${file%/*}" && md5sum one-1.0-noarch-1sb.tgz >one-1.0-noarch-1sb.tgz.md5)
    sed -i '3s/./x/' "$repo/system/three/three-1.0-noarch-1sb.tgz.asc"
    run_pkgkiln_split "" repository
    [ "$status" -eq 1 ]
    expect_stdout < <(banner_then \
        "Leaving out one-1.0-noarch-1sb.tgz: its checksum or signature does not match." \
        "Leaving out three-1.0-noarch-1sb.tgz: its checksum or signature does not match." \
        "The package repository $repo holds 0 packages; signed by $fingerprint.")
    ! grep -q -e one -e three "$repo/CHECKSUMS.md5"
    ! grep -q 'PACKAGE NAME' "$repo/PACKAGES.TXT"
    ! agent_runs
}
