# Helpers for the end-to-end tests; each .bats file does `load helpers`.
# The tests run inside tests/e2e/sandbox, which provides $SANDBOX, the
# mirror, the download host and the logs these helpers read.

if [ -z "${SANDBOX:-}" ] || [ "$(findmnt -n -o FSTYPE --mountpoint /etc)" != overlay ]; then
    echo "not inside the sandbox: run tests/e2e/sandbox bats ${BATS_TEST_FILENAME:-FILE}" >&2
    return 1
fi

# release TEXT: writes /etc/slackware-version.
release() {
    printf '%s\n' "$1" >/etc/slackware-version
}

no_release() {
    rm -f /etc/slackware-version
}

# Gives the test its own empty HOME and empty command and upgradepkg logs.
fresh_home() {
    export HOME="$BATS_TEST_TMPDIR/home"
    mkdir -p "$HOME"
    : >"$SANDBOX/commands.log"
    : >"$SANDBOX/upgradepkg.log"
}

# Prints the command lines pkgkiln ran through /bin/sh, in order, one per
# line; a newline inside a command line is shown as \n.
commands() {
    local record
    while IFS= read -r -d '' record; do
        printf '%s\n' "${record//$'\n'/\\n}"
    done <"$SANDBOX/commands.log"
}

# The mirror host then resolves to an address where nothing listens.
mirror_down() {
    awk -v host="$SANDBOX_MIRROR_HOST" '$2 == host { $1 = "127.0.0.2" } 1' \
        "$SANDBOX/hosts" >/etc/hosts
}

# Puts back the sandbox's own /etc/hosts.
mirror_up() {
    cp "$SANDBOX/hosts" /etc/hosts
}

_need_pkgkiln() {
    if [ -z "${PKGKILN:-}" ] || [ ! -x "$PKGKILN" ]; then
        echo "PKGKILN must name the pkgkiln binary (now: '${PKGKILN:-}')" >&2
        return 1
    fi
}

# run_pkgkiln ARGS...: bats `run` of pkgkiln as root, stdin empty.
run_pkgkiln() {
    _need_pkgkiln || return 1
    run env USER=root "$PKGKILN" "$@" </dev/null
}

# run_pkgkiln_input INPUT ARGS...: the same with INPUT on stdin; backslash
# escapes in INPUT are expanded ("y\nn\n").
run_pkgkiln_input() {
    local input="$BATS_TEST_TMPDIR/stdin"
    _need_pkgkiln || return 1
    printf '%b' "$1" >"$input"
    shift
    run env USER=root "$PKGKILN" "$@" <"$input"
}

# mirror_recipe RELEASE CATEGORY/NAME [KEY=VALUE...]: puts a recipe in the
# mirror: README, NAME.info (the KEY=VALUE pairs replace its defaults) and
# an executable NAME.SlackBuild that only says what it builds.
mirror_recipe() {
    local release=$1 name=${2#*/} pair key
    local dir="$SANDBOX_MIRROR/$release/$2"
    local keys="PRGNAM VERSION HOMEPAGE DOWNLOAD MD5SUM DOWNLOAD_x86_64 MD5SUM_x86_64 REQUIRES MAINTAINER EMAIL"
    local -A info=([PRGNAM]=$name [VERSION]=1.0 [HOMEPAGE]=http://files.test/
                   [MAINTAINER]="pkgkiln tests" [EMAIL]=tests@files.test)
    shift 2
    for pair in "$@"; do
        key=${pair%%=*}
        if [[ " $keys " != *" $key "* ]] || [ "$key" = "$pair" ]; then
            echo "mirror_recipe: not a known KEY=VALUE: $pair" >&2
            return 1
        fi
        info[$key]=${pair#*=}
    done
    mkdir -p "$dir"
    printf '%s (test recipe)\n\nA recipe made by the end-to-end tests.\n' "$name" >"$dir/README"
    for key in $keys; do
        printf '%s="%s"\n' "$key" "${info[$key]:-}"
    done >"$dir/$name.info"
    printf '#!/bin/sh\necho "building %s %s"\n' "$name" "${info[VERSION]}" >"$dir/$name.SlackBuild"
    chmod +x "$dir/$name.SlackBuild"
}

# www_file NAME CONTENT: serves CONTENT (plus a newline) as http://files.test/NAME.
www_file() {
    printf '%s\n' "$2" >"$SANDBOX_WWW/$1"
}

# www_md5 NAME: the MD5 sum of a file on the download host.
www_md5() {
    local sum
    sum=$(md5sum "$SANDBOX_WWW/$1") || return 1
    printf '%s\n' "${sum%% *}"
}
