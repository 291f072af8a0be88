#!/usr/bin/env bats
# Trust in the local copy, with the real gpg and gpgv: the pinned key, the
# check of the branch's signed checksum list at sync, the check of each
# recipe at install, and a branch without a signed list (14.0). The
# sandbox's pkgkiln trusts only the throwaway key of the test run
# (build/test-key), served at http://files.test/GPG-KEY, and the mirror's
# branches are signed with it. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/trust.bats

load helpers

setup() {
    release "Slackware 15.0"
    empty_home
}

# What a test changed on the mirror and the download host is put back.
teardown() {
    cp "$PKGKILN_TEST_KEY/GPG-KEY" "$SANDBOX_WWW/GPG-KEY"
    sign_mirror 15.0
}

empty_home() {
    rm -rf "${BATS_TEST_TMPDIR:?}/home"
    fresh_home
    root=$HOME/.pkgkiln
}

# sync_head V: what sync prints for release V before rsync's own output.
sync_head() {
    printf 'PkgKiln 0.2.2 (Slackware Linux %s)\n\nSyncing %s branch from %s...\n' \
        "$1" "$1" "${PKGKILN_SITE_NAME:-slackbuilds.org}"
}

# last_line: the last line the last kiln run printed.
last_line() {
    tail -n 1 <<<"${out%$'\n'}"
}

# other_key NAME: a GnuPG home $BATS_TEST_TMPDIR/NAME holding a key of its
# own, not the pinned one; its agent is stopped again.
other_key() {
    local home=$BATS_TEST_TMPDIR/$1
    mkdir -m 700 "$home"
    gpg --homedir "$home" --batch --quiet --passphrase '' \
        --quick-gen-key "another key <$1@files.test>" ed25519 sign never 2>/dev/null
    gpgconf --homedir "$home" --kill gpg-agent
}

# sign_with HOME FILE: FILE.asc, a detached signature of FILE by the key in HOME.
sign_with() {
    gpg --homedir "$1" --batch --yes --quiet --armor --detach-sign -o "$2.asc" "$2"
    gpgconf --homedir "$1" --kill gpg-agent
}

# sign_at TIME FILE: FILE.asc, a detached signature of FILE by the test key
# made as of TIME (seconds since 1970), as the repository made it then.
sign_at() {
    gpg --homedir "$SANDBOX_GNUPG" --batch --yes --quiet --faked-system-time "$1!" --armor \
        --detach-sign -o "$2.asc" "$2" 2>/dev/null
}

# key_made: when the test key was made (seconds since 1970): nothing it
# signed can be older.
key_made() {
    gpg --homedir "$SANDBOX_GNUPG" --with-colons --fixed-list-mode --list-keys |
        awk -F: '$1 == "pub" { print $6; exit }'
}

# utc TIME: TIME as pkgkiln's messages give it.
utc() {
    date -u -d "@$1" '+%Y-%m-%d %H:%M:%S UTC'
}

# recipe RELEASE CATEGORY NAME: a recipe of NAME 1.0 in the local copy, with
# one source served by the download host.
recipe() {
    www_file "$3-1.0.tar.gz" "$3 1.0 source"
    local_recipe "$1" "$2" "$3" DOWNLOAD="http://files.test/$3-1.0.tar.gz" \
        MD5SUM="$(www_md5 "$3-1.0.tar.gz")" SOURCES="$3-1.0.tar.gz"
}

# steps RELEASE CATEGORY NAME: the command lines of a good build of such a
# recipe, with the build area in $tmp.
steps() {
    local path="$root/$1/$2/$3"
    printf '%s\n' \
        "wget -nc 'http://files.test/$3-1.0.tar.gz' -O '$path/$3-1.0.tar.gz'" \
        "chmod +x '$path/$3.SlackBuild'" \
        "cd '$path/' && TAG=sb TMP='$tmp' OUTPUT=~ '$path/$3.SlackBuild'" \
        "rm -fr '$tmp' > /dev/null 2>&1" \
        "rm -fr '$path/$3-1.0.tar.gz' > /dev/null 2>&1" \
        "upgradepkg --install-new --reinstall '$HOME/$3-1.0-noarch-1sb.tgz'"
}

