#!/usr/bin/env bash
# Runs the real programs against the simulated unit served as a USB gadget, inside a small QEMU
# guest whose kernel has the USB stack this machine lacks: dummy_hcd as host controller and UDC,
# FunctionFS for the gadget, udev for libusb's hotplug (Debian's package, with its own rules). The
# guest mounts this machine's root read-only over 9p and runs the build tree's binaries from it.
#
# usage: run_vm_test.sh BUILD_DIR
# Pass or fail is decided from the summary line the guest prints on its serial console.
set -euo pipefail

started=$(date +%s.%N)
elapsed() { awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }'; }
say() { echo "usbvm: $*"; }
finish() {
  say "run time $(elapsed) s"
  exit "$1"
}
die() {
  say "FAIL: $*"
  finish 1
}

here=$(cd "$(dirname "$0")" && pwd)
[[ $# -eq 1 ]] || die "usage: run_vm_test.sh BUILD_DIR"
build=$(cd "$1" && pwd)
work=$build/tests/usbvm/work
for tree in "$here" "$build"; do
  case $tree/ in
    /run/* | /proc/* | /sys/* | /dev/*) die "$tree is hidden in the guest by its own ${tree%%/"${tree#/*/}"}" ;;
  esac
done
mkdir -p "$work/debs"

for tool in qemu-system-x86_64 busybox cpio dpkg-deb apt-get apt-cache modinfo gzip timeout \
  objcopy; do
  command -v "$tool" >/dev/null || die "'$tool' is missing (scripts/setup installs it)"
done
busybox_bin=$(readlink -f "$(command -v busybox)")
{ ldd "$busybox_bin" 2>&1 || true; } | grep -q 'not a dynamic' ||
  die "$busybox_bin is not static (install busybox-static)"

find_program() {
  find "$build" -path '*/CMakeFiles' -prune -o -type f -name "$1" -perm -u+x -print 2>/dev/null |
    head -n 1
}
gadget=$(find_program unitsim-gadget)
panel=$(find_program unitpanel)
reflash=$(find_program reflash)
[[ -n "$gadget" ]] || die "unitsim-gadget is not built"
unit_tests=$(find_program usbvm_unit_tests)
[[ -n "$panel" ]] || die "unitpanel is not built"
[[ -n "$unit_tests" ]] || die "usbvm_unit_tests is not built"

# --- The firmware file for the update step: a known binary through objcopy and mkkfw ---------
firmware_bin="" firmware_kfw="" firmware_addr=2048
if [[ -n "$reflash" ]]; then
  mkkfw=$(find_program mkkfw)
  [[ -n "$mkkfw" ]] || die "reflash is built but mkkfw is not"
  mkdir -p "$work/firmware"
  firmware_bin=$work/firmware/program.bin
  # 1000 bytes: whole blocks and a short last one.
  head -c 1000 /dev/urandom >"$firmware_bin"
  objcopy -I binary -O ihex --change-addresses "$firmware_addr" "$firmware_bin" \
    "$work/firmware/program.hex"
  firmware_kfw=$work/firmware/program.kfw
  "$mkkfw" "$work/firmware/program.hex" "$firmware_kfw" ||
    die "mkkfw could not make the firmware file"
fi

# --- Debian's kernel and udev, downloaded once per build tree -------------------------------
kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
  awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
[[ -n "$kernel_pkg" ]] || die "apt does not know linux-image-amd64 (run apt-get update)"

fetch() {
  local pkg=$1 deb
  deb=$(find "$work/debs" -maxdepth 1 -name "${pkg}_*.deb" | head -n 1)
  if [[ -z "$deb" ]]; then
    (cd "$work/debs" && apt-get download -q "$pkg" >"$work/debs/download.log" 2>&1) ||
      die "apt-get download $pkg failed: $(tail -n 3 "$work/debs/download.log")"
    deb=$(find "$work/debs" -maxdepth 1 -name "${pkg}_*.deb" | head -n 1)
  fi
  [[ -n "$deb" ]] || die "no package file for $pkg"
  echo "$deb"
}
kernel_deb=$(fetch "$kernel_pkg")
udev_deb=$(fetch udev)

kernel_dir=$work/kernel/$(basename "$kernel_deb" .deb)
if [[ ! -e "$kernel_dir/.unpacked" ]]; then
  rm -rf "$kernel_dir" && mkdir -p "$kernel_dir"
  # Only the kernel and the module folders the guest needs: the whole package is 400 MB.
  dpkg-deb --fsys-tarfile "$kernel_deb" | tar -x -C "$kernel_dir" --wildcards \
    './boot/vmlinuz-*' '*/kernel/fs/configfs/*' '*/kernel/drivers/usb/common/*' \
    '*/kernel/drivers/usb/core/*' '*/kernel/drivers/usb/gadget/*' '*/kernel/drivers/virtio/*' \
    '*/kernel/net/9p/*' '*/kernel/fs/9p/*' '*/kernel/fs/netfs/*' '*/kernel/fs/fscache/*'
  touch "$kernel_dir/.unpacked"
fi
vmlinuz=$(find "$kernel_dir/boot" -name 'vmlinuz-*' | head -n 1)
[[ -n "$vmlinuz" ]] || die "no kernel image in $kernel_deb"

udev_dir=$work/udev/$(basename "$udev_deb" .deb)
if [[ ! -e "$udev_dir/.unpacked" ]]; then
  rm -rf "$udev_dir" && mkdir -p "$udev_dir"
  dpkg-deb -x "$udev_deb" "$udev_dir"
  # udevadm becomes the daemon when called by that name; the package's link is absolute.
  ln -sf udevadm "$udev_dir/bin/systemd-udevd"
  touch "$udev_dir/.unpacked"
fi
udevd=$udev_dir/bin/systemd-udevd
[[ -x "$udev_dir/bin/udevadm" ]] || die "no udevadm in $udev_deb"
# The guest's udevd takes its rules from the package, never from this machine.
udev_rules=""
for d in "$udev_dir/lib/udev/rules.d" "$udev_dir/usr/lib/udev/rules.d"; do
  [[ -d $d ]] && udev_rules=$d && break
done
[[ -n "$udev_rules" ]] || die "no udev rules in $udev_deb"

# --- Modules in dependency order (the package has no modules.dep) ---------------------------
declare -A module_file=()
while IFS= read -r -d '' ko; do
  name=$(basename "$ko")
  name=${name%%.ko*}
  module_file[${name//-/_}]=$ko
done < <(find "$kernel_dir/lib/modules" -name '*.ko*' -print0)

ordered=()
declare -A placed=()
place() {
  local key=${1//-/_} dep
  [[ -n "${placed[$key]:-}" ]] && return 0
  [[ -n "${module_file[$key]:-}" ]] || die "module $1 is not in $kernel_deb"
  placed[$key]=1
  for dep in $(modinfo -F depends "${module_file[$key]}" | tr ',' ' '); do place "$dep"; done
  ordered+=("$key")
}
for m in configfs usb-common usbcore udc-core dummy_hcd libcomposite usb_f_fs \
  virtio_pci 9pnet_virtio 9p; do
  place "$m"
done

# --- The initramfs: busybox, the modules and an init that hands over to the guest test -------
initrd_dir=$work/initramfs
rm -rf "$initrd_dir"
mkdir -p "$initrd_dir"/{bin,dev,proc,sys,host,modules}
cp "$busybox_bin" "$initrd_dir/bin/busybox"
load_lines=""
for key in "${ordered[@]}"; do
  src=${module_file[$key]}
  case $src in
    *.ko.xz) xz -dc "$src" >"$initrd_dir/modules/$key.ko" ;;
    *.ko.zst) zstd -qdc "$src" >"$initrd_dir/modules/$key.ko" ;;
    *) cp "$src" "$initrd_dir/modules/$key.ko" ;;
  esac
  params=""
  [[ $key == dummy_hcd ]] && params="is_high_speed=0 is_super_speed=0"
  load_lines+="insmod /modules/$key.ko $params || fail \"insmod $key\""$'\n'
done

guest_env=(
  "GADGET=$gadget" "PANEL=$panel" "UNIT_TESTS=$unit_tests" "REFLASH=$reflash" "UDEVD=$udevd"
  "UDEV_RULES=$udev_rules"
  "SCENARIOS=$here" "KFW=$firmware_kfw" "FIRMWARE_BIN=$firmware_bin" "FIRMWARE_ADDR=$firmware_addr"
  "VERBOSE=${USBVM_VERBOSE:-}" "PATIENCE=${USBVM_PATIENCE:-3}"
)
cat >"$initrd_dir/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
fail() { echo "USBVM RESULT: FAIL (\$*)"; poweroff -f; }
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
$load_lines
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /host ||
  fail "mount of the host's root"
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
# The only writable place: /tmp stays the host's, where the trees under test may well be.
mount -t tmpfs tmpfs /host/run
mkdir -p /host/run/tmp /host/run/home /host/run/user
chmod 700 /host/run/user
mount -t configfs configfs /host/sys/kernel/config
chroot /host $busybox_bin env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/run/home \
  TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/user \
  $(printf '%q ' "${guest_env[@]}") $busybox_bin sh $(printf '%q' "$here/guest_test.sh")
poweroff -f
INIT
chmod +x "$initrd_dir/init"
(cd "$initrd_dir" && find . | cpio -o -H newc --quiet | gzip -1 >"$work/initramfs.cpio.gz")
say "guest: $(basename "$vmlinuz"), ${#ordered[@]} modules, prepared in $(elapsed) s"

# --- Boot and run ---------------------------------------------------------------------------
console=$work/console.log
set +e
timeout --kill-after=10 "${USBVM_TIMEOUT:-780}" qemu-system-x86_64 \
  -accel tcg -cpu max -m 1024 -smp 1 -no-reboot -display none -monitor none -nic none \
  -serial stdio -kernel "$vmlinuz" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  </dev/null 2>&1 | tee "$console"
qemu_status=${PIPESTATUS[0]}
set -e
[[ $qemu_status -eq 124 || $qemu_status -eq 137 ]] && die "the guest did not finish in time"
summary=$(grep -a 'USBVM RESULT:' "$console" | tail -n 1 | tr -d '\r')
[[ -n "$summary" ]] || die "the guest printed no summary line (qemu status $qemu_status)"
say "$summary"
[[ $summary == *"USBVM RESULT: PASS"* ]] || finish 1
finish 0
