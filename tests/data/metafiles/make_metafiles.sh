#!/usr/bin/env bash
# Remakes the metafile fixtures from drawing.svg with the real producers, and the reference
# renderings with independent renderers (Debian packages inkscape, libreoffice-draw,
# libwmf-bin). Not run by the tests: its outputs are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" # LibreOffice keeps its profile there

inkscape drawing.svg --export-type=emf --export-filename=inkscape.emf 2>/dev/null
inkscape drawing.svg --export-type=wmf --export-filename=inkscape.wmf 2>/dev/null
cp drawing.svg "$work/libreoffice.svg"
(cd "$work" && soffice --headless --convert-to emf libreoffice.svg >/dev/null &&
    soffice --headless --convert-to wmf libreoffice.svg >/dev/null)
cp "$work/libreoffice.emf" "$work/libreoffice.wmf" .

# References: each fixture rendered by the others' readers, scaled to 240 pixels wide.
for f in inkscape.emf inkscape.wmf libreoffice.emf libreoffice.wmf; do
    base=${f%.*}_${f#*.}
    cp "$f" "$work/$base.${f#*.}"
    # LibreOffice draws the picture on a page: a large page, cut to the drawing's grey frame.
    (cd "$work" && soffice --headless --convert-to \
        'png:draw_png_Export:{"PixelWidth":{"type":"long","value":"2100"},"PixelHeight":{"type":"long","value":"2970"}}' \
        "$base.${f#*.}" >/dev/null)
    # It centres the picture on an A4 page at 10 pixels a millimetre: cut out the picture's
    # frame (enhanced) or bounding box (placeable), wherever its content lies.
    crop=$(python3 - "$f" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
if struct.unpack_from("<I", d, 0)[0] == 1:
    l, t, r, b = struct.unpack_from("<4i", d, 24)
    w, h = (r - l) / 10, (b - t) / 10
else:
    l, t, r, b, inch = struct.unpack_from("<4hH", d, 6)
    w, h = (r - l) * 254 / inch, (b - t) * 254 / inch
print("%dx%d+%d+%d" % (round(w), round(h), round((2100 - w) / 2), round((2970 - h) / 2)))
PY
)
    convert "$work/$base.png" -background white -flatten -crop "$crop" +repage -resize 240x \
        "ref_${base}_libreoffice.png"
    # Inkscape's page is the frame.
    inkscape "$f" --export-type=png --export-width=240 --export-area-page --export-background=white \
        --export-background-opacity=1 --export-filename="ref_${base}_inkscape.png" 2>/dev/null
    case "$f" in
    inkscape.wmf)
        # libwmf draws the bounding box. (Its text of LibreOffice's file is not compared: see
        # tests/pictures/MetafileReferenceTest.cpp.)
        wmf2gd -t png --maxwidth=960 --maxheight=960 -o "$work/$base.gd.png" "$f"
        convert "$work/$base.gd.png" -resize 240x "ref_${base}_libwmf.png"
        ;;
    esac
done
