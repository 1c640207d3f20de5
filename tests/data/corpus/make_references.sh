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
# The program draws a PNG's samples as they are stored, whatever its gAMA chunk says (as Qt does
# for every PNG, and Pillow too); ImageMagick would take a gamma of 1.0 as linear light and
# brighten it, so the samples are marked as sRGB before they are written.
for f in *.png; do
    case "$f" in ref_*) continue ;; esac
    convert "$f[0]" -set colorspace sRGB -strip "PNG32:ref_$f.png"
done
for f in *.tif *.tiff *.ico; do
    convert "$f[0]" -strip "PNG32:ref_$f.png"
done
