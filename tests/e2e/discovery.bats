#!/usr/bin/env bats
# search, info and required-by: what the branch says about its packages,
# from their names, their signed slack-desc, their .info and what the
# package database has installed. Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/discovery.bats

load helpers

setup() {
    fresh_local_copy
}

# slack_desc CATEGORY NAME DESCRIPTION: the package's slack-desc in the
# standard shape, its first NAME: line "NAME: NAME (DESCRIPTION)"; with
# DESCRIPTION "-" no line begins with "NAME:" at all.
slack_desc() {
    local name=$2 prefix=$2 i
    [ "$3" != - ] || prefix=other
    {
        printf '# HOW TO EDIT THIS FILE:\n'
        printf "# The \"handy ruler\" below makes it easier to edit a package description.\n\n"
        printf '%*s|-----handy-ruler------------------------------------------------------|\n' \
            "${#name}" ''
        [ "$3" = - ] || printf '%s: %s (%s)\n' "$name" "$name" "$3"
        printf '%s:\n' "$prefix"
        for i in 1 2 3 4 5 6 7 8 9; do
            printf '%s: line %s of the long description\n' "$prefix" "$i"
        done
    } >"$lc/$1/$name/slack-desc"
}

# recipe CATEGORY NAME DESCRIPTION [KEY=VALUE...]: a served recipe with its
# slack-desc.
recipe() {
    served_recipe 15.0 "$1" "$2" "${@:4}"
    slack_desc "$1" "$2" "$3"
}

# The fixture branch of the search, signed as a sync leaves it; then
# "changed" has its slack-desc edited, so it is no longer the signed one.
search_branch() {
    recipe office mupdf "lightweight PDF and XPS viewer"
    recipe office zathura "a document viewer"
    recipe office zathura-pdf-poppler "PDF support for zathura" REQUIRES=zathura
    recipe academic Pdf-Tools "tools for pdf files"
    recipe misc discount "Markdown to HTML converter"
    recipe misc glob-star "expands a*b patterns"
    recipe misc viewer-none -
    recipe misc plainname "the first NAME: line is this one"
    # A first "plainname:" line of another shape: no description.
    sed -i '0,/^plainname: /s/^plainname: .*/plainname:  plainname (two blanks)/' \
        "$lc/misc/plainname/slack-desc"
    served_recipe 15.0 misc nodesc
    recipe misc changed "a document tool"
    trust_local_copy 15.0
    sed -i 's/(a document tool)/(a document viewer, says who)/' "$lc/misc/changed/slack-desc"
}

@test "search: every word in the name or the description, ASCII case aside, in byte order of the names" {
    search_branch
    # WORDS, then the matches (";" between lines).
    while IFS='|' read -r line expected; do
        echo "search $line"
        read -r -a words <<<"$line"
        run_pkgkiln_split '' search "${words[@]}"
        [ "$status" -eq 0 ]
        { banner
          [ -z "$expected" ] || tr ';' '\n' <<<"$expected"
          count=0
          [ -z "$expected" ] || count=$(tr ';' '\n' <<<"$expected" | wc -l)
          echo "Found $count matches."; } | expect_stdout
    done <<'CASES'
viewer|1: mupdf (office): lightweight PDF and XPS viewer;2: viewer-none (misc);3: zathura (office): a document viewer
pdf viewer|1: mupdf (office): lightweight PDF and XPS viewer
viewer pdf|1: mupdf (office): lightweight PDF and XPS viewer
PDF|1: Pdf-Tools (academic): tools for pdf files;2: mupdf (office): lightweight PDF and XPS viewer;3: zathura-pdf-poppler (office): PDF support for zathura
MarkDown html|1: discount (misc): Markdown to HTML converter
poppler|1: zathura-pdf-poppler (office): PDF support for zathura
zathura|1: zathura (office): a document viewer;2: zathura-pdf-poppler (office): PDF support for zathura
html|1: discount (misc): Markdown to HTML converter
pdf xps lightweight mupdf|1: mupdf (office): lightweight PDF and XPS viewer
pdf markdown|
a*b|1: glob-star (misc): expands a*b patterns
m*f|
?|
plain|1: plainname (misc)
nodesc|1: nodesc (misc)
changed|1: changed (misc)
tool|1: Pdf-Tools (academic): tools for pdf files
CASES
    # Only the signed list was checked, once; nothing else ran.
    forget_commands
    run_pkgkiln_split '' search document
    [ "$(commands)" = "$(gpgv_command "$HOME/.pkgkiln" "$(gnupg_homes)" 15.0/CHECKSUMS.md5)" ]
}

