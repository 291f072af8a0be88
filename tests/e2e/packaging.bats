#!/usr/bin/env bats
# The project's own Slackware recipe in packaging/: the release archive,
# pkgkiln.info, slack-desc and the package the SlackBuild makes.  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/packaging.bats
# The archive is made from the committed tree (HEAD), so the package holds
# what is committed.  The SlackBuild test compiles the project once.

load helpers

top="$BATS_TEST_DIRNAME/../.."
packaging="$top/packaging"

setup() {
    release "Slackware 15.0"
    fresh_home
}

@test "pkgkiln.info and the SlackBuild name the program's version; slack-desc has the standard 11 lines" {
    run_pkgkiln version
    version=$output
    expected=$(cat <<EOF
PRGNAM="pkgkiln"
VERSION="$version"
HOMEPAGE=
DOWNLOAD=
MD5SUM=
DOWNLOAD_x86_64=""
MD5SUM_x86_64=""
REQUIRES=""
MAINTAINER=
EMAIL=
EOF
)
    # The keys in their order; the values that can change are left out.
    run sed -E 's/^(HOMEPAGE|DOWNLOAD|MD5SUM|MAINTAINER|EMAIL)=.*/\1=/' "$packaging/pkgkiln.info"
    [ "$output" = "$expected" ]

    run env PRINT_PACKAGE_NAME=1 ARCH=x86_64 BUILD=2 TAG=sb "$packaging/pkgkiln.SlackBuild"
    [ "$status" -eq 0 ]
    [ "$output" = "pkgkiln-$version-x86_64-2sb.tgz" ]
    run env PRINT_PACKAGE_NAME=1 ARCH=x86_64 "$packaging/pkgkiln.SlackBuild"
    [ "$output" = "pkgkiln-$version-x86_64-1_SBo.tgz" ]

    # The ruler's first "|" stands above the ":" after the name, and no
    # description line goes past its last "|".
    ruler=$(grep -- '-handy-ruler-' "$packaging/slack-desc")
    [ "${ruler%%|*}" = "       " ]
    run grep -v -e '^#' -e '^ *|' -e '^$' "$packaging/slack-desc"
    [ "${#lines[@]}" -eq 11 ]
    for line in "${lines[@]}"; do
        [[ $line == "pkgkiln:" || $line == "pkgkiln: "[!\ ]* ]] || { echo "bad line: $line"; return 1; }
        [ ${#line} -le ${#ruler} ] || { echo "too long: $line"; return 1; }
    done
    [[ ${lines[0]} == "pkgkiln: pkgkiln ("*")" ]]
}

@test "the SlackBuild makes the package from the release archive that make-release-archive wrote" {
    # The install rules of the man page and the completion come from here.
    git -C "$top" show HEAD:CMakeLists.txt | grep -q 'cmake/Extras.cmake' ||
        { echo "the committed CMakeLists.txt does not include(cmake/Extras.cmake)"; return 1; }
    recipe="$BATS_TEST_TMPDIR/recipe"
    run "$packaging/make-release-archive" "$recipe"
    [ "$status" -eq 0 ]
    archive="$recipe/pkgkiln-0.2.2.tar.gz"
    [ "${lines[-2]}" = "$archive" ]
    md5=$(md5sum "$archive")
    grep -qx "MD5SUM=\"${md5%% *}\"" "$recipe/pkgkiln.info"
    grep -qx 'DOWNLOAD="https://[^"]*/pkgkiln-0.2.2.tar.gz"' "$recipe/pkgkiln.info"
    # Only those two lines changed.
    [ "$(grep -v -e ^DOWNLOAD= -e ^MD5SUM= "$recipe/pkgkiln.info")" = \
      "$(grep -v -e ^DOWNLOAD= -e ^MD5SUM= "$packaging/pkgkiln.info")" ]
    [ "$(tar -tzf "$archive" | head -n 1)" = "pkgkiln-0.2.2/" ]

    export TMP="$BATS_TEST_TMPDIR/tmp" OUTPUT="$BATS_TEST_TMPDIR/output"
    run env BUILD=2 MAKEFLAGS="-j$(nproc)" "$recipe/pkgkiln.SlackBuild"
    [ "$status" -eq 0 ] || { printf '%s\n' "${lines[@]: -30}"; return 1; }
    arch=$(uname -m)
    [ "$(ls "$OUTPUT")" = "pkgkiln-0.2.2-$arch-2_SBo.tgz" ]
    package="$OUTPUT/pkgkiln-0.2.2-$arch-2_SBo.tgz"

    # The file list (tar lists in the order it met the files: sorted here).
    expected=$(cat <<'EOF'
./
./install/
./install/slack-desc
./usr/
./usr/doc/
./usr/doc/pkgkiln-0.2.2/
./usr/doc/pkgkiln-0.2.2/README.md
./usr/doc/pkgkiln-0.2.2/pkgkiln.SlackBuild
./usr/man/
./usr/man/man8/
./usr/man/man8/pkgkiln.8.gz
./usr/sbin/
./usr/sbin/pkgkiln
./usr/share/
./usr/share/bash-completion/
./usr/share/bash-completion/completions/
./usr/share/bash-completion/completions/pkgkiln
EOF
)
    [ "$(tar -tzf "$package" | LC_ALL=C sort)" = "$expected" ]
    [ "$(tar --numeric-owner -tvzf "$package" | awk '$2 != "0/0"')" = "" ]

    root="$BATS_TEST_TMPDIR/root"
    mkdir "$root"
    tar -C "$root" -xzf "$package"
    tar -C "$BATS_TEST_TMPDIR" -xzf "$archive"
    source="$BATS_TEST_TMPDIR/pkgkiln-0.2.2"
    cmp "$root/install/slack-desc" "$packaging/slack-desc"
    cmp "$root/usr/doc/pkgkiln-0.2.2/pkgkiln.SlackBuild" "$packaging/pkgkiln.SlackBuild"
    cmp "$root/usr/doc/pkgkiln-0.2.2/README.md" "$source/README.md"
    gzip -dc "$root/usr/man/man8/pkgkiln.8.gz" | cmp - "$source/man/pkgkiln.8"
    cmp "$root/usr/share/bash-completion/completions/pkgkiln" "$source/completion/pkgkiln"

    # Stripped: the binary the build wrote has a symbol table, the packaged one none.
    readelf -S -W "$TMP/pkgkiln-0.2.2/build/pkgkiln" | grep -q ' \.symtab '
    run readelf -S -W "$root/usr/sbin/pkgkiln"
    [ "$status" -eq 0 ]
    [[ $output != *" .symtab "* ]]

    PKGKILN="$root/usr/sbin/pkgkiln" run_pkgkiln version
    [ "$status" -eq 0 ]
    [ "$output" = "0.2.2" ]
}