# walk_output V REFUSED BUILT: what force-install kiln prints when REFUSED,
# listed first, is refused for its recipe and BUILT, listed second, is
# built; both in category system.
walk_output() {
    printf '%s\n' "PkgKiln 0.2.2 (Slackware Linux $1)" "" "1: $2" "2: $3" "Found 2 matches." "" \
        "# $2 (system)" "Refusing $2: its recipe does not match the signed checksum list." \
        "# $3 (system)" "# $3 (test recipe)" "building $3 1.0" ""
}

# two_trusted_recipes RELEASE: a new HOME whose local copy of RELEASE holds
# the recipes system/kiln-a and system/kiln-b, trusted; first and second are
# their names in listing order, dir the package directory of the first.
two_trusted_recipes() {
    empty_home
    recipe "$1" system kiln-a
    recipe "$1" system kiln-b
    trust_local_copy "$1"
    run_pkgkiln_split '' find kiln
    first=$(listed 1) second=$(listed 2)
    dir=$root/$1/system/$first
}

# only_installed NAME: upgradepkg was asked to install NAME's package file alone.
only_installed() {
    [ "$(cat "$SANDBOX/upgradepkg.log")" = "$(printf '%s\n' --install-new --reinstall \
        "$HOME/$1-1.0-noarch-1sb.tgz" --)" ]
}

@test "a key that is not the pinned one, or none, is refused at the first sync, and nothing of it is left" {
    other_key other
    gpg --homedir "$BATS_TEST_TMPDIR/other" --batch --armor --export >"$BATS_TEST_TMPDIR/other.asc"
    # What the address serves: another key; the pinned key and another one
    # beside it; something that is no key; an empty file; nothing at all
    # (404). The last two are no download.
    for served in other both junk empty nothing; do
        echo "served: $served"
        empty_home
        case $served in
        other) cp "$BATS_TEST_TMPDIR/other.asc" "$SANDBOX_WWW/GPG-KEY" ;;
        both) cat "$PKGKILN_TEST_KEY/GPG-KEY" "$BATS_TEST_TMPDIR/other.asc" >"$SANDBOX_WWW/GPG-KEY" ;;
        junk) printf '<html>Not here</html>\n' >"$SANDBOX_WWW/GPG-KEY" ;;
        empty) : >"$SANDBOX_WWW/GPG-KEY" ;;
        nothing) rm "$SANDBOX_WWW/GPG-KEY" ;;
        esac

        kiln sync
        [ "$status" -eq 1 ]
        [[ $out == "$(sync_head 15.0)"$'\n'* ]]
        [ "$err" = "" ]
        # The branch came, but no keyring, no GnuPG home, nothing verified.
        [ "$(ls -A "$root")" = "$(printf '%s\n' 15.0 run.lock)" ]
        home=$(gnupg_homes)
        case $served in
        empty | nothing)
            [ "$(last_line)" = "Download of the key from $key_url failed." ]
            [ "$(commands | sed 1d)" = "wget -q -O '$root/$home/GPG-KEY' '$key_url'" ] ;;
        *)
            [ "$(last_line)" = "The key from $key_url is not the repository key." ]
            [ "$(commands | sed 1d)" = "$(key_commands "$root" "$home")" ] ;;
        esac
    done

    # With the right key served again the next sync keeps it and verifies.
    cp "$PKGKILN_TEST_KEY/GPG-KEY" "$SANDBOX_WWW/GPG-KEY"
    kiln sync
    [ "$status" -eq 0 ]
    [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
    [ "$(keyring_fingerprints "$root/trustedkeys.gpg")" = "$(cat "$PKGKILN_TEST_KEY/fingerprint")" ]
}

