#!/usr/bin/env bash
# Makes the .deb from a built tree, unpacks it into a scratch root and checks it as an installed
# console: its files, the launcher and software-centre entries, the private library folder, the
# computed dependencies, and lintian.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
# Unpacked in the build folder, where programs may run (a temporary folder may be mounted
# noexec), by its real path, which is how the loader names what it finds.
work=$(cd "$(mktemp -d "$(cd "$build" && pwd)/package-check.XXXXXX")" && pwd -P)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/kestrel-console_*.deb)
root="$work/root"
dpkg-deb -x "$deb" "$root"
# The private library folder, under the machine's own library folder.
private=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/kestrel

for f in usr/bin/Kestrel usr/bin/kestrel-sim usr/share/man/man1/Kestrel.1.gz $private/libApp.so.0 $private/libkestrel-mapview.so $private/libkestrel-playback.so \
         usr/share/applications/kestrel-console.desktop usr/share/metainfo/kestrel-console.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/kestrel-console.png usr/share/icons/hicolor/256x256/apps/kestrel-console.png \
         usr/share/doc/kestrel-console/copyright usr/share/doc/kestrel-console/changelog.gz; do
    [ -e "$root/$f" ] || fail "missing /$f"
done
# Nothing for developers, and no test or benchmark programs.
extra=$(cd "$root" && find . -type f | grep -E '\.(h|a|cmake)$|/tst_|bench' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"

# The program finds its library in the private folder, with no search path set.
# A library path in the caller's environment would hide what the program finds by itself.
linked=$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/Kestrel")
readelf -dW "$root/usr/bin/Kestrel" | grep -qF "[\$ORIGIN/../${private#usr/}]" \
    || fail "search path of the program: $(readelf -dW "$root/usr/bin/Kestrel" | grep -E 'RUNPATH|RPATH')"
found=$(sed -n 's/^[[:space:]]*libApp\.so\.0 => \([^ ]*\) .*/\1/p' <<<"$linked")
[ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$root/$private/libApp.so.0")" ] \
    || fail "libApp not found from the program: $linked"
ldd "$root/usr/bin/Kestrel" "$root/$private/libApp.so.0" | grep -qiE 'webengine|multimedia' && fail "web engine or multimedia linked at start"
[ "$("$root/usr/bin/Kestrel" --version)" = "Kestrel Console $(dpkg-deb -f "$deb" Version)" ] || fail "--version"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libqt6keychain1 libqt6webenginewidgets6 libqt6multimedia6 libopencore-amrnb0 qt6-qpa-plugins qt6-wayland; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The Wayland platform plugin that dependency brings is where Qt looks for it.
plugin=$(dpkg -L qt6-wayland 2>/dev/null | grep -E '/qt6/plugins/platforms/libqwayland-generic\.so$' || true)
[ -n "$plugin" ] || fail "qt6-wayland does not provide the Wayland platform plugin here"

desktop-file-validate "$root/usr/share/applications/kestrel-console.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/kestrel-console.metainfo.xml" >/dev/null || fail "metainfo"
# Warnings too: each is a thing a distribution's reviewer would send back.
lintian --fail-on error,warning --suppress-tags-from-file /dev/null "$deb" || fail "lintian"
# The libraries are off the loader's path: nothing for ldconfig to do, so no maintainer script.
scripts=$(dpkg-deb -I "$deb" | grep -oE '\b(postinst|postrm|preinst|prerm)\b' || true)
[ -z "$scripts" ] || fail "maintainer scripts: $scripts"

# Hardening of every program and library in the package. Relocations read-only and bound at start,
# and position-independent programs, hold in every build; the stack protector and checked C
# library calls only in an optimised build without sanitizers (see the top CMakeLists.txt).
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
tags=hardening-no-relro,hardening-no-bindnow,hardening-no-pie
release=no
if [[ "$(cache CMAKE_BUILD_TYPE)" =~ ^(Release|RelWithDebInfo)$ && ! "$(cache KESTREL_SANITIZE)" =~ ^(ON|1|TRUE|YES)$ ]]; then
    release=yes
    tags=$tags,hardening-no-fortify-functions
fi
findings=$(lintian --display-info --tags "$tags" "$deb" || true)
[ -z "$findings" ] || fail "hardening: $findings"
elves=$(cd "$root" && find . -type f \( -perm -u+x -o -name '*.so*' \) -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)
[ -n "$elves" ] || fail "no programs found"
for elf in $elves; do
    readelf -lW "$root/$elf" | grep -q GNU_RELRO || fail "no read-only relocations: $elf"
    readelf -dW "$root/$elf" | grep -qE 'BIND_NOW|FLAGS.*NOW' || fail "not bound at start: $elf"
    if [ "$release" = yes ]; then
        readelf --dyn-syms -W "$root/$elf" | grep -q __stack_chk_fail || fail "no stack protector: $elf"
    fi
done
echo "hardening ok ($([ "$release" = yes ] && echo release build || echo "debug or sanitizer build: stack protector and checked calls not expected"))"
echo "package ok: $(basename "$deb")"
