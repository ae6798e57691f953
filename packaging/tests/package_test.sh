#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks it: the files and their modes, the
# control data, lintian, and then a real installation into a throwaway copy of this machine (an
# overlay over / in a private mount namespace, so the maintainer scripts run for real while the
# machine's own group database and dpkg database stay untouched). There the kill switch is raised
# against the installed layout, and the purge is checked to take everything back.
#
# package_test.sh <build dir> <installed_guard_test program>
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "the package test installs into a mount namespace and needs root"
    exit 77
fi
build=$(realpath "$1")
guard_test=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/vamu-package.XXXXXX")
lintian=""
trap '[ -z "$lintian" ] || kill "$lintian" 2>/dev/null; wait; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb=$(echo "$work"/out/vamunet_*.deb)
[ -f "$deb" ] || fail "no package in $work/out"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Files, owners and modes exactly as listed; nothing set-id in the archive (the statoverride
# gives vamu-awg its group at configure time). Directories are left to dpkg.
expected="-rwxr-xr-x ./usr/lib/vamunet/Vamunet-Windows-Preview
-rw-r--r-- ./usr/lib/vamunet/libapp.so
-rwxr-xr-x ./usr/lib/vamunet/vamu-awg
lrwxrwxrwx ./usr/bin/vamunet -> ../lib/vamunet/Vamunet-Windows-Preview
-rw-r--r-- ./usr/share/applications/vamunet.desktop
-rw-r--r-- ./usr/share/polkit-1/actions/com.vamunet.client.policy
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/vamunet.svg
-rw-r--r-- ./usr/share/man/man1/vamunet.1.gz
-rw-r--r-- ./usr/share/doc/vamunet/copyright
-rw-r--r-- ./usr/share/doc/vamunet/README.Debian
-rw-r--r-- ./usr/share/doc/vamunet/changelog.Debian.gz"
for size in 16 22 24 32 48 64 128 256; do
    expected+=$'\n'"-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/vamunet.png"
done
dpkg-deb --contents "$deb" >"$work/contents"
awk '$1 !~ /^d/ { if ($2 != "root/root") print "owner " $2 " of " $6; \
                  line = $1 " " $6; for (i = 7; i <= NF; i++) line = line " " $i; print line }' \
    "$work/contents" | sort >"$work/files"
diff -u <(sort <<<"$expected") "$work/files" || fail "the package's files differ from the list"

dpkg-deb --field "$deb" Depends >"$work/depends"
for dependency in libqt6quick6 libqt6network6 libnftables1 libcurl4 libsodium23 liblwip \
    qml6-module-qtquick-controls qt6-qpa-plugins "pkexec | policykit-1" curl iputils-ping; do
    grep -qF "$dependency" "$work/depends" || fail "Depends lacks $dependency: $(cat "$work/depends")"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - >"$work/control"
for script in postinst postrm; do
    grep -qE "^-rwxr-xr-x root/root .* \./$script$" "$work/control" || fail "$script: $(cat "$work/control")"
done

# lintian: no errors; its warnings are printed for the reader. It runs beside the installation.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 &
lintian=$!

# The installation, in a private mount namespace over a copy-on-write view of this machine.
before=$(cat /etc/group /etc/gshadow /var/lib/dpkg/statoverride 2>/dev/null | sha256sum)
export work deb guard_test
unshare --mount --propagation private bash ${VAMU_TRACE:+-x} -euo pipefail <<'INSTALL' || fail "the installation in a throwaway root"
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/layer" "$work/root"
mount -t tmpfs vamu-package "$work/layer"
mkdir "$work/layer/upper" "$work/layer/work"
mount -t overlay vamu-package -o "lowerdir=/,upperdir=$work/layer/upper,workdir=$work/layer/work" "$work/root"
root=$work/root
in_root() { chroot "$root" "$@"; }
cp "$deb" "$root/tmp/vamunet.deb"

# This machine may lack the elevation prompt's package; no other dependency may be missing.
if ! in_root dpkg -i /tmp/vamunet.deb >"$work/dpkg.log" 2>&1; then
    if grep "depends on" "$work/dpkg.log" | grep -v "depends on pkexec | policykit-1" | grep -q .; then
        cat "$work/dpkg.log"
        fail "dependencies missing"
    fi
    echo "pkexec is not installed here: configuring with that one dependency unmet"
    in_root dpkg --configure --force-depends vamunet >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "postinst"; }