@test "a list whose signature does not verify fails sync and every install; one missing or unsigned is a branch without a signed list" {
    other_key other
    list=$SANDBOX_MIRROR/15.0/CHECKSUMS.md5
    # How the mirror's list is spoilt | sync's last line | sync's status |
    # why install refuses hello.
    rows=0
    while IFS='|' read -r spoil said sync_status refusal; do
        echo "case: $spoil"
        rows=$((rows + 1))
        sign_mirror 15.0
        case $spoil in
        "a line added") echo "0123456789abcdef0123456789abcdef  ./system/hello/extra" >>"$list" ;;
        "another key") sign_with "$BATS_TEST_TMPDIR/other" "$list" ;;
        "a broken signature") sed -i '3s/^./A/;4s/^./B/' "$list.asc" ;;
        "the list gone") rm "$list" ;;
        "the signature gone") rm "$list.asc" ;;
        "no signature in it") md5sum "$list" >"$list.asc" ;;
        esac
        empty_home
        kiln sync
        [ "$status" -eq "$sync_status" ]
        [ "$(last_line)" = "$said" ]
        [ "$err" = "" ]

        kiln force-install hello
        [ "$status" -eq 1 ]
        [[ $out == *$'\n# hello (system)\n'"Refusing hello: $refusal"$'\n\n' ]]
        [ ! -s "$SANDBOX/upgradepkg.log" ]
    done <<'EOF'
a line added|Signature check of the 15.0 branch failed.|1|the 15.0 branch is not verified.
another key|Signature check of the 15.0 branch failed.|1|the 15.0 branch is not verified.
a broken signature|Signature check of the 15.0 branch failed.|1|the 15.0 branch is not verified.
the list gone|Signature check of the 15.0 branch failed.|1|the 15.0 branch is not verified.
the signature gone|The 15.0 branch has no signed checksum list; recipes are checked one by one.|0|its recipe does not match the signed checksum list.
no signature in it|The 15.0 branch has no signed checksum list; recipes are checked one by one.|0|its recipe does not match the signed checksum list.
EOF
    [ "$rows" -eq 6 ]
}

@test "files changed or missing since signing are named one a line, in the list's order; status 1" {
    mirror_recipe 15.0 system/signed
    echo 'VERSION="changed after signing"' >>"$SANDBOX_MIRROR/15.0/system/signed/signed.info"
    rm "$SANDBOX_MIRROR/15.0/system/hello/README"

    kiln sync
    [ "$status" -eq 1 ]
    [[ $out == *"total size is "*$'\n'"Missing since signing: ./system/hello/README"$'\n'"Changed since signing: ./system/signed/signed.info"$'\n' ]]
    [[ $out != *"Verified"* ]]

    # Once the mirror is signed again, everything is verified.
    sign_mirror 15.0
    kiln sync
    [ "$status" -eq 0 ]
    [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
}

@test "a recipe changed after signing is refused while the next match is built; the list's signature is checked once" {
    # How the first package's directory is changed after signing.
    for change in "SlackBuild edited" "doinst.sh added" "patch added" "README removed" \
                  "SlackBuild a link" "info a fifo"; do
        echo "change: $change"
        two_trusted_recipes 15.0
        case $change in
        "SlackBuild edited") echo 'rm -rf /' >>"$dir/$first.SlackBuild" ;;
        "doinst.sh added") echo 'rm -rf /' >"$dir/doinst.sh" ;;
        "patch added") mkdir "$dir/patches" && echo 'a fix' >"$dir/patches/fix.diff" ;;
        "README removed") rm "$dir/README" ;;
        "SlackBuild a link")
            mv "$dir/$first.SlackBuild" "$BATS_TEST_TMPDIR/$first.SlackBuild"
            ln -s "$BATS_TEST_TMPDIR/$first.SlackBuild" "$dir/$first.SlackBuild" ;;
        "info a fifo") rm "$dir/$first.info" && mkfifo "$dir/$first.info" ;;
        esac
        forget_commands

        run_pkgkiln_split '' force-install kiln
        [ "$status" -eq 1 ]
        walk_output 15.0 "$first" "$second" | expect_stdout
        tmp=$(build_area)
        { list_check; steps 15.0 system "$second"; } | expect_commands
        only_installed "$second"
    done
}

