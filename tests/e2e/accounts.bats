#!/usr/bin/env bats
# The users and groups a recipe needs: the groupadd and useradd lines of
# its README and SlackBuild that pkgkiln takes, said before the build,
# asked for and made without a shell (the sandbox's stand-ins record them
# in accounts.log and write its own /etc/group and /etc/passwd). Run with:
#   PKGKILN=$PWD/build/pkgkiln tests/e2e/sandbox bats tests/e2e/accounts.bats

load helpers

setup() {
    fresh_machine
    lc=$HOME/.pkgkiln/15.0
}

# mpd_recipe [NAME [CATEGORY]]: a served recipe (default mpd, in
# multimedia) whose README asks for the group and the user mpd, whose
# SlackBuild names another group in a comment, and whose build says
# whether they are there.
mpd_recipe() {
    local name=${1:-mpd} category=${2:-multimedia}
    served_recipe 15.0 "$category" "$name"
    cat >"$lc/$category/$name/README" <<'README'
mpd (test recipe)

Before you build it, make its group and user:

  # groupadd -g 215 mpd
  # useradd -u 215 -g mpd -d /var/lib/mpd -s /bin/false -c "Music Player Daemon" mpd

It may also run as root, which the system has: groupadd -g 0 root
  # groupadd -g 0 root
README
    sed -i "2a # groupadd -r kilnd\\
for account in group:mpd passwd:mpd group:kilnd; do\\
    grep -q \"^\${account#*:}:\" /etc/\${account%%:*} && echo \"\$account there\" || echo \"\$account missing\"\\
done" "$lc/$category/$name/$name.SlackBuild"
}

mpd_needs() {
    printf '%s\n' "${1:-mpd} needs the group mpd: groupadd -g 215 mpd" \
        "${1:-mpd} needs the group kilnd: groupadd -r kilnd" \
        "${1:-mpd} needs the user mpd: useradd -u 215 -g mpd -d /var/lib/mpd -s /bin/false -c 'Music Player Daemon' mpd"
}

mpd_readme() {
    sed 's/^/# /' "$lc/multimedia/mpd/README"
}

# What install and force-install of mpd print up to their question.
mpd_shown() {
    banner_then "1: mpd" "Found 1 matches." "" "# mpd (multimedia)"
    mpd_readme
    mpd_needs
}

# accounts: the commands the stand-ins ran, one a line, words separated by
# "|".
accounts() {
    awk '$0 == "--" { print line; line = ""; next } { line = line == "" ? $0 : line "|" $0 }' \
        "$SANDBOX/accounts.log"
}

@test "install: after the README, what it needs; answered y, each made without a shell, before the build" {
    mpd_recipe
    trust_local_copy 15.0
    run_pkgkiln_split 'y\ny\n' install mpd
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$(mpd_shown)
Create them? (y|n)
>Install package "mpd"? (y|n)
>group:mpd there
passwd:mpd there
group:kilnd there
building mpd 1.0

EOF
    accounts | diff -u - <(printf '%s\n' "groupadd|-g|215|mpd" "groupadd|-r|kilnd" \
        "useradd|-u|215|-g|mpd|-d|/var/lib/mpd|-s|/bin/false|-c|Music Player Daemon|mpd")
    grep -qx 'mpd:x:215:' /etc/group
    # No shell ran them.
    ! commands | grep -q 'groupadd\|useradd'
    tmp=$(build_area)
    { list_check; served_steps 15.0 multimedia mpd; } | expect_commands

    # Once they are there, nothing is said.
    run_pkgkiln_split 'y\n' install mpd
    [ "$status" -eq 0 ]
    ! grep -q 'needs the\|Create them' "$BATS_TEST_TMPDIR/stdout"
}

@test "answered n, nothing is made and the build goes on; answered n to the package, neither" {
    mpd_recipe
    trust_local_copy 15.0
    run_pkgkiln_split 'n\ny\n' install mpd
    [ "$status" -eq 0 ]
    [ "$(sed -n '/^Create them/,$p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        'Create them? (y|n)' '>Install package "mpd"? (y|n)' '>group:mpd missing' \
        'passwd:mpd missing' 'group:kilnd missing' 'building mpd 1.0' '')" ]
    [ ! -s "$SANDBOX/accounts.log" ]

    forget_commands
    run_pkgkiln_split 'y\nn\n' install mpd
    [ "$status" -eq 0 ]
    [ ! -s "$SANDBOX/accounts.log" ]
    [ -z "$(commands | grep -v '^gpg')" ]
}

@test "force-install says what it needs and that it made nothing, and builds" {
    mpd_recipe
    trust_local_copy 15.0
    run_pkgkiln_split '' force-install mpd
    [ "$status" -eq 0 ]
    expect_stdout <<EOF
$(mpd_shown)
Not created: run them first, or use install.
group:mpd missing
passwd:mpd missing
group:kilnd missing
building mpd 1.0

EOF
    [ ! -s "$SANDBOX/accounts.log" ]
}

@test "a group that cannot be made: its line, nothing after it is made, and the package is refused before its build" {
    mpd_recipe
    trust_local_copy 15.0
    GROUPADD_FAIL=kilnd run_pkgkiln_split 'y\ny\n' install mpd
    [ "$status" -eq 1 ]
    [ "$(sed -n '/^Create them/,$p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        'Create them? (y|n)' '>Install package "mpd"? (y|n)' '>Could not create the group kilnd.' '')" ]
    accounts | diff -u - <(printf '%s\n' "groupadd|-g|215|mpd" "groupadd|-r|kilnd")
    [ -z "$(commands | grep -v '^gpg')" ]

    # A user that cannot be made, the same.
    fresh_accounts
    forget_commands
    USERADD_FAIL=mpd run_pkgkiln_split 'y\ny\n' install mpd
    [ "$status" -eq 1 ]
    grep -qx '>Could not create the user mpd.' "$BATS_TEST_TMPDIR/stdout"
    [ -z "$(commands | grep -v '^gpg')" ]
}

