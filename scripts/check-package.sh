#!/usr/bin/env bash
# Builds the Debian package from this checkout, checks it with lintian, installs it with apt and
# tries the installed program: its version, the files the package lays out, and one send through
# the installed files to a recording mail program, with the photo shrunk on the way.
# Run as root on a Debian 12 system prepared by scripts/setup.sh (the build folder's test helper
# answers the options dialog); meant for a fresh root. The package is removed again at the end
# unless it was installed before.
# Usage: scripts/check-package.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
answerer=$build/testlib/libostrel_autoanswer.so
[ -f "$answerer" ] || { echo "check-package: $answerer is missing: build first" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work" # apt reads the package as its own user
installed_before=false
dpkg-query -W -f='${Status}' ostrel 2>/dev/null | grep -q "install ok installed" && installed_before=true
cleanup() {
    if ! $installed_before && dpkg-query -W ostrel >/dev/null 2>&1; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -q ostrel >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-package: FAILED: $*" >&2
    exit 1
}

echo "== building the package"
mkdir "$work/ostrel"
tar -C "$here" --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
    --exclude=./debian/ostrel --exclude=./debian/.debhelper -cf - . | tar -C "$work/ostrel" -xf -
if ! (cd "$work/ostrel" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
    tail -40 "$work/build.log"
    fail "dpkg-buildpackage"
fi
# The private libraries make no shlibs file, and their names no warning.
if grep -E '^dpkg-shlibdeps: warning' "$work/build.log"; then
    fail "dpkg-shlibdeps warns"
fi
debs=("$work"/ostrel_*_amd64.deb)
[ -f "${debs[0]}" ] || fail "no ostrel_<version>_amd64.deb was made"
deb=$(basename "${debs[0]}")
echo "made $deb"
if dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -t | grep -q shlibs; then
    fail "the package ships a shlibs file for its private libraries"
fi

echo "== lintian"
lintian --fail-on error "$work"/ostrel_*_amd64.changes || fail "lintian reports errors"

echo "== installing"
(cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./$deb") ||
    fail "apt-get install ./$deb"

echo "== installed program and its versions"
# One product version (the changelog's, which the package has), one file version (the module's
# library file): --version, pkg-config and the package agree.
product=$(cd "$here" && dpkg-parsechangelog -S Version)
product=${product%%-*}
module_file=$(basename "$(readlink -f /usr/lib/ostrel/libOstrel.so.1)")
file_version=${module_file#libOstrel.so.}
version=$(/usr/bin/ostrel-send --version)
echo "$version"
[ "$version" = "ostrel-send: Ostrel file version $file_version, product version $product" ] ||
    fail "ostrel-send --version does not give $file_version and $product"
[ "$(dpkg-query -W -f='${Version}' ostrel)" = "$(cd "$here" && dpkg-parsechangelog -S Version)" ] ||
    fail "the package's version is not the changelog's"
[ "$(pkg-config --modversion ostrel)" = "$product" ] || fail "pkg-config --modversion ostrel"

echo "== installed files"
listing=$(dpkg -L ostrel)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for file in \
    /usr/bin/ostrel-send \
    /usr/lib/ostrel/libOstrel.so.1 \
    /usr/lib/ostrel/OstrelU.rpk \
    /usr/lib/ostrel/libZQPixkitU.so \
    /usr/lib/ostrel/ostrel-handoff \
    /usr/include/ostrel/ostrel.h \
    /usr/share/applications/ostrel-send.desktop \
    /usr/share/kio/servicemenus/ostrel-send.desktop \
    /usr/share/Thunar/sendto/ostrel-send.desktop \
    /usr/share/nemo/actions/ostrel-send.nemo_action \
    "/usr/share/ostrel/nautilus-scripts/Send by E-mail" \
    /usr/share/icons/hicolor/scalable/apps/ostrel-send.svg \
    /usr/share/man/man1/ostrel-send.1.gz \
    "/usr/lib/$multiarch/pkgconfig/ostrel.pc" \
    "/usr/lib/$multiarch/cmake/Ostrel/OstrelConfig.cmake"; do
    grep -qxF "$file" <<<"$listing" || fail "dpkg -L ostrel does not list $file"
done
desktop-file-validate /usr/share/applications/ostrel-send.desktop || fail "desktop entry"
[ "$(pkg-config --variable=module ostrel)" = /usr/lib/ostrel/libOstrel.so.1 ] || fail "pkg-config"

echo "== one send through the installed files"
send=$work/send
mkdir -p "$send/tmp" "$send/seen"
photo="$send/Beach at sunset.jpg"
vips black "$photo" 2400 1800 --bands 3
# The mail program: xdg-email hands it a mailto URL; it keeps a copy of every attachment.
cat >"$send/recorder" <<'EOF'
#!/usr/bin/perl
use strict;
use warnings;
(my $dir = $0) =~ s{/[^/]*$}{};
my ($query) = ($ARGV[0] // '') =~ /\?(.*)$/s;
my $k = 0;
open(my $list, '>', "$dir/attachments") or die;
for my $field (split /&/, $query // '') {
    next unless $field =~ s/^attach=//;
    $field =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    print $list "$field\n";
    open(my $in, '<', $field) or die "cannot read $field";
    binmode $in;
    local $/;
    my $bytes = <$in>;
    open(my $out, '>', "$dir/seen/$k.jpg") or die;
    binmode $out;
    print $out $bytes;
    close $out;
    $k++;
}
close $list;
EOF
chmod 755 "$send/recorder"
env -u LC_ALL -u LANGUAGE QT_QPA_PLATFORM=offscreen MAILER="$send/recorder" TMPDIR="$send/tmp" \
    LD_PRELOAD="$answerer" OSTREL_AUTOANSWER="101=check 1000;click 1" \
    /usr/bin/ostrel-send -- "$photo" || fail "ostrel-send ended with $?"
[ -f "$send/attachments" ] || fail "the mail program was not reached"
cat "$send/attachments"
[ "$(wc -l <"$send/attachments")" -eq 1 ] || fail "expected one attachment"
attached=$(cat "$send/attachments")
[ "$attached" != "$photo" ] || fail "the photo went unshrunk"
[ "$(basename "$attached")" = "Beach at sunset.jpg" ] || fail "the copy lost its name"
size="$(vipsheader -f width "$send/seen/0.jpg")x$(vipsheader -f height "$send/seen/0.jpg")"
echo "the copy arrived as $size"
[ "$size" = 320x240 ] || fail "the copy is $size, not 320x240"
[ "$(vipsheader -f width "$photo")" = 2400 ] || fail "the source photo changed"

echo "== the installed package as hosts and file managers meet it"
# The installed-files tests against /usr: the layout, ostrel-send's options, the man page, a host
# built with find_package(Ostrel) loading the module from the path the package gives, and every
# file manager's entry. (The pkg-config host is left to a private prefix: for /usr, pkg-config
# rightly gives no -I for the system's include folder; the module's path was checked above.)
OSTREL_TEST_PREFIX=/usr QT_QPA_PLATFORM=offscreen "$build/out/install_tests" \
    --gtest_filter='-*PkgConfig*' --gtest_brief=1 || fail "install_tests against the package"

echo "check-package: all checks passed"