@test "a source archive the .info names may lie in the package directory; no other file may" {
    recipe 15.0 system hello
    trust_local_copy 15.0
    # Left by an earlier download.
    cp "$SANDBOX_WWW/hello-1.0.tar.gz" "$root/15.0/system/hello/"
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "building hello 1.0" ]
    only_installed hello

    cp "$SANDBOX_WWW/hello-1.0.tar.gz" "$root/15.0/system/hello/hello-1.1.tar.gz"
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 <<<"$output")" = "Refusing hello: its recipe does not match the signed checksum list." ]
}

@test "while the list does not verify, or the keyring is missing, every match is refused and nothing runs" {
    recipe 15.0 system kiln-a
    recipe 15.0 system kiln-b
    for spoil in list keyring; do
        echo "spoilt: $spoil"
        trust_local_copy 15.0
        forget_commands
        case $spoil in
        list) echo "0123456789abcdef0123456789abcdef  ./system/kiln-a/x" >>"$root/15.0/CHECKSUMS.md5" ;;
        keyring) rm "$root/trustedkeys.gpg" ;;
        esac

        run_pkgkiln_split '' force-install kiln
        [ "$status" -eq 1 ]
        first=$(listed 1) second=$(listed 2)
        expect_stdout <<EOF
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: $first
2: $second
Found 2 matches.

# $first (system)
Refusing $first: the 15.0 branch is not verified.
# $second (system)
Refusing $second: the 15.0 branch is not verified.

EOF
        # Without a keyring there is nothing to check the list with.
        if [ $spoil = list ]; then
            [ "$(commands)" = "$(list_check)" ]
        else
            [ "$(commands)" = "" ]
        fi
        [ ! -s "$SANDBOX/upgradepkg.log" ]
    done
}

@test "14.0: sync checks only the key; install checks each recipe against its signed archive" {
    release "Slackware 14.0"
    mirror_recipe 14.0 system/hello
    [ -f "$SANDBOX_MIRROR/14.0/system/hello.tar.gz.asc" ]
    kiln sync
    [ "$status" -eq 0 ]
    [ "$(last_line)" = "The 14.0 branch has no signed checksum list; recipes are checked one by one." ]
    {
        printf "rsync -r -t --stats -h --delete -z rsync://%s/slackbuilds/14.0 '%s'\n" \
            "$SANDBOX_MIRROR_HOST" "$root"
        key_commands "$root" "$(gnupg_homes)"
    } | expect_commands
    diff -r "$SANDBOX_MIRROR/14.0" "$root/14.0"

    # How the first package's recipe or its archive is changed after signing.
    for change in none "SlackBuild edited" "doinst.sh added" "archive made anew" "signature gone"; do
        echo "change: $change"
        two_trusted_recipes 14.0
        case $change in
        "SlackBuild edited") echo 'rm -rf /' >>"$dir/$first.SlackBuild" ;;
        "doinst.sh added") echo 'rm -rf /' >"$dir/doinst.sh" ;;
        "archive made anew")
            echo 'rm -rf /' >>"$dir/$first.SlackBuild"
            tar -C "$root/14.0/system" -czf "$dir.tar.gz" "$first" ;;
        "signature gone") rm "$dir.tar.gz.asc" ;;
        esac
        forget_commands

        run_pkgkiln_split '' force-install kiln
        tmp=$(build_area)
        mapfile -t homes < <(gnupg_homes)
        keyring=$(keyring_check "$root" "${homes[0]}")
        homes=("${homes[@]:1}")
        if [ "$change" = none ]; then
            [ "$status" -eq 0 ]
            {
                echo "$keyring"
                gpgv_command "$root" "${homes[0]}" "14.0/system/$first.tar.gz"
                steps 14.0 system "$first"
                gpgv_command "$root" "${homes[1]}" "14.0/system/$second.tar.gz"
                steps 14.0 system "$second"
            } | expect_commands
            continue
        fi
        [ "$status" -eq 1 ]
        walk_output 14.0 "$first" "$second" | expect_stdout
        {
            echo "$keyring"
            # Without its signature the archive is not even checked.
            if [ "$change" != "signature gone" ]; then
                gpgv_command "$root" "${homes[0]}" "14.0/system/$first.tar.gz"
                homes=("${homes[@]:1}")
            fi
            gpgv_command "$root" "${homes[0]}" "14.0/system/$second.tar.gz"
            steps 14.0 system "$second"
        } | expect_commands
        only_installed "$second"
    done
}

