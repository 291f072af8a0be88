#!/usr/bin/env bats
# Saved build options: `pkgkiln options NAME [VAR=VALUE ...]`, `options
# NAME clear`, their refusals, and the options reaching every build of the
# package as environment variables, from install, force-install,
# deps-install and upgrade. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/options.bats

load helpers

banner="PkgKiln 0.2.2 (Slackware Linux 15.0)"
# A value no shell may touch on its way: blanks, quotes, expansions.
hostile='a  b '"'"'c'"'"' "d" $(touch /tmp/pkgkiln-canary) `touch /tmp/pkgkiln-canary` ; | & \'

setup() {
    fresh_machine
    lc=$HOME/.pkgkiln/15.0
    served_recipe 15.0 multimedia ffmpeg
    build_shows "$lc/multimedia/ffmpeg/ffmpeg.SlackBuild" FFMPEG_X264 CFLAGS KEPT
    trust_local_copy 15.0
}

teardown() {
    no_settings
    rm -f /tmp/pkgkiln-canary
}

# says TEXT: the stdout of the last run_pkgkiln_split is the banner and TEXT.
says() {
    printf '%s\n\n%s\n' "$banner" "$1" | expect_stdout
}

# build_refused LINE: force-install ffmpeg refuses it with LINE after its
# heading, status 1, and runs nothing.
build_refused() {
    forget_commands
    run_pkgkiln_split '' force-install ffmpeg
    [ "$status" -eq 1 ] || return
    expect_stdout <<EOF || return
$banner

1: ffmpeg
Found 1 matches.

# ffmpeg (multimedia)
$1

EOF
    [ -z "$(commands)" ]
}

@test "options saved, shown and cleared: one VAR=VALUE a line in /etc/pkgkiln/options/NAME" {
    run_pkgkiln_split '' options ffmpeg
    [ "$status" -eq 0 ]
    says "No options saved for ffmpeg."
    [ ! -e /etc/pkgkiln ]

    run_pkgkiln_split '' options ffmpeg FFMPEG_X264=yes "CFLAGS=-O2 -pipe" FFMPEG_X264=no
    [ "$status" -eq 0 ]
    says "ffmpeg: CFLAGS=-O2 -pipe FFMPEG_X264=no"
    printf '%s\n' "CFLAGS=-O2 -pipe" FFMPEG_X264=no | diff -u - /etc/pkgkiln/options/ffmpeg
    [ "$(stat -c '%a %U' /etc/pkgkiln /etc/pkgkiln/options /etc/pkgkiln/options/ffmpeg)" = \
        "$(printf '%s\n' "755 root" "755 root" "644 root")" ]

    run_pkgkiln_split '' options ffmpeg
    [ "$status" -eq 0 ]
    says "ffmpeg: CFLAGS=-O2 -pipe FFMPEG_X264=no"

    # Saving again replaces what was saved.
    run_pkgkiln_split '' options ffmpeg "CFLAGS=$hostile"
    [ "$status" -eq 0 ]
    says "ffmpeg: CFLAGS=$hostile"
    [ "$(cat /etc/pkgkiln/options/ffmpeg)" = "CFLAGS=$hostile" ]

    run_pkgkiln_split '' options ffmpeg clear
    [ "$status" -eq 0 ]
    says "No options saved for ffmpeg."
    [ ! -e /etc/pkgkiln/options/ffmpeg ]
    [ "$(ls -A /etc/pkgkiln/options)" = "" ]
    run_pkgkiln_split '' options ffmpeg clear
    [ "$status" -eq 0 ]

    # Without a name nothing follows the banner.
    run_pkgkiln_split '' options
    [ "$status" -eq 0 ]
    printf '%s\n\n' "$banner" | expect_stdout
    [ -z "$(commands)" ]
    [ ! -e /tmp/pkgkiln-canary ]
}

@test "options refused: a bad name, a variable pkgkiln sets, a line end, an unknown package; nothing is saved" {
    run_pkgkiln_split '' options ffmpeg FFMPEG_X264=yes
    [ "$status" -eq 0 ]
    # ARGUMENTS (words, a newline as \n) | the line said
    while IFS='|' read -r words said; do
        echo "case: $words"
        mapfile -t args < <(printf '%b\n' "${words// /\\n}")
        run_pkgkiln_split '' options "${args[@]}"
        [ "$status" -eq 1 ]
        says "$said"
        [ "$(cat /etc/pkgkiln/options/ffmpeg)" = FFMPEG_X264=yes ]
    done <<'EOF'
ffmpeg 1X=y|1X is not a variable name.
ffmpeg A-B=y|A-B is not a variable name.
ffmpeg =y| is not a variable name.
ffmpeg JACK|JACK is not a variable name.
ffmpeg A=1 clear|clear is not a variable name.
ffmpeg TMP=/elsewhere|TMP is set by pkgkiln for every build.
ffmpeg A=1 OUTPUT=/x|OUTPUT is set by pkgkiln for every build.
ffmpeg TAG=_me|TAG is set by pkgkiln for every build.
ffmpeg PATH=/opt/bin|PATH is set by pkgkiln for every build.
ffmpeg HOME=/x|HOME is set by pkgkiln for every build.
nosuch A=1|No package nosuch in the 15.0 branch.
nosuch|No package nosuch in the 15.0 branch.
nosuch clear|No package nosuch in the 15.0 branch.
../../../etc/passwd A=1|No package ../../../etc/passwd in the 15.0 branch.
ffm* A=1|No package ffm* in the 15.0 branch.
EOF
    # A value with a line end, given as one argument.
    run_pkgkiln_split '' options ffmpeg $'CFLAGS=-O2\nFFMPEG_X264=no'
    [ "$status" -eq 1 ]
    says "The value of CFLAGS holds a line end."
    [ "$(cat /etc/pkgkiln/options/ffmpeg)" = FFMPEG_X264=yes ]
    [ "$(ls -A /etc/pkgkiln/options)" = ffmpeg ]
    [ -z "$(commands)" ]
}