@test "each form of the two commands is taken, in plain and quoted words; any other line or option is left alone" {
    served_recipe 15.0 misc forms
    # A README line, then what is said for it ("-" for nothing).
    while IFS='|' read -r line said; do
        printf 'forms (test recipe)\n\n%s\n' "$line" >"$lc/misc/forms/README"
        trust_local_copy 15.0
        run_pkgkiln_split 'n\nn\n' install forms
        [ "$status" -eq 0 ]
        echo "line: $line"
        if [ "$said" = - ]; then
            ! grep -q 'needs the\|Create them' "$BATS_TEST_TMPDIR/stdout"
        else
            [ "$(grep 'needs the' "$BATS_TEST_TMPDIR/stdout")" = "forms needs the $said" ]
        fi
    done <<'CASES'
groupadd kiln1|group kiln1: groupadd kiln1
  groupadd -g 301 -r kiln2|group kiln2: groupadd -g 301 -r kiln2
# groupadd -r -g '302' "kiln3"|group kiln3: groupadd -r -g 302 kiln3
$ useradd kiln4|user kiln4: useradd kiln4
	useradd -r -M -u 303 -g users -G audio,video -d /var/lib/kiln -s /bin/false -c 'Kiln daemon' kiln5|user kiln5: useradd -r -M -u 303 -g users -G audio,video -d /var/lib/kiln -s /bin/false -c 'Kiln daemon' kiln5
useradd -m -c "it's" kiln6|user kiln6: useradd -m -c 'it'\''s' kiln6
useradd -o -u 0 kiln7|-
useradd -p secret kiln8|-
useradd -m -M kiln9|-
groupadd -f kiln10|-
groupadd -g 304 kiln11; rm -rf /|-
groupadd -g $GID kiln12|-
groupadd -g `id -g` kiln13|-
groupadd -g 305 kiln14 kiln15|-
useradd -d relative kiln16|-
echo groupadd kiln17|-
Run groupadd kiln18 first.|-
groupadd -g 0 root|-
CASES
    [ ! -s "$SANDBOX/accounts.log" ]
}

@test "a plan says what all its packages need before its one question, asks once, and makes each once" {
    mpd_recipe mpd multimedia
    mpd_recipe mpd-extra multimedia
    served_recipe 15.0 multimedia mpdtop REQUIRES="mpd mpd-extra"
    trust_local_copy 15.0
    settings_file BUILD_JOBS=2
    run_pkgkiln_split 'y\ny\n' deps-install mpdtop
    [ "$status" -eq 0 ]
    [ "$(sed -n '/to build\.$/,/^>/p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' \
        '3 packages, 3 to build.' "$(mpd_needs mpd)" "$(mpd_needs mpd-extra)" \
        'Create them? (y|n)' '>Build and install 3 packages? (y|n)')" ]
    accounts | diff -u - <(printf '%s\n' "groupadd|-g|215|mpd" "groupadd|-r|kilnd" \
        "useradd|-u|215|-g|mpd|-d|/var/lib/mpd|-s|/bin/false|-c|Music Player Daemon|mpd")
    grep -qx 'group:mpd there' /var/log/pkgkiln/mpd-extra-1.0-*.log

    # Answered n to the plan: nothing made, nothing built.
    fresh_accounts
    forget_commands
    run_pkgkiln_split 'y\nn\n' deps-install mpdtop
    [ "$status" -eq 0 ]
    [ ! -s "$SANDBOX/accounts.log" ]
    [ -z "$(commands | grep -v '^gpg')" ]

    # A group that cannot be made refuses both packages that need it, each
    # at its turn; the command is tried once.
    fresh_accounts
    forget_commands
    settings_file KEEP_GOING=yes
    GROUPADD_FAIL=mpd run_pkgkiln_split 'y\ny\n' deps-install mpdtop
    [ "$status" -eq 1 ]
    untimed
    [ "$(grep -c 'Could not create' "$BATS_TEST_TMPDIR/stdout")" -eq 1 ]
    [ "$(accounts)" = "groupadd|-g|215|mpd" ]
    [ "$(sed -n '/^Summary:$/,$p' "$BATS_TEST_TMPDIR/stdout")" = "$(printf '%s\n' Summary: \
        "mpd 1.0: refused (TIME)" "mpd-extra 1.0: refused (TIME)" \
        "mpdtop 1.0: not built (needs mpd mpd-extra)" "0 installed, 2 failed, 1 not built in TIME.")" ]
    ! commands | grep -q '^wget'
}

@test "the lines of a recipe that does not pass its check are never said nor run" {
    mpd_recipe
    served_recipe 15.0 multimedia mpdtop REQUIRES=mpd
    trust_local_copy 15.0
    # Changed after signing: refused at its build, and nothing of it said before.
    echo "  # groupadd -g 666 evil" >>"$lc/multimedia/mpd/README"
    run_pkgkiln_split 'y\ny\n' deps-install mpdtop
    [ "$status" -eq 1 ]
    ! grep -q 'needs the\|Create them' "$BATS_TEST_TMPDIR/stdout"
    grep -qxF 'Refusing mpd: its recipe does not match the signed checksum list.' \
        "$BATS_TEST_TMPDIR/stdout"
    [ ! -s "$SANDBOX/accounts.log" ]
}
