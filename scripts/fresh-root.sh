#!/usr/bin/env bash
# Proves the README's commands on a minimal Debian 12: builds a bare root with
# `debootstrap --variant=minbase bookworm` (nothing else: no sudo, no git, no compiler), copies this
# checkout into the superuser's home folder there (mode 0700) and, chrooted there, runs the
# set-up, the build and the plain ctest run. A step that fails stops the stage with that step's
# own output and a non-zero exit.
#
# Usage (as root): scripts/fresh-root.sh [work-dir]          (default: build-fresh/)
#
# The bare debootstrap result is kept as <work-dir>/minbase-bookworm.tar and downloaded packages in
# <work-dir>/apt-archives/, so a second run skips the download; delete them to start from nothing.
# The root itself (<work-dir>/root) is unmounted and removed at the end, also when a step fails.
#
# More steps inside the root: after ctest, every executable file in scripts/fresh-root.d/ runs in
# name order (e.g. 20-package.sh), as root inside the root, with the checkout as working folder and
# the build folder ("build", relative) as $1; its output is shown as it comes. Such a step prints
# what it checks and exits non-zero to fail the stage. Step logs: <work-dir>/logs/<step>.log.
#
# Environment: OSTREL_DEBIAN_MIRROR overrides the Debian mirror (default: the one this machine's apt
# uses for bookworm, else deb.debian.org).
#
# Any failure ends the stage with a line naming its step ("fresh root: step '...' failed").
set -Eeuo pipefail
# The step under way: every failure names it, also one that set -e ends.
step="checking the requirements"
say() { echo "fresh root: $*"; }
fail() {
    say "step '$step' failed: $*" >&2
    exit 1
}
trap 'say "step '"'"'$step'"'"' failed: exit $? at line $LINENO ($BASH_COMMAND)" >&2' ERR

here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "${1:-$here/build-fresh}" && cd "${1:-$here/build-fresh}" && pwd)
suite=bookworm
root=$work/root
cache=$work/minbase-$suite.tar
archives=$work/apt-archives
# The checkout's place inside the root: the superuser's home folder, which only its owner may
# enter (as a user's own checkout in a Debian 12 home folder): every test must pass from there.
inside=/root/ostrel

[ "$(id -u)" -eq 0 ] || fail "it must run as root (debootstrap, mount and chroot need it)"
command -v debootstrap >/dev/null || fail "debootstrap is missing: scripts/setup.sh installs it"

# The mirror this machine's apt uses for a suite, from one-line or deb822 sources; nothing when no
# entry names the suite (a minimal Debian root has no security entry) or there are no sources.
host_mirror() {
    local want=$1 file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ -f "$file" ]; then
            sed -E 's/\[[^]]*\]//' "$file" | awk -v s="$want" '$1 == "deb" && $3 == s { print $2 }'
        fi
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        if [ -f "$file" ]; then
            awk -v s="$want" '
                /^[[:space:]]*$/ { if (u != "" && found) print u; u = ""; found = 0; next }
                /^URIs:/ { u = $2 }
                /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s) found = 1 }
                END { if (u != "" && found) print u }' "$file"
        fi
    done
}
# The first web address of its input; reads it all, so that no writer is cut off mid-way.
first_web_address() { awk '/^https?:\/\// && !n++'; }