@test "every build of the package gets its options as environment variables, unchanged, winning over pkgkiln's own" {
    run_pkgkiln_split '' options ffmpeg FFMPEG_X264=yes "CFLAGS=$hostile"
    [ "$status" -eq 0 ]

    KEPT=mine CFLAGS=-O0 run_pkgkiln_split '' force-install ffmpeg
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$banner

1: ffmpeg
Found 1 matches.

# ffmpeg (multimedia)
Options: FFMPEG_X264=yes CFLAGS=$hostile
# ffmpeg (test recipe)
FFMPEG_X264=[yes]
CFLAGS=[$hostile]
KEPT=[mine]
building ffmpeg 1.0

EOF
    # Never shell text: the command lines are those of a build without options.
    tmp=$(build_area)
    { list_check; served_steps 15.0 multimedia ffmpeg; } | expect_commands
    [ ! -e "$tmp" ]
    [ ! -e /tmp/pkgkiln-canary ]
    log=$(echo /var/log/pkgkiln/ffmpeg-1.0-*.log)
    grep -qxF "Options: FFMPEG_X264=yes CFLAGS=$hostile" "$log"
    grep -qxF "CFLAGS=[$hostile]" "$log"

    # Another package gets none of them.
    served_recipe 15.0 multimedia ffplay
    build_shows "$lc/multimedia/ffplay/ffplay.SlackBuild" FFMPEG_X264
    trust_local_copy 15.0
    run_pkgkiln_split '' force-install ffplay
    [ "$status" -eq 0 ]
    [[ $output == *$'\n# ffplay (multimedia)\n# ffplay (test recipe)\nFFMPEG_X264 unset\n'* ]]
}

@test "deps-install and upgrade build the package with its options too" {
    served_recipe 15.0 libraries x264
    served_recipe 15.0 multimedia ffmpeg VERSION=2.0 REQUIRES=x264
    build_shows "$lc/multimedia/ffmpeg/ffmpeg.SlackBuild" FFMPEG_X264
    build_shows "$lc/libraries/x264/x264.SlackBuild" FFMPEG_X264 BITDEPTH
    trust_local_copy 15.0
    run_pkgkiln_split '' options ffmpeg "FFMPEG_X264=yes please"
    run_pkgkiln_split '' options x264 BITDEPTH=10

    run_pkgkiln_split 'y\n' deps-install ffmpeg
    [ "$status" -eq 0 ]
    before_summary | tail -n 13 | diff -u - <(cat <<'EOF'
># x264 (libraries)
Options: BITDEPTH=10
# x264 (test recipe)
Using x264-1.0.tar.gz from the source cache.
FFMPEG_X264 unset
BITDEPTH=[10]
building x264 1.0
# ffmpeg (multimedia)
Options: FFMPEG_X264=yes please
# ffmpeg (test recipe)
Using ffmpeg-2.0.tar.gz from the source cache.
FFMPEG_X264=[yes please]
building ffmpeg 2.0
EOF
)

    package_db ffmpeg-1.0-x86_64-1sb x264-1.0-x86_64-1sb
    run_pkgkiln_split 'y\n' upgrade
    [ "$status" -eq 0 ]
    [[ $(before_summary) == *$'\n># ffmpeg (multimedia)\nOptions: FFMPEG_X264=yes please\n# ffmpeg (test recipe)\nUsing ffmpeg-2.0.tar.gz from the source cache.\nFFMPEG_X264=[yes please]\nbuilding ffmpeg 2.0' ]]
}

