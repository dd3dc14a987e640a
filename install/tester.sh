# Shared by the install and package tests, sourced after tools/xsession.sh: they install as a
# user who is not root, under the umask a Debian 13 login has (0002) and others, from a copy of
# the build of that user's own. The user is the one running the test or, when that is root (as
# in CI), an account made for the test and removed at its end, also when it fails.

# tester_stage BUILD PROGRAM...: TESTER_STAGE, a folder holding a copy of what installing from
# BUILD reads: its install scripts, CPack's configuration and every file or folder of the build
# and of its source tree that they name (the programs, their run folders, the templates, the
# icons), with those scripts naming the copy's paths. Its files are group-writable, as a clone
# and a build made under umask 0002 have them, which no installed file may keep. The first
# PROGRAM's run folder also holds a PNG and an odd file (hidden, a space, a temporary's ending):
# every file of a run folder is installed, whatever its name.
tester_stage() {
    local build src stage path to
    build=$(cd "$1" && pwd)
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    stage=$(mktemp -d)
    mkdir "$stage/src" "$stage/build" "$stage/home" "$stage/tmp"
    local scripts=()
    mapfile -t scripts < <(cd "$build" && find . -name CMakeFiles -prune -o -name cmake_install.cmake -print &&
        ls CPack*Config.cmake)
    # "BUILD/..." or "SOURCE/..." in the scripts (a build inside its source tree is the build).
    export FROM_BUILD=$build FROM_SRC=$src TO=$stage
    while IFS= read -r path; do
        case $path in
            "$build"/*) to=$stage/build/${path#"$build"/} ;;
            *) to=$stage/src/${path#"$src"/} ;;
        esac
        if [ -d "$path" ]; then
            mkdir -p "$to" && cp -r "$path/." "$to/"
        elif [ -e "$path" ]; then
            mkdir -p "$(dirname "$to")" && cp "$path" "$to"
        fi
    done < <(cd "$build" && perl -ne 'print "$1\n" while /"(\Q$ENV{FROM_BUILD}\E\/[^"]*|\Q$ENV{FROM_SRC}\E\/[^"]*)"/g' \
        "${scripts[@]}" | sort -u)
    for path in "${scripts[@]}"; do
        mkdir -p "$stage/build/$(dirname "$path")"
        perl -pe 's{\Q$ENV{FROM_BUILD}\E(?=[/";]|$)|\Q$ENV{FROM_SRC}\E(?=[/";]|$)}{
                $& eq $ENV{FROM_BUILD} ? "$ENV{TO}/build" : "$ENV{TO}/src"}ge' "$build/$path" >"$stage/build/$path"
    done
    unset FROM_BUILD FROM_SRC TO
    shift
    convert -size 3x2 xc:'#c03020' "$stage/build/run/$1/проба.png"
    printf 'neither a picture nor named as one\n' >"$stage/build/run/$1/.заметка 1.png.tmp"
    chmod -R g+w "$stage"
    TESTER_STAGE=$stage
}

# tester_begin: the installing user, for as_tester. When the test runs as root, an account of its
# own (TESTER, its group of the same name, as a Debian user has), which then owns the stage.
# useradd and userdel rewrite the account files' backups (/etc/passwd- and the others): those are
# put back as they were once the account is gone, unless something else changed the accounts
# meanwhile. The tests that make an account take turns for that (a lock on /etc, which no tool
# replaces as useradd replaces /etc/passwd).
TESTER=
tester_begin() {
    [ "$(id -u)" -eq 0 ] || return 0
    exec {TESTER_LOCK}</etc
    flock "$TESTER_LOCK"
    TESTER_SAVED=$(mktemp -d)
    local f
    for f in passwd group shadow gshadow; do
        [ ! -e "/etc/$f-" ] || cp -p "/etc/$f-" "$TESTER_SAVED/"
    done
    TESTER_ACCOUNTS=$(cd /etc && cat passwd group shadow gshadow 2>/dev/null | sha256sum)
    TESTER=fr-test-$$-$RANDOM
    xs_at_exit tester_end
    # The comment names ./test's run, whose end finds an account that a killed test left.
    useradd --system --user-group --no-create-home --no-log-init --home-dir "$TESTER_STAGE/home" \
        --shell /usr/sbin/nologin --comment "formprograms test ${FR_TEST_RUN:-}" "$TESTER" ||
        fail "useradd could not make the test's account"
    chown -R "$TESTER:$TESTER" "$TESTER_STAGE"
    # The scratch folder that holds the stage lets the account through to it.
    chmod 711 "$XS_SCRATCH"
    as_tester 0002 test -w "$TESTER_STAGE" ||
        fail "the test's account cannot reach $TESTER_STAGE: a folder above it keeps others out (TMPDIR as /tmp is)"
}

# tester_end: the account gone, with anything it still runs, and the account files' backups as
# they were before it.
tester_end() {
    [ -n "$TESTER" ] || return 0
    local uid e pid key value f
    if uid=$(id -u "$TESTER" 2>/dev/null); then
        for e in /proc/[0-9]*/status; do
            pid=${e#/proc/}
            pid=${pid%/status}
            while read -r key value _; do
                [ "$key" != Uid: ] || { [ "$value" != "$uid" ] || kill -KILL "$pid" 2>/dev/null; break; }
            done 2>/dev/null <"$e" || true
        done
        userdel "$TESTER" || echo "userdel could not remove the test's account $TESTER" >&2
    fi
    TESTER=
    if [ "$(cd /etc && cat passwd group shadow gshadow 2>/dev/null | sha256sum)" = "$TESTER_ACCOUNTS" ]; then
        for f in passwd group shadow gshadow; do
            if [ -e "$TESTER_SAVED/$f-" ]; then
                cat "$TESTER_SAVED/$f-" >"/etc/$f-"
                touch -r "$TESTER_SAVED/$f-" "/etc/$f-"
            else
                rm -f "/etc/$f-"
            fi
        done
    fi
    rm -rf "$TESTER_SAVED"
    exec {TESTER_LOCK}<&-
}

# as_tester UMASK COMMAND...: runs COMMAND as the installing user under UMASK, in a home and
# with a temporary folder in the stage.
as_tester() {
    local mask=$1
    shift
    local run=(env HOME="$TESTER_STAGE/home" TMPDIR="$TESTER_STAGE/tmp"
        bash -c 'cd "$HOME" && umask "$0" && exec "$@"' "$mask" "$@")
    if [ -n "$TESTER" ]; then
        # Without the lock, which the test alone holds (a command it outlives must not keep it).
        setpriv --reuid="$TESTER" --regid="$TESTER" --init-groups "${run[@]}" {TESTER_LOCK}<&-
    else
        "${run[@]}"
    fi
}

# check_modes ROOT: every folder under ROOT and every file has the mode Debian expects: 0755,
# and 0644 but for the programs in bin/ and the decoder in libexec/ (0755).
check_modes() {
    local wrong
    wrong=$(cd "$1" && find . -mindepth 1 \( -type d ! -perm 0755 \
        -o -type f \( -path './bin/*' -o -path './libexec/*' \) ! -perm 0755 \
        -o -type f ! -path './bin/*' ! -path './libexec/*' ! -perm 0644 -o ! -type d ! -type f \) -printf '%m %p\n')
    [ -z "$wrong" ] || fail "modes under $1 that should be 0755 (folders, programs) or 0644: $(head -n 5 <<<"$wrong")"
}
