#!/usr/bin/env bash
# Installs the Debian packages Vantrel needs to build, run and test.
set -euo pipefail
PACKAGES=(build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libudev-dev libgl-dev
  ccache qemu-system-x86 qemu-system-gui qemu-utils python3 python3-dbf python3-pyftpdlib kmod xvfb xauth imagemagick xterm
  fonts-dejavu-core dpkg-dev lintian desktop-file-utils appstream xdotool man-db poppler-utils
  bash-completion dosfstools xorriso)
# The test guest (tests/guest): GRUB for BIOS and UEFI ISOs, initramfs tools.
PACKAGES+=(grub-pc-bin grub-efi-amd64-bin mtools cpio kmod)
# libvirt hosts: the library, its daemon for tests, virt-xml-validate.
PACKAGES+=(libvirt-daemon-system libvirt-clients libvirt-dev libxml2-utils)
# UEFI firmware, the TPM emulator and the SPICE viewer of today's hardware
PACKAGES+=(ovmf swtpm swtpm-tools virt-viewer)
PACKAGES+=(libosinfo-1.0-dev osinfo-db)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
