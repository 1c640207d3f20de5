#!/bin/sh
# Writes ref_<file>.png beside each picture of this folder: ImageMagick's reading of it, as the
# preview draws that format. Bitmaps and GIF pictures are drawn without transparency, so their
# alpha is dropped; a GIF shows its first frame; icons, PNG and TIFF keep their alpha, which the
# test blends over the panel. Needs the imagemagick package; run it from anywhere.
set -eu
cd "$(dirname "$0")"
for f in *.bmp; do
    convert "$f" -alpha off -strip "PNG24:ref_$f.png"
done
for f in *.gif; do
    convert "$f[0]" +repage -alpha off -strip "PNG24:ref_$f.png"
done
for f in *.png *.tif *.tiff *.ico; do
    case "$f" in ref_*) continue ;; esac
    convert "$f[0]" -strip "PNG32:ref_$f.png"
done
