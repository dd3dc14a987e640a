#!/usr/bin/env bash
# tools/fresh_debian.sh DIR [RELEASE...]: the README's two commands on fresh Debian machines, as
# a new user meets them. For each release (bookworm and trixie unless named), a minbase chroot
# made by debootstrap from the mirror apt uses here, with -updates and -security, and only
# build-essential, git and ca-certificates added, and a user added as Debian adds one (a group of
# its own, a home). Root and the user each log in with `su -` (under `env -i`: no LANG, no
# DISPLAY), so each has the release's own login umask (0002 for the user on Debian 13), clone
# this repository's HEAD and run there:
#   1. the user without sudo, nothing installed: ./run hitstand fails at once, its first line
#      naming the missing packages and the command that installs them as root;
#   2. root: ./run hitstand (timed, its lines shown: a few, and a screenshot), then ./test;
#   3. the user, now that the packages are there: ./run hitstand, ./test and ./package;
#   4. the package installed without its Recommends into another fresh chroot: hitstand starts
#      from its desktop entry there with its icon, and every file and folder the package put
#      there has Debian's mode.
# After each step the chroot's /tmp holds nothing new and no process runs in it.
# As root, with the network to Debian's archive; not part of ./test. DIR keeps each release's
# base (DIR/RELEASE-base, made once) and makes DIR/RELEASE and DIR/RELEASE-package afresh from
# it; the logs and screenshots go to DIR/RELEASE-*.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
[ $# -ge 1 ] || { echo "usage: tools/fresh_debian.sh DIR [RELEASE...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "tools/fresh_debian.sh makes chroots: run it as root" >&2; exit 2; }
dir=$(mkdir -p "$1" && cd "$1" && pwd)
shift
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
command -v debootstrap >/dev/null ||
    apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends debootstrap >/dev/null

# The mirrors this machine's apt uses, the main archive's and the security archive's.
sources=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
mirror=$(grep -oE 'https?://[^ ]*/debian/?( |$)' <<<"$sources" | head -n 1 | tr -d ' ')
security=$(grep -oE 'https?://[^ ]*/debian-security/?( |$)' <<<"$sources" | head -n 1 | tr -d ' ')
mirror=${mirror:-http://deb.debian.org/debian}
security=${security:-http://deb.debian.org/debian-security}

bare=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
failures=()
check() { # WHAT CONDITION...: records a failure unless CONDITION holds
    local what=$1
    shift
    if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures+=("$release: $what"); fi
}

# none_skipped LOG: CTest skipped no test (a fresh machine has every test's needs, and no Orca of
# its own running).
none_skipped() { ! grep -q '(Skipped)' "$1"; }

# base RELEASE: the fresh machine, made once; .ready marks one that is complete.
base() {
    local root="$dir/$1-base"
    if [ ! -f "$root.ready" ]; then
        # debootstrap removes its own folder when it is done.
        if [ ! -f "$root/etc/debian_version" ] || [ -d "$root/debootstrap" ]; then
            echo "== $1: debootstrap from $mirror"
            rm -rf --one-file-system "$root"
            debootstrap --variant=minbase --include=build-essential,git,ca-certificates "$1" "$root" "$mirror" \
                >"$root.log" 2>&1 || { tail -n 5 "$root.log"; return 1; }
        fi
        printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
            "$mirror" "$1" "$mirror" "$1" "$security" "$1" >"$root/etc/apt/sources.list"
        cp /etc/resolv.conf "$root/etc/resolv.conf"
        chroot "$root" "${bare[@]}" sh -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get -y -q upgrade && apt-get clean' \
            >>"$root.log" 2>&1 || { tail -n 5 "$root.log"; return 1; }
        touch "$root.ready"
    fi
}

# machine NAME RELEASE: a fresh copy of the release's base, with /proc, /sys and /dev.
mounted=()
machine() {
    local root="$dir/$1"
    unmount "$root"
    rm -rf --one-file-system "$root"
    cp -a "$dir/$2-base" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mounted+=("$root")
}
unmount() {
    local m
    for m in "$1/dev" "$1/sys" "$1/proc"; do
        if mountpoint -q "$m"; then umount -R "$m"; fi
    done
}
at_exit() {
    local root
    for root in "${mounted[@]}"; do
        ends "$root" >/dev/null || true
        unmount "$root"
    done
}
trap at_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ends ROOT: ends and names every process whose root is ROOT.
ends() {
    local p found=1
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$1" ] || continue
        echo "${p#/proc/}: $(tr '\0' ' ' <"$p/cmdline")"
        kill -KILL "${p#/proc/}" 2>/dev/null || true
        found=0
    done
    return $found
}

# tmp_entries ROOT: what the chroot's /tmp holds. X11's socket folder is the system's, made by
# the first X server; its sockets are not.
tmp_entries() {
    { ls -A "$1/tmp"; if [ -d "$1/tmp/.X11-unix" ]; then ls -A "$1/tmp/.X11-unix" | sed 's|^|.X11-unix/|'; fi; } | sort
}

# login ROOT USER COMMAND: COMMAND in a login of USER on the chroot, through `su -` under
# `env -i`, as one logs in on a console: the login's own environment and umask, with only FR_JOBS
# and FR_DISPLAY passed on where this script has them (this machine may be shared). It sees only
# the chroot's own processes, as a machine of its own would: the Orca tests skip where an Orca of
# the same user runs, and another chroot's would count.
login() {
    local shared="" name
    for name in FR_JOBS FR_DISPLAY; do
        [ -z "${!name:-}" ] || shared+="export $name=$(printf %q "${!name}"); "
    done
    unshare --pid --fork --mount-proc="$1/proc" chroot "$1" "${bare[@]}" su - "$2" -c "$shared$3" </dev/null
}

# home_listing ROOT: every entry of the user's home but the clone, with its mode, owner, size and
# time, and each file's checksum.
home_listing() {
    chroot "$1" sh -c 'cd /home/tester && find . -mindepth 1 -path ./formprograms -prune -o -printf "%M %u %s %TY-%Tm-%Td %TT %p\n" | sort -k6 &&
        find . -path ./formprograms -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum'
}

# step ROOT USER LOG COMMAND: runs COMMAND in the user's clone, in a login of the user, its output
# in LOG; sets status, seconds, and leftovers (what it left in /tmp and running).
step() {
    local root=$1 user=$2 log=$3 command=$4 before start
    before=$(tmp_entries "$root")
    start=$(date +%s%N)
    status=0
    login "$root" "$user" "cd ~/formprograms && $command" >"$log" 2>&1 || status=$?
    seconds=$(( ($(date +%s%N) - start + 500000000) / 1000000000 ))
    leftovers=$(comm -13 <(echo "$before") <(tmp_entries "$root") | grep -vx .X11-unix || true)
    leftovers+=$(ends "$root" | sed 's/^/process /' || true)
    echo "  $user: $command: status $status, $seconds s (log: $log)"
}

for release in "${releases[@]}"; do
    base "$release" || { failures+=("$release: no base system"); continue; }
    root="$dir/$release"
    machine "$release" "$release"
    # As Debian's adduser makes a user: a home, and a group of the same name (USERGROUPS_ENAB).
    chroot "$root" useradd --create-home --user-group --shell /bin/bash tester
    # Each clones HEAD in a login of its own, so the clone has the modes that login's umask gives,
    # from a copy it owns (git clones no one else's).
    git clone -q --bare "$repo" "$root/opt/formprograms.git"
    for user in root tester; do
        chroot "$root" chown -R "$user:" /opt/formprograms.git
        login "$root" "$user" 'git clone -q /opt/formprograms.git ~/formprograms' ||
            failures+=("$release: $user could not clone the repository")
    done
    rm -rf "$root/opt/formprograms.git"
    echo "== $release: $(chroot "$root" cat /etc/debian_version), HEAD $(git -C "$repo" rev-parse --short HEAD)," \
        "login umask: root $(login "$root" root umask), tester $(login "$root" tester umask)"

    step "$root" tester "$dir/$release-1-user-run.log" "./run hitstand"
    first=$(head -n 1 "$dir/$release-1-user-run.log")
    echo "    first line: $first"
    check "without sudo, ./run fails at once" [ "$status" -ne 0 -a "$seconds" -lt 30 ]
    check "its first line names the packages and the root command" \
        grep -q '^Debian packages are missing; install them as root with: apt-get update && apt-get install .* cmake ' <<<"$first"
    check "nothing left behind" [ -z "$leftovers" ]

    step "$root" root "$dir/$release-2-root-run.log" "./run hitstand"
    sed 's/^/    | /' "$dir/$release-2-root-run.log"
    shot=$(sed -n 's/^Screenshot: //p' "$dir/$release-2-root-run.log")
    check "./run hitstand as root works" [ "$status" -eq 0 ]
    check "it prints a few lines" [ "$(wc -l <"$dir/$release-2-root-run.log")" -le 6 ]
    check "it names a screenshot" [ -n "$shot" -a -f "$root$shot" ]
    [ -z "$shot" ] || cp "$root$shot" "$dir/$release-hitstand.png" 2>/dev/null || true
    check "nothing left behind: $leftovers" [ -z "$leftovers" ]

    step "$root" root "$dir/$release-3-root-test.log" "./test"
    tail -n 3 "$dir/$release-3-root-test.log" | sed 's/^/    | /'
    check "./test as root passes" [ "$status" -eq 0 ]
    check "no test skipped" none_skipped "$dir/$release-3-root-test.log"
    check "nothing left behind: $leftovers" [ -z "$leftovers" ]

    for command in "./run hitstand" "./test" "./package"; do
        log=${command#./}
        log=$dir/$release-4-user-${log// /-}.log
        [ "$command" != ./test ] || home_listing "$root" >"$dir/$release-home-before.txt"
        step "$root" tester "$log" "$command"
        if [ "$command" = ./test ]; then
            home_listing "$root" >"$dir/$release-home-after.txt"
            check "the user's home as it was: $(wc -l <"$dir/$release-home-after.txt") entries" \
                cmp -s "$dir/$release-home-before.txt" "$dir/$release-home-after.txt"
        fi
        tail -n 2 "$log" | sed 's/^/    | /'
        check "$command as the user without sudo passes" [ "$status" -eq 0 ]
        [ "$command" != ./test ] || check "no test skipped" none_skipped "$dir/$release-4-user-test.log"
        check "nothing left behind: $leftovers" [ -z "$leftovers" ]
    done

    # The package, alone, on another fresh machine: what it depends on draws its icon.
    deb=$(sed -n 's/^Package: //p' "$dir/$release-4-user-package.log")
    [ -n "$deb" ] || continue
    pkg="$dir/$release-package"
    machine "$release-package" "$release"
    cp "$root$deb" "$pkg/tmp/"
    mkdir -p "$pkg/opt/check"
    cp "$repo/tools/xsession.sh" "$pkg/opt/check/"
    cat >"$pkg/opt/check/icon.sh" <<'EOF'
set -euo pipefail
source /opt/check/xsession.sh
xs_start
cd "$(sed -n 's/^Path=//p' /usr/share/applications/hitstand.desktop)"
xs_launch "$(sed -n 's/^Exec=//p' /usr/share/applications/hitstand.desktop)"
background=$(grep -o 'fill="#[0-9a-f]\{6\}"' /usr/share/icons/hicolor/scalable/apps/hitstand.svg | head -n 1 | sed 's/.*#//; s/"//')
echo "icon share: $(xs_icon_share "$background")"
[ "$(xs_icon_share "$background")" -ge 10 ]
# What the package put on the machine: folders and programs 0755, all else 0644.
wrong=0
while IFS= read -r path; do
    case $path in /usr/bin/?* | /usr/libexec/formprograms/?*) want=755 ;; *) if [ -d "$path" ]; then want=755; else want=644; fi ;; esac
    mode=$(stat -c %a "$path")
    [ "$mode" = "$want" ] || { echo "mode $mode, not $want: $path"; wrong=1; }
done < <(dpkg -L formprograms)
echo "modes checked: $(dpkg -L formprograms | wc -l) paths"
[ "$wrong" -eq 0 ]
EOF
    status=0
    chroot "$pkg" "${bare[@]}" HOME=/root sh -c "apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb") \
        xvfb xauth xdotool x11-utils imagemagick && rm /tmp/*.deb && bash /opt/check/icon.sh" \
        >"$dir/$release-5-package.log" 2>&1 </dev/null || status=$?
    tail -n 1 "$dir/$release-5-package.log" | sed 's/^/    | /'
    check "the package alone (no Recommends) shows hitstand's icon, its files with Debian's modes" [ "$status" -eq 0 ]
    unmount "$pkg"
    unmount "$root"
done

failed=0
for release in "${releases[@]}"; do
    if printf '%s\n' "${failures[@]}" | grep -q "^$release:"; then failed=$((failed + 1)); fi
done
echo "fresh machines: $(( ${#releases[@]} - failed )) passed, $failed failed"
[ ${#failures[@]} -eq 0 ] || { printf '  %s\n' "${failures[@]}"; exit 1; }
