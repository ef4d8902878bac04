#!/bin/bash
# The photo volumes the recovery's figures are taken on: 512 MiB volumes of
# 745 deleted 1200x900 JPEGs (about 650 KB each, 12 different pictures
# written under 745 names), and a reformatted copy of each for the deep scan.
#
#   bench/photo_volumes.sh DIR
#
# makes DIR/fat32.img and DIR/fat32-reformat.img (mtools); where ntfs-3g
# can mount an image file, DIR/ntfs.img and DIR/ntfs-reformat.img; and where
# mkfs.exfat (exfatprogs) and the FUSE exFAT driver (exfat-fuse, through a
# loop device) are at hand, DIR/exfat.img and DIR/exfat-reformat.img.
# Then, for instance:
#   /usr/bin/time -v build/tools/qvscan/qvscan quick DIR/fat32.img --recover OUT
#   /usr/bin/time -v build/tools/qvscan/qvscan deep DIR/fat32-reformat.img --recover OUT
# (user time above the wall time: the checks run on every core).
set -euo pipefail
dir=${1:?usage: photo_volumes.sh DIR}
mkdir -p "$dir/pictures" "$dir/names"
export MTOOLS_SKIP_CHECK=1

# Plasma with a little noise codes about as densely as a camera's photo.
for i in $(seq 1 12); do
    [ -s "$dir/pictures/p$i.jpg" ] && continue
    convert -seed "$i" -size 1200x900 plasma:fractal -attenuate 0.3 +noise Gaussian -quality 92 "$dir/pictures/p$i.jpg"
done
for i in $(seq 1 745); do
    ln -f "$dir/pictures/p$(( (i - 1) % 12 + 1 )).jpg" "$dir/names/$(printf IMG_%04d.JPG "$i")"
done

rm -f "$dir/fat32.img"
mkfs.fat -F 32 -n PHOTOS -C "$dir/fat32.img" 524288 >/dev/null
mcopy -i "$dir/fat32.img" "$dir"/names/*.JPG ::/
mdel -i "$dir/fat32.img" '::/*.JPG'
cp --sparse=always "$dir/fat32.img" "$dir/fat32-reformat.img"
mkfs.fat -F 32 -n NEWCARD "$dir/fat32-reformat.img" >/dev/null

rm -f "$dir/ntfs.img"
truncate -s 512M "$dir/ntfs.img"
mkntfs -F -Q -q -c 4096 -L PHOTOS "$dir/ntfs.img" 2>/dev/null
mkdir -p "$dir/mnt"
if ntfs-3g "$dir/ntfs.img" "$dir/mnt" 2>/dev/null; then
    cp "$dir"/names/*.JPG "$dir/mnt/"
    sync
    rm "$dir"/mnt/*.JPG
    umount "$dir/mnt"
    cp --sparse=always "$dir/ntfs.img" "$dir/ntfs-reformat.img"
    mkntfs -F -Q -q -c 4096 -L NEWDISK "$dir/ntfs-reformat.img" 2>/dev/null
else
    echo "photo_volumes.sh: ntfs-3g cannot mount here; no NTFS volume" >&2
    rm -f "$dir/ntfs.img"
fi

# exFAT through FUSE: the driver mounts only a block device as root, so the
# image is attached to a loop device first.
rm -f "$dir/exfat.img"
if command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null; then
    truncate -s 512M "$dir/exfat.img"
    mkfs.exfat -L PHOTOS "$dir/exfat.img" >/dev/null
    loop=$(losetup -f --show "$dir/exfat.img" 2>/dev/null || true)
    if [ -n "$loop" ] && mount.exfat-fuse "$loop" "$dir/mnt" 2>/dev/null; then
        # The driver gives back a folder's clusters past its last entry in
        # use: a file kept after the photos keeps the root folder whole.
        cp "$dir"/names/*.JPG "$dir/mnt/"
        echo kept >"$dir/mnt/KEEP.TXT"
        sync
        rm "$dir"/mnt/*.JPG
        umount "$dir/mnt"
        losetup -d "$loop"
        cp --sparse=always "$dir/exfat.img" "$dir/exfat-reformat.img"
        mkfs.exfat -L NEWCARD "$dir/exfat-reformat.img" >/dev/null
    else
        [ -n "$loop" ] && losetup -d "$loop"
        echo "photo_volumes.sh: cannot mount exFAT through FUSE here; no exFAT volume" >&2
        rm -f "$dir/exfat.img"
    fi
else
    echo "photo_volumes.sh: no mkfs.exfat or exfat-fuse; no exFAT volume" >&2
fi
rmdir "$dir/mnt"