@test "search without a word prints the banner only; an empty word is no word" {
    search_branch
    for words in "" "''"; do
        eval "run_pkgkiln_split '' search $words"
        [ "$status" -eq 0 ]
        banner | expect_stdout
        [ -z "$(commands)" ]
    done
    run_pkgkiln_split '' search '' zathura ''
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "Found 2 matches." ]
}

@test "search on a branch that is not verified reads no description: names only" {
    recipe office mupdf "lightweight PDF and XPS viewer"
    recipe misc viewer-none -
    # No signed list at all, a list whose signature is not good, then a
    # good one signed before the list a sync last verified (an older copy).
    for state in unsigned forged older; do
        if [ $state = forged ]; then
            trust_local_copy 15.0
            printf '\n' >>"$lc/CHECKSUMS.md5"
        elif [ $state = older ]; then
            trust_local_copy 15.0
            echo 4102444800 >"$HOME/.pkgkiln/15.0.signed"
        fi
        run_pkgkiln_split '' search viewer
        [ "$status" -eq 0 ]
        expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: viewer-none (misc)
Found 1 matches.
OUT
        run_pkgkiln_split '' search mupdf
        [ "$(sed -n 3p "$BATS_TEST_TMPDIR/stdout")" = "1: mupdf (office)" ]
    done
}

# The branch of info and required-by: app needs libb (which needs liba)
# and names optional requirements; tool needs liba over a continued line;
# plugin needs app; nothing needs loner.
requirements_branch() {
    recipe libraries liba "the A library"
    recipe libraries libb "the B library" REQUIRES=liba
    recipe desktop app "an application" REQUIRES="libb %README%"
    recipe misc tool "a tool" REQUIRES="zlib \\
      liba"
    recipe libraries zlib "compression library"
    recipe desktop plugin "a plugin for app" REQUIRES=app
    recipe misc loner "needs nothing"
}

@test "info: the page of a package, its sources for this machine, what it requires and what requires it, then its README" {
    requirements_branch
    [ "$(uname -m)" = x86_64 ] || skip "this machine is $(uname -m)"
    www_file app-1.0-data.tar.gz "app data"
    local_recipe 15.0 desktop app REQUIRES="libb %README%" \
        DOWNLOAD="http://files.test/app-1.0.tar.gz http://files.test/app-1.0-data.tar.gz" \
        MD5SUM="0123456789abcdef0123456789abcdef 0123456789abcdef0123456789abcdef"
    printf 'HOMEPAGE="https://app.example.org/"\n' >>"$lc/desktop/app/app.info"
    sed -i '2a BUILD=${BUILD:-3}' "$lc/desktop/app/app.SlackBuild"
    printf 'More about app.\n' >>"$lc/desktop/app/README"
    local_recipe 15.0 misc only64 DOWNLOAD=UNSUPPORTED MD5SUM= \
        DOWNLOAD_x86_64=http://files.test/only64-x86_64.tar.gz MD5SUM_x86_64=0123456789abcdef0123456789abcdef
    trust_local_copy 15.0

    run_pkgkiln_split '' info app
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

app (desktop)
Description: an application
Version: 1.0 build 3
Homepage: https://app.example.org/
Sources: http://files.test/app-1.0.tar.gz http://files.test/app-1.0-data.tar.gz
Requires: libb %README%
Required by: plugin
Installed: no

# app (test recipe)
# More about app.
OUT
    # Only the signed list was checked; nothing was run or fetched.
    [ "$(commands)" = "$(gpgv_command "$HOME/.pkgkiln" "$(gnupg_homes)" 15.0/CHECKSUMS.md5)" ]

    run_pkgkiln_split '' info only64
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

only64 (misc)
Version: 1.0
Homepage: none
Sources: http://files.test/only64-x86_64.tar.gz
Requires: none
Required by: none
Installed: no

# only64 (test recipe)
OUT
}

