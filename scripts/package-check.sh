#!/usr/bin/env bash
# Builds the Debian package from ./build, checks it with lintian, installs it,
# starts vantrel-cli and (offscreen) vantrel from /usr/bin as a user without a
# data folder, and removes the package again, with whatever its installation
# brought along, so the machine is left as it was.
# Needs root for the installation steps; without root only the package is
# built and checked.
set -euo pipefail
cd "$(dirname "$0")/.."

rm -rf build/package
(cd build && cpack -G DEB >/dev/null 2>&1) || { echo "cpack failed"; exit 1; }
deb=$(ls build/package/vantrel_*.deb)
echo "Package: $deb"
dpkg-deb --field "$deb" Depends Recommends | sed 's/^/  /'

# lintian refuses nothing for root, but says so; its checks do not need root.
lintian --fail-on error --tag-display-limit 0 "$deb"

if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: installing the package is skipped."
  exit 0
fi
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q "install ok installed"; then
  echo "A vantrel package is installed already; it is left alone and the install check skipped."
  exit 0
fi

before=$(mktemp)
home=$(mktemp -d)
cleanup() {
  # The package, then every package its installation added.
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vantrel >/dev/null 2>&1 || true
  added=$(comm -13 "$before" <(dpkg-query -W -f='${binary:Package}\n' | sort))
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $added >/dev/null 2>&1 || true
  fi
  rm -rf "$home" "$before"
}
trap cleanup EXIT
dpkg-query -W -f='${binary:Package}\n' | sort >"$before"

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./$deb" >/dev/null
test -x /usr/bin/vantrel && test -x /usr/bin/vantrel-cli
test -f /usr/share/vantrel/vantrel.pdf && test -f /usr/share/vantrel/vantreldll.rcc
test -f /usr/share/applications/vantrel.desktop
# The helper programs, where the installed program looks for them.
test -x /usr/lib/vantrel/vtclient && test -x /usr/lib/vantrel/vtfetch && test -x /usr/lib/vantrel/VTFTServ
/usr/lib/vantrel/vtfetch 2>/dev/null && { echo "vtfetch accepted no address"; exit 1; }
man -w vantrel-cli >/dev/null

# A user whose data folder does not exist yet: nobody, with a fresh home.
chown nobody "$home"
as_user() {
  runuser -u nobody -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
data="$home/.local/share/vantrel"
as_user vantrel-cli list
for f in vmstore.dat process.dat opsys.dat VMs; do
  test -e "$data/$f" || { echo "vantrel-cli did not make $data/$f"; exit 1; }
done
test "$(stat -c %U "$data")" = nobody

# The window: still running after a few seconds means it started (it runs
# until closed; the first-run wizard waits for an answer).
rm -rf "$home/.local"
rc=0
as_user QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/vantrel || rc=$?
if [ "$rc" -ne 124 ]; then
  echo "vantrel ended early with status $rc"
  exit 1
fi
test -f "$data/vmstore.dat" || { echo "vantrel did not make its data folder"; exit 1; }
echo "Package check passed."