fi
in_root dpkg-query -W -f='${Status}\n' vamunet | grep -qx "install ok installed" || fail "not installed"

gid=$(in_root getent group vamunet | cut -d: -f3)
[ -n "$gid" ] && [ "$gid" -lt 1000 ] || fail "no system group vamunet (gid '$gid')"
[ "$(in_root stat -c '%U %G %a' /usr/lib/vamunet/vamu-awg)" = "root vamunet 2750" ] ||
    fail "vamu-awg is $(in_root stat -c '%U %G %a' /usr/lib/vamunet/vamu-awg)"
in_root dpkg-statoverride --list /usr/lib/vamunet/vamu-awg | grep -qx "root vamunet 2750 /usr/lib/vamunet/vamu-awg" ||
    fail "no statoverride for vamu-awg"
# Running postinst again (a reconfigure) changes nothing and does not fail.
in_root /var/lib/dpkg/info/vamunet.postinst configure || fail "postinst run again"
[ "$(in_root getent group vamunet | cut -d: -f3)" = "$gid" ] || fail "the group changed on reconfigure"

# pkexec applies the action only to the program it names: the installed host.
policy=$root/usr/share/polkit-1/actions/com.vamunet.client.policy
[ "$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\(.*\)</annotate>|\1|p' "$policy")" = \
    /usr/lib/vamunet/Vamunet-Windows-Preview ] || fail "the polkit action names another program"

# The menu entry's command starts the installed host: the app library, its QML and the display
# plugin are found from the installed layout (the self-test ends with 0 when the host checks out).
mkdir -m 0700 "$work/data"
XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/data QT_QPA_PLATFORM=offscreen \
    timeout 120 "$root/usr/bin/$(sed -n 's/^Exec=//p' "$root/usr/share/applications/vamunet.desktop")" \
    --vamu-preview-smoke >"$work/smoke.log" 2>&1 || { cat "$work/smoke.log"; fail "the installed host's self-test"; }

# The engine builds, put in place as the README says; curl stands in for them here.
for engine in vamu-core vamu-xray; do
    in_root install -o root -g vamunet -m 2750 /usr/bin/curl /usr/lib/vamunet/$engine
done
VAMU_INSTALLED_ROOT=$root "$guard_test" --gtest_brief=1 || fail "the kill switch with the installed layout"

in_root dpkg --purge vamunet >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "purge"; }
! in_root getent group vamunet >/dev/null || fail "the group is left after purge"
[ -z "$(in_root dpkg-statoverride --list /usr/lib/vamunet/vamu-awg)" ] || fail "the statoverride is left after purge"
for path in /usr/lib/vamunet /usr/bin/vamunet /usr/share/applications/vamunet.desktop \
    /usr/share/polkit-1/actions/com.vamunet.client.policy /usr/share/doc/vamunet; do
    [ ! -e "$root$path" ] && [ ! -L "$root$path" ] || fail "$path is left after purge"
done
echo "installed, guarded and purged in a throwaway root"
INSTALL
after=$(cat /etc/group /etc/gshadow /var/lib/dpkg/statoverride 2>/dev/null | sha256sum)
[ "$before" = "$after" ] || fail "the machine's own group or dpkg database changed"
if ! wait "$lintian"; then
    cat "$work/lintian"
    fail "lintian reports errors"
fi
lintian=""
grep -v "root privileges" "$work/lintian" | sed 's/^/lintian: /' || true
echo "linux package: all checks passed"