@test "info: Required by lists the packages naming it in REQUIRES, a continued line too; no source, no description" {
    requirements_branch
    local_recipe 15.0 misc nosource DOWNLOAD=UNSUPPORTED
    trust_local_copy 15.0
    run_pkgkiln_split '' info liba
    [ "$status" -eq 0 ]
    [ "$(sed -n 3,9p "$BATS_TEST_TMPDIR/stdout")" = "$(cat <<'OUT'
liba (libraries)
Description: the A library
Version: 1.0
Homepage: none
Sources: http://files.test/liba-1.0.tar.gz
Requires: none
Required by: libb tool
OUT
)" ]
    run_pkgkiln_split '' info nosource
    [ "$status" -eq 0 ]
    grep -qx 'Sources: none' "$BATS_TEST_TMPDIR/stdout"
    ! grep -q '^Description:' "$BATS_TEST_TMPDIR/stdout"
}

@test "info: installed, outdated by version or build, of another tag, or not installed" {
    requirements_branch
    sed -i '2a BUILD=${BUILD:-2}' "$lc/libraries/libb/libb.SlackBuild"
    trust_local_copy 15.0
    # NAME, the package database entries, then the Installed line.
    while IFS='|' read -r name entry line; do
        # shellcheck disable=SC2086 # no entry, or one
        package_db $entry
        run_pkgkiln_split '' info "$name"
        [ "$status" -eq 0 ]
        [ "$(grep '^Installed: ' "$BATS_TEST_TMPDIR/stdout")" = "$line" ] ||
            { echo "$name $entry: $(grep '^Installed: ' "$BATS_TEST_TMPDIR/stdout")"; return 1; }
    done <<'CASES'
liba|liba-1.0-x86_64-1_SBo|Installed: 1.0-1_SBo
liba|liba-0.9-x86_64-1sb|Installed: 0.9-1sb (outdated)
libb|libb-1.0-x86_64-1sb|Installed: 1.0-1sb (outdated)
libb|libb-1.0-x86_64-2sb|Installed: 1.0-2sb
liba|liba-0.9-x86_64-1|Installed: 0.9-1
liba|liba-extra-1.0-x86_64-1sb|Installed: no
liba||Installed: no
CASES
}

@test "info and required-by of a name the branch does not have: one line, status 1" {
    requirements_branch
    trust_local_copy 15.0
    for command in info required-by; do
        for name in nosuch 'lib*' 'lib?' libraries/liba ../15.0/libraries/liba .. .hidden; do
            run_pkgkiln_split '' "$command" "$name"
            [ "$status" -eq 1 ]
            banner_then "No package $name in the 15.0 branch." | expect_stdout
            [ -z "$(commands)" ]
        done
        # Without a name nothing follows the banner.
        run_pkgkiln_split '' "$command"
        [ "$status" -eq 0 ]
        banner | expect_stdout
    done
}

@test "required-by: every package whose queue holds it, direct or not, with what is installed" {
    requirements_branch
    # A recipe that also requires what the branch lacks still needs liba.
    recipe misc broken "needs what is gone" REQUIRES="liba gone"
    package_db libb-1.0-x86_64-1_SBo plugin-0.9-noarch-2sb tool-1.0-x86_64-1 liba-1.0-x86_64-1sb
    run_pkgkiln_split '' required-by liba
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: app (desktop)
2: broken (misc) directly
3: libb (libraries) installed 1.0-1_SBo directly
4: plugin (desktop) installed 0.9-2sb
5: tool (misc) installed 1.0-1 directly
5 packages require liba, 3 of them installed.
OUT
    [ -z "$(commands)" ]

    run_pkgkiln_split '' required-by app
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

1: plugin (desktop) installed 0.9-2sb directly
1 packages require app, 1 of them installed.
OUT
    run_pkgkiln_split '' required-by loner
    [ "$status" -eq 0 ]
    banner_then "0 packages require loner, 0 of them installed." | expect_stdout
}

