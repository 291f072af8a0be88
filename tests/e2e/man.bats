#!/usr/bin/env bats
# The manual page pkgkiln(8).  Run with:
#   PKGKILN=$PWD/build/sandbox/pkgkiln PKGKILN_TEST_KEY=$PWD/build/test-key \
#       tests/e2e/sandbox bats tests/e2e/man.bats

load helpers

page="$BATS_TEST_DIRNAME/../../man/pkgkiln.8"

setup() {
    release "Slackware 15.0"
    fresh_home
}

# The page as plain text, 80 columns, no overstriking.
rendered() {
    groff -man -Tascii -P-cbou -rLL=80n "$page"
}

@test "the page renders without a single warning from groff or man" {
    run groff -man -ww -z "$page"
    [ "$status" -eq 0 ]
    [ "$output" = "" ]

    run man --warnings -l "$page"
    [ "$status" -eq 0 ]
    run bash -c 'man --warnings -l "$1" 2>&1 >/dev/null' man "$page"
    [ "$status" -eq 0 ]
    [ "$output" = "" ]
}

@test "COMMANDS lists every command of the usage text, in its order, with those beyond it, and the footer the program's version" {
    run_pkgkiln help
    [ "$status" -eq 0 ]
    # "     pkgkiln {find|install|force-install} PACKAGE" gives three words.
    usage_words=$(printf '%s\n' "${lines[@]:1}" | awk '{ gsub(/[{}]/, "", $2); print $2 }' | tr '|' '\n')
    [ "$usage_words" = "$(printf '%s\n' sync find install force-install help version)" ]

    # Each entry of COMMANDS starts at the section's indent of 7 columns.
    run rendered
    [ "$status" -eq 0 ]
    entries=$(printf '%s\n' "$output" | sed -n '/^COMMANDS$/,/^TRUST$/p' |
              awk '/^       [^ ]/ { print $1 }')
    # The commands beyond the usage text follow force-install.
    [ "$entries" = "$(printf '%s\n' "$usage_words" |
                      sed '/^force-install$/a deps\ndeps-install\noutdated\nupgrade\noptions\nsearch\ninfo\nrequired-by\nremove\nrebuild-dependents\nfetch\nclean-sources\nrepository')" ]

    run_pkgkiln version
    [ "$(rendered | tail -n 1 | awk '{ print $1, $2 }')" = "pkgkiln $output" ]
}

@test "the options entry names every variable pkgkiln keeps for the build, and FILES the files of the settings" {
    header="$BATS_TEST_DIRNAME/../../packages/build/options.hpp"
    mapfile -t reserved < <(sed -n '/reserved_variables\[\] = {/,/};/p' "$header" | grep -o '"[A-Z_]*"' | tr -d '"')
    [ ${#reserved[@]} -ge 5 ]
    entry=$(rendered | sed -n '/^       options PACKAGE/,/^       help/p' | tr -s ' \n' '  ')
    for variable in "${reserved[@]}"; do
        [[ $entry == *" $variable,"* || $entry == *" $variable and"* || $entry == *" $variable."* ]] ||
            { echo "the options entry does not name $variable"; return 1; }
    done
    files=$(rendered | sed -n '/^FILES$/,/^EXIT STATUS$/p' | awk '/^       [^ ]/ { print $1 }')
    for file in /etc/pkgkiln.conf /etc/pkgkiln/options/NAME /etc/pkgkiln/local/NAME/ \
        /var/log/pkgkiln/NAME-VERSION-YYYYMMDD-HHMMSS.log /var/cache/pkgkiln/sources/MD5/TARBALL \
        /etc/pkgkiln/signing/ REPOSITORY_DIR/ '$HOME/.pkgkiln/packages/' \
        '$HOME/.pkgkiln/download.XXXXXX/'; do
        grep -qxF "$file" <<<"$files" || { echo "FILES has no $file"; return 1; }
    done
}

@test "FILES has an entry for every key of the settings file, in the order the settings header gives them" {
    header="$BATS_TEST_DIRNAME/../../cli/settings.hpp"
    keys=$(grep -oE '^//   [A-Z_]+ ' "$header" | awk '{ print $2 }')
    [ "$(wc -l <<<"$keys")" -ge 15 ]
    entries=$(rendered | sed -n '/^FILES$/,/^EXIT STATUS$/p' | awk '/^              [A-Z_]+( |$)/ { print $1 }' |
              grep -xF -f <(printf '%s\n' $keys))
    [ "$(printf '%s\n' $entries | awk '!seen[$0]++')" = "$keys" ]
}