@test "a list signed before the one last verified is refused by sync and by every install until a sync verifies one as new; the same list again is fine" {
    list=$SANDBOX_MIRROR/15.0/CHECKSUMS.md5
    old_time=$(($(key_made) + 1))
    [ "$(date +%s)" -gt $((old_time + 1)) ] || sleep 2
    # The branch as it was long ago, its list signed then.
    mirror_recipe 15.0 system/replayed VERSION=1.0
    sign_at "$old_time" "$list"
    kiln sync
    [ "$status" -eq 0 ]
    [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
    [ "$(cat "$root/15.0.signed")" = "$old_time" ]
    # The same list again is the same branch.
    kiln sync
    [ "$status" -eq 0 ]
    [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
    [ "$(cat "$root/15.0.signed")" = "$old_time" ]
    cp -a "$SANDBOX_MIRROR/15.0" "$BATS_TEST_TMPDIR/old"

    # The branch now: the recipe mended, the list signed now (in a later
    # second: files of the same size and time would pass the quick check).
    sleep 1
    mirror_recipe 15.0 system/replayed VERSION=1.1
    kiln sync
    [ "$status" -eq 0 ]
    new_time=$(cat "$root/15.0.signed")
    [ "$new_time" -gt "$old_time" ]
    cp -a "$SANDBOX_MIRROR/15.0" "$BATS_TEST_TMPDIR/new"

    # The mirror hands back the old branch, properly signed: refused, and
    # the kept time stays, after a second pass by checksum brought the same.
    rm -r "$SANDBOX_MIRROR/15.0" && cp -a "$BATS_TEST_TMPDIR/old" "$SANDBOX_MIRROR/15.0"
    forget_commands
    kiln sync
    [ "$status" -eq 1 ]
    [ "$err" = "" ]
    [ "$(last_line)" = "The checksum list of the 15.0 branch was signed on $(utc "$old_time"), before the one verified on $(utc "$new_time"); refusing an older copy." ]
    [ "$(grep -c '^Number of files: ' <<<"$out")" -eq 2 ]
    [ "$(cat "$root/15.0.signed")" = "$new_time" ]
    grep -q 'VERSION="1.0"' "$root/15.0/system/replayed/replayed.info"

    # Every command that builds refuses every package, before anything runs.
    refusal="Refusing replayed: the 15.0 branch is older than the copy verified on $(utc "$new_time")."
    package_db replayed-0.9-noarch-1_SBo
    for command in "install replayed" "force-install replayed" "deps-install replayed" upgrade; do
        echo "command: $command"
        forget_commands
        # shellcheck disable=SC2086 # the command and its term are words
        run_pkgkiln_split 'y\n' $command
        [ "$status" -eq 1 ]
        grep -qxF "$refusal" "$BATS_TEST_TMPDIR/stdout"
        [ "$(commands)" = "$(list_check)" ]
        [ ! -s "$SANDBOX/upgradepkg.log" ]
    done

    # Once a sync verifies a list as new as the kept one, all is well again.
    rm -r "$SANDBOX_MIRROR/15.0" && cp -a "$BATS_TEST_TMPDIR/new" "$SANDBOX_MIRROR/15.0"
    kiln sync
    [ "$status" -eq 0 ]
    [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
    [ "$(cat "$root/15.0.signed")" = "$new_time" ]
    run_pkgkiln_split '' force-install replayed
    ! grep -q '^Refusing' "$BATS_TEST_TMPDIR/stdout"
    grep -qxF '# replayed (test recipe)' "$BATS_TEST_TMPDIR/stdout"
    rm -r "$SANDBOX_MIRROR/15.0/system/replayed"
}

@test "a keyring that holds a second key, or another key, is fetched again by sync, and while it is there every install is refused" {
    other_key other
    gpg --homedir "$BATS_TEST_TMPDIR/other" --batch --export >"$BATS_TEST_TMPDIR/other.gpg"
    # What the keyring in ROOTDIR holds instead of the pinned key alone.
    for held in "a second key" "another key" "no key at all"; do
        echo "held: $held"
        empty_home
        kiln sync
        [ "$status" -eq 0 ]
        case $held in
        "a second key") cat "$BATS_TEST_TMPDIR/other.gpg" >>"$root/trustedkeys.gpg" ;;
        "another key") cp "$BATS_TEST_TMPDIR/other.gpg" "$root/trustedkeys.gpg" ;;
        "no key at all") echo "not a keyring" >"$root/trustedkeys.gpg" ;;
        esac
        [ "$(keyring_fingerprints "$root/trustedkeys.gpg" 2>/dev/null)" != "$(cat "$PKGKILN_TEST_KEY/fingerprint")" ]

        forget_commands
        run_pkgkiln_split '' force-install hello
        [ "$status" -eq 1 ]
        [ "$(tail -n 2 <<<"$output")" = "$(printf '%s\n' "# hello (system)" "Refusing hello: the 15.0 branch is not verified.")" ]
        [ "$(commands)" = "$(keyring_check "$root" "$(gnupg_homes)")" ]

        forget_commands
        kiln sync
        [ "$status" -eq 0 ]
        [ "$err" = "" ]
        [[ $out == *$'\n'"The keyring in $root does not hold the repository key alone; fetching the key again."$'\n'* ]]
        [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
        [ "$(keyring_fingerprints "$root/trustedkeys.gpg")" = "$(cat "$PKGKILN_TEST_KEY/fingerprint")" ]
        [ -z "$(compgen -G "$root/gnupg.*")" ]
        mapfile -t homes < <(gnupg_homes)
        {
            printf "rsync -r -t --stats -h --delete -z rsync://%s/slackbuilds/15.0 '%s'\n" \
                "$SANDBOX_MIRROR_HOST" "$root"
            keyring_check "$root" "${homes[0]}"
            key_commands "$root" "${homes[1]}"
            gpgv_command "$root" "${homes[2]}" 15.0/CHECKSUMS.md5
        } | expect_commands
    done
}

@test "a branch once verified by its signed list is not taken without one: sync and install refuse it" {
    kiln sync
    [ "$status" -eq 0 ]
    [[ $(last_line) == "Verified "*" files of the 15.0 branch." ]]
    # The mirror drops the signature: every recipe would be proven by its
    # archive alone, and an old archive is as well signed as a new one.
    rm "$SANDBOX_MIRROR/15.0/CHECKSUMS.md5.asc"
    kiln sync
    [ "$status" -eq 1 ]
    [ "$(last_line)" = "Signature check of the 15.0 branch failed." ]
    [ ! -e "$root/15.0/CHECKSUMS.md5.asc" ]
    run_pkgkiln_split '' force-install hello
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 <<<"$output")" = "Refusing hello: the 15.0 branch is not verified." ]
    # Where no signed list was ever verified, it is a branch without one.
    empty_home
    kiln sync
    [ "$status" -eq 0 ]
    [ "$(last_line)" = "The 15.0 branch has no signed checksum list; recipes are checked one by one." ]
}