@test "required-by: a loop on the way is said as deps says it, status 1; a loop elsewhere plays no part" {
    requirements_branch
    recipe misc loopa "loop a" REQUIRES="loopb"
    recipe misc loopb "loop b" REQUIRES="loopa libb"
    recipe misc circle "a loop that needs no liba" REQUIRES=square
    recipe misc square "the other half" REQUIRES="circle zlib"
    run_pkgkiln_split '' required-by liba
    [ "$status" -eq 1 ]
    banner_then "Requirement loop: loopa -> loopb -> loopa." | expect_stdout
    run_pkgkiln_split '' deps loopa
    [ "$(tail -n 1 <<<"$output")" = "Requirement loop: loopa -> loopb -> loopa." ]

    run_pkgkiln_split '' required-by app
    [ "$status" -eq 0 ]
    [ "$(tail -n 1 <<<"$output")" = "1 packages require app, 0 of them installed." ]
    # zlib is needed by the loop circle <-> square, which is on the way.
    run_pkgkiln_split '' required-by zlib
    [ "$status" -eq 1 ]
    [ "$(tail -n 1 <<<"$output")" = "Requirement loop: circle -> square -> circle." ]
}

@test "text from the repository reaches the terminal harmless: its control characters shown as ?, tabs and UTF-8 kept" {
    recipe misc esc $'a \e[2Jclear\e]0;pwned\a tool'
    printf 'HOMEPAGE="http://x.test/\e[31mred"\n' >>"$lc/misc/esc/esc.info"
    printf '%s\n' $'plain\tand a tab' $'\e[1A\e[2Kerased above' $'c1 \xc2\x9b2J csi' \
        $'del \x7f' 'utf-8 é and € stay' $'\e]0;title\a' >"$lc/misc/esc/README"
    trust_local_copy 15.0
    shown=(
        $'# plain\tand a tab' '# ?[1A?[2Kerased above' '# c1 ?2J csi' '# del ?'
        '# utf-8 é and € stay' '# ?]0;title?'
    )

    run_pkgkiln_split '' info esc
    [ "$status" -eq 0 ]
    expect_stdout <<OUT
PkgKiln 0.2.2 (Slackware Linux 15.0)

esc (misc)
Description: a ?[2Jclear?]0;pwned? tool
Version: 1.0
Homepage: http://x.test/?[31mred
Sources: http://files.test/esc-1.0.tar.gz
Requires: none
Required by: none
Installed: no

$(printf '%s\n' "${shown[@]}")
OUT
    run_pkgkiln_split '' search clear
    [ "$status" -eq 0 ]
    banner_then "1: esc (misc): a ?[2Jclear?]0;pwned? tool" "Found 1 matches." | expect_stdout

    # The README before the question, as install shows it.
    run_pkgkiln_split 'n\n' install esc
    [ "$status" -eq 0 ]
    [ "$(sed -n '/^# esc (misc)$/,/^Install package/p' "$BATS_TEST_TMPDIR/stdout" | sed '1d;$d')" = \
        "$(printf '%s\n' "${shown[@]}")" ]
    # The files keep their bytes.
    grep -q $'\e\\[2Jclear' "$lc/misc/esc/slack-desc"

    # A requirement named in a .info, as deps says it is missing.
    served_recipe 15.0 misc needy REQUIRES=$'gone\e[2J'
    run_pkgkiln_split '' deps needy
    [ "$status" -eq 1 ]
    banner_then "needy requires gone?[2J, which the 15.0 branch does not have." | expect_stdout
}

@test "a README line longer than a display line is cut before a UTF-8 character, never inside it" {
    recipe misc long "long lines"
    a251=$(printf '%251s' '' | tr ' ' a)
    {
        printf '%s\n' "${a251}aé and more"   # é would have its second byte cut
        printf '%s\n' "${a251}€ and more"    # € would have its second and third cut
        printf '%s\n' "${a251}aaé and more"  # é begins past the cut
        printf '%s\n' "${a251}aaa"
    } >"$lc/misc/long/README"
    run_pkgkiln_split '' info long
    [ "$status" -eq 0 ]
    [ "$(sed -n '/^Installed: /,$p' "$BATS_TEST_TMPDIR/stdout" | tail -n 4)" = "$(printf '%s\n' \
        "# ${a251}a" "# ${a251}" "# ${a251}aa" "# ${a251}aa")" ]
}

@test "info, search and required-by on a machine never synced say so, instead of finding nothing" {
    for command in "info app" "search app" "required-by app"; do
        # shellcheck disable=SC2086 # the command and its word
        run_pkgkiln_split '' $command
        [ "$status" -eq 1 ]
        banner_then "The 15.0 branch has no local copy yet; run pkgkiln sync first." | expect_stdout
        [ -z "$(commands)" ]
    done
}