step="finding the Debian mirror"
mirror=${OSTREL_DEBIAN_MIRROR:-$(host_mirror "$suite" | first_web_address)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(host_mirror "$suite-security" | first_web_address)
if [ -z "$security" ]; then
    say "this machine's apt names no $suite-security mirror; the root gets none either"
fi

# The mount points at or below the root, innermost last. awk compares plain text (the root's path
# may hold characters a pattern would read otherwise) and reads all of findmnt's output.
mounts_under_root() {
    findmnt -rn -o TARGET | awk -v r="$root" 'index($0, r "/") == 1 || $0 == r'
}

mounted=()
cleanup() {
    local status=$? m
    # Innermost first; a busy mount is detached lazily so the removal below never reaches into it.
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        m=${mounted[i]}
        umount -R "$m" 2>/dev/null || umount -R -l "$m" || true
    done
    if [ -d "$root" ]; then
        if [ -n "$(mounts_under_root)" ]; then
            say "still mounted under $root; left in place" >&2
            status=1
        else
            rm -rf --one-file-system "$root"
        fi
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

clock() { date +%s; }
stage_start=$(clock)

# A root left behind by a killed run, mounted or not, is cleared first.
step="clearing the root a previous run left"
if [ -d "$root" ]; then
    while read -r target; do
        umount -l "$target" || fail "cannot unmount $target"
    done < <(mounts_under_root | sort -r)
    [ -z "$(mounts_under_root)" ] || fail "$root is still mounted"
    rm -rf --one-file-system "$root"
fi

step="making the bare root"
step_start=$(clock)
if [ -f "$cache" ]; then
    say "bare $suite root from $cache"
    mkdir -p "$root"
    tar -C "$root" -xpf "$cache"
else
    say "debootstrap --variant=minbase $suite from $mirror"
    mkdir -p "$root"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
        tail -n 30 "$work/debootstrap.log" >&2
        fail "debootstrap (whole log: $work/debootstrap.log)"
    }
    rm -f "$root"/var/cache/apt/archives/*.deb
    tar -C "$root" -cpf "$cache.part" . || fail "cannot keep the bare root in $cache"
    mv "$cache.part" "$cache"
fi
say "bare root ready in $(($(clock) - step_start)) s"

# The same archive sections a Debian 12 installation has.
step="writing the root's apt sources and copying the checkout into it"
{
    echo "deb $mirror $suite main"
    echo "deb $mirror $suite-updates main"
    [ -z "$security" ] || echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The checkout without its history or build folders.
mkdir -p "$root$inside"
chmod 0700 "$root/root"
tar -C "$here" --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$root$inside" -xf -

# mount_in_root TARGET MOUNT-ARGUMENTS...: mounts, and remembers it for the clean-up.
mount_in_root() {
    local target=$1
    shift
    mount "$@" "$target" || fail "mount $* $target failed"
    mounted+=("$target")
}
step="mounting proc, dev, sys and the package cache in the root"
mkdir -p "$archives"
mount_in_root "$root/proc" -t proc proc
for fs in dev sys; do
    mount_in_root "$root/$fs" --rbind "/$fs"
    mount --make-rslave "$root/$fs" || fail "mount --make-rslave $root/$fs failed"
done
mount_in_root "$root/var/cache/apt/archives" --bind "$archives"

# One step inside the root, in a clean environment, timed. With a summary pattern the step's output
# goes to <work-dir>/logs/<step>.log and only the matching lines are shown, or the log's end when
# the step fails; without one it is shown as it comes.
logs=$work/logs
rm -rf "$logs" && mkdir -p "$logs"
in_root() {
    local name=$1 summary=$2 command=$3 started status log=$logs/$1.log
    step=$name
    say "== $name: $command"
    started=$(clock)
    # The step's own status is the chroot's, not the log writer's.
    set +e +o pipefail
    env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        chroot "$root" /bin/bash -c "cd $inside && $command" 2>&1 |
        if [ -n "$summary" ]; then cat >"$log"; else tee "$log"; fi
    status=${PIPESTATUS[0]}
    set -e -o pipefail
    if ((status != 0)); then
        [ -z "$summary" ] || tail -n 60 "$log"
        fail "exit $status after $(($(clock) - started)) s"
    fi
    [ -z "$summary" ] || { grep -E "$summary" "$log" || true; } | tail -n 3
    say "== $name passed in $(($(clock) - started)) s"
}

in_root set-up '^Installing:|newly installed' 'scripts/setup.sh --packages-only'
in_root build '^\[100%\]' 'scripts/setup.sh build -DOSTREL_WERROR=ON'
in_root test '' '(cd build && ctest --output-on-failure -j$(nproc))'
for extra in "$here"/scripts/fresh-root.d/*; do
    [ -x "$extra" ] || continue
    in_root "${extra##*/}" '' "scripts/fresh-root.d/${extra##*/} build"
done
say "passed in $(($(clock) - stage_start)) s"