@test "options that others than root may change are refused, and so is the build" {
    run_pkgkiln_split '' options ffmpeg FFMPEG_X264=yes
    [ "$status" -eq 0 ]
    chmod 0666 /etc/pkgkiln/options/ffmpeg
    refusal="Refusing /etc/pkgkiln/options/ffmpeg: it may be changed by others than root."
    run_pkgkiln_split '' options ffmpeg
    [ "$status" -eq 1 ]
    says "$refusal"

    build_refused "$refusal"

    chmod 0644 /etc/pkgkiln/options/ffmpeg
    chmod 0777 /etc/pkgkiln/options
    run_pkgkiln_split '' options ffmpeg FFMPEG_X264=no
    [ "$status" -eq 1 ]
    says "Refusing /etc/pkgkiln/options: it may be changed by others than root."
    [ "$(cat /etc/pkgkiln/options/ffmpeg)" = FFMPEG_X264=yes ]

    # A directory above it that others may change could put other options
    # in its place.
    chmod 0755 /etc/pkgkiln/options
    chmod 0777 /etc/pkgkiln
    for words in "" "FFMPEG_X264=no" "clear"; do
        # shellcheck disable=SC2086 # none, or one word
        run_pkgkiln_split '' options ffmpeg $words
        [ "$status" -eq 1 ]
        says "Refusing /etc/pkgkiln/options: it may be changed by others than root."
    done
    run_pkgkiln_split '' force-install ffmpeg
    [ "$status" -eq 1 ]
    grep -qx "Refusing /etc/pkgkiln/options: it may be changed by others than root." \
        "$BATS_TEST_TMPDIR/stdout"
    [ "$(cat /etc/pkgkiln/options/ffmpeg)" = FFMPEG_X264=yes ]
    chmod 0755 /etc/pkgkiln
}

@test "info shows the saved options and the hold of a package" {
    run_pkgkiln options ffmpeg FFMPEG=yes "NAME=a b"
    [ "$status" -eq 0 ]
    settings_file "HOLD=other ffmpeg"
    run_pkgkiln_split "" info ffmpeg
    [ "$status" -eq 0 ]
    [ "$(sed -n '/^Installed: /,/^$/p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        "Installed: no" "Options: FFMPEG=yes NAME=a b" "Held: yes" "")" ]
}

@test "an options file edited by hand: CR LF ends a line; a line that is no option is said, and refuses every build of the package" {
    mkdir -p /etc/pkgkiln/options
    printf 'FFMPEG_X264=yes\r\n\r\nCFLAGS=-O2 -g\r\n' >/etc/pkgkiln/options/ffmpeg
    run_pkgkiln_split '' options ffmpeg
    [ "$status" -eq 0 ]
    says "ffmpeg: FFMPEG_X264=yes CFLAGS=-O2 -g"
    run_pkgkiln_split '' force-install ffmpeg
    [ "$status" -eq 0 ]
    [[ $output == *$'\nOptions: FFMPEG_X264=yes CFLAGS=-O2 -g\n# ffmpeg (test recipe)\nFFMPEG_X264=[yes]\nCFLAGS=[-O2 -g]\n'* ]]

    said="/etc/pkgkiln/options/ffmpeg:2: not an option: export CFLAGS=-O2"
    printf 'FFMPEG_X264=yes\nexport CFLAGS=-O2\n' >/etc/pkgkiln/options/ffmpeg
    run_pkgkiln_split '' options ffmpeg
    [ "$status" -eq 1 ]
    says "$said"
    build_refused "$said"
    run_pkgkiln_split '' info ffmpeg
    [ "$status" -eq 0 ]
    [ "$(sed -n '/^Installed: /,/^$/p' "$BATS_TEST_TMPDIR/stdout")" = \
        "$(printf '%s\n' "Installed: no" "$said" "")" ]

    # Saved anew, or cleared, the file is pkgkiln's again.
    run_pkgkiln_split '' options ffmpeg FFMPEG_X264=no
    [ "$status" -eq 0 ]
    says "ffmpeg: FFMPEG_X264=no"
}

@test "the options of a package gone from the branch can still be shown and cleared, not added to" {
    mkdir -p /etc/pkgkiln/options
    echo "X=1" >/etc/pkgkiln/options/oldpkg
    run_pkgkiln_split '' options oldpkg
    [ "$status" -eq 0 ]
    says "oldpkg: X=1"
    run_pkgkiln_split '' options oldpkg X=2
    [ "$status" -eq 1 ]
    says "No package oldpkg in the 15.0 branch."
    [ "$(cat /etc/pkgkiln/options/oldpkg)" = X=1 ]
    run_pkgkiln_split '' options oldpkg clear
    [ "$status" -eq 0 ]
    says "No options saved for oldpkg."
    [ ! -e /etc/pkgkiln/options/oldpkg ]
    run_pkgkiln_split '' options oldpkg
    [ "$status" -eq 1 ]
    says "No package oldpkg in the 15.0 branch."
}

@test "an option longer than the kernel takes in an environment refuses the build with a line saying so" {
    mkdir -p /etc/pkgkiln/options
    printf 'FFMPEG_X264=yes\nCFLAGS=%0200000d\n' 0 >/etc/pkgkiln/options/ffmpeg
    longest=$(($(getconf PAGESIZE) * 32 - 1))
    build_refused "Refusing ffmpeg: the option CFLAGS is longer than the kernel takes in a build's environment ($longest bytes)."
    [ ! -s "$SANDBOX/upgradepkg.log" ]
}
