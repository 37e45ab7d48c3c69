#!/usr/bin/env bash
# Builds a small Linux guest for the tests from Debian's packages: the distro
# kernel, a busybox initramfs whose init reports what it sees on the first
# serial port and powers off, and a hybrid BIOS/UEFI ISO that boots both.
# Usage: make-guest.sh OUTDIR   (does nothing when OUTDIR is up to date)
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"
out=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
stamp="$out/.complete"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$here/init" ]; then
  exit 0
fi
rm -f "$stamp"
work="$out/work"
rm -rf "$work"
mkdir -p "$work" "$out/debs"

kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/{print $2; exit}')
[ -n "$kpkg" ] || { echo "make-guest: no linux-image-amd64 in the package lists (apt-get update?)" >&2; exit 1; }
cd "$out/debs"
for p in "$kpkg" busybox-static shim-signed grub-efi-amd64-signed; do
  ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download -q "$p" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true
  ls "${p}"_*.deb >/dev/null 2>&1 || { echo "make-guest: could not download $p" >&2; exit 1; }
done
dpkg-deb -x "$(ls "${kpkg}"_*.deb | head -1)" "$work/k"
dpkg-deb -x "$(ls busybox-static_*.deb | head -1)" "$work/bb"
kver=$(ls "$work/k/lib/modules" | head -1)
depmod -b "$work/k" "$kver"

# The initramfs: busybox, the drivers a test may give the guest, and init.
root="$work/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,mnt,lib/modules}
cp "$work/bb/bin/busybox" "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 755 "$root/init"
modules=(virtio_pci virtio_blk virtio_net virtio_scsi virtio_balloon virtio_rng virtio_console
  ata_piix ata_generic ahci sd_mod sr_mod isofs vfat nls_cp437 nls_iso8859_1 e1000 e1000e 8139cp 8139too ne2k-pci
  pcnet32 tpm_tis tpm_crb xhci_pci usbhid usb_storage uhci_hcd ehci_pci sym53c8xx)
: > "$root/modules.list"
for m in "${modules[@]}"; do
  { modprobe -d "$work/k" -S "$kver" --show-depends "$m" 2>/dev/null || true; } | awk '$1=="insmod"{print $2}' |
  while read -r ko; do
    rel=${ko#"$work/k"/lib/modules/"$kver"/}
    base=$(basename "$rel")
    if ! grep -qx "$base" "$root/modules.list"; then
      cp "$ko" "$root/lib/modules/$base"
      echo "$base" >> "$root/modules.list"
    fi
  done
done
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$out/initrd.gz"
cp "$work/k/boot/vmlinuz-$kver" "$out/vmlinuz"

# The ISO: GRUB for BIOS and UEFI, the kernel on the serial console.
iso="$work/iso"
mkdir -p "$iso/boot/grub"
cp "$out/vmlinuz" "$out/initrd.gz" "$iso/boot/"
cat > "$iso/boot/grub/grub.cfg" <<'CFG'
serial --unit=0 --speed=115200
terminal_input serial console
terminal_output serial console
set timeout=0
echo "VTGUEST grub"
menuentry "vtguest" {
  linux /boot/vmlinuz console=ttyS0 panic=-1 vtboot=cd
  initrd /boot/initrd.gz
}
CFG
grub-mkrescue -o "$out/guest.iso" "$iso" -- -volid VTGUEST >/dev/null 2>&1 ||
  { echo "make-guest: grub-mkrescue failed (grub-pc-bin, grub-efi-amd64-bin, mtools, xorriso)" >&2; exit 1; }

# A second ISO for Secure Boot: Debian's signed shim and GRUB (UEFI only);
# the distro kernel is signed too, so OVMF's Microsoft keys accept the chain.
for p in shim-signed grub-efi-amd64-signed; do dpkg-deb -x "$(ls "${p}"_*.deb | head -1)" "$work/sb"; done
sbiso="$work/sbiso"
mkdir -p "$sbiso/boot/grub" "$sbiso/boot/efi" "$sbiso/.disk"
echo "VTGUEST test medium" > "$sbiso/.disk/info"
cp "$out/vmlinuz" "$out/initrd.gz" "$sbiso/boot/"
cp "$iso/boot/grub/grub.cfg" "$sbiso/boot/grub/grub.cfg"
efi="$sbiso/boot/efi/efi.img"
mkfs.vfat -C "$efi" 10240 >/dev/null
mmd -i "$efi" ::/EFI ::/EFI/boot
mcopy -i "$efi" "$work/sb/usr/lib/shim/shimx64.efi.signed" ::/EFI/boot/bootx64.efi
mcopy -i "$efi" "$work/sb/usr/lib/grub/x86_64-efi-signed/gcdx64.efi.signed" ::/EFI/boot/grubx64.efi
xorriso -as mkisofs -quiet -V VTGUEST_SB -J -r -e boot/efi/efi.img -no-emul-boot \
  -isohybrid-gpt-basdat -o "$out/guest-sb.iso" "$sbiso" >/dev/null 2>&1 ||
  { echo "make-guest: xorriso failed for the Secure Boot ISO" >&2; exit 1; }

rm -rf "$work"
echo "$kver" > "$out/kernel-version"
touch "$stamp"
