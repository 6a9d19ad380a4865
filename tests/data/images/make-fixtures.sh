#!/usr/bin/env bash
# Regenerates the picture fixtures of the image decoder tests with ImageMagick 6 (Debian's
# imagemagick package) and jpegtran (libjpeg-turbo-progs). The tests state the pixel values they
# expect, so a rerun must give pictures with the same content; the bytes may differ between
# versions.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The 4x2 pattern: red, green, blue, white / black, grey, yellow, dark slate.
printf 'P3 4 2 255\n255 0 0 0 255 0 0 0 255 255 255 255\n0 0 0 128 128 128 255 255 0 16 32 48\n' \
  >"$work/pattern.ppm"
# The same with alpha: the last column transparent, the second row half transparent (128).
{
  printf 'P7\nWIDTH 4\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n'
  printf '\xff\x00\x00\xff\x00\xff\x00\xff\x00\x00\xff\xff\xff\xff\xff\x00'
  printf '\x00\x00\x00\x80\x80\x80\x80\x80\xff\xff\x00\x80\x10\x20\x30\x00'
} >"$work/pattern-alpha.pam"
# Twenty colours (more than a 4-bit palette holds): pixel (x, y) = (60x, 80y, 200 - 40x - 10y).
{
  printf 'P3 5 4 255\n'
  for y in 0 1 2 3; do for x in 0 1 2 3 4; do
    printf '%d %d %d\n' $((60 * x)) $((80 * y)) $((200 - 40 * x - 10 * y))
  done; done
} >"$work/twenty.ppm"
# Black and white, as PBM writes it (1 = black): white black black white / black white white black.
printf 'P1 4 2\n0 1 1 0\n1 0 0 1\n' >"$work/bw.pbm"
# Quadrants of 8x8 for JPEG: red, green / blue, white; and grey levels 0, 85 / 170, 255.
"$convert" -size 8x8 xc:red xc:lime +append \( -size 8x8 xc:blue xc:white +append \) -append \
  "$work/quadrants.ppm"
"$convert" -size 8x8 xc:'gray(0)' xc:'gray(85)' +append \
  \( -size 8x8 xc:'gray(170)' xc:'gray(255)' +append \) -append -depth 8 "$work/grey-quadrants.pgm"

strip=(-strip -define png:exclude-chunks=date,time)
"$convert" "$work/pattern.ppm" "${strip[@]}" -define png:color-type=2 PNG24:png-rgb.png
"$convert" "$work/pattern-alpha.pam" "${strip[@]}" -define png:color-type=6 PNG32:png-rgba.png
"$convert" "$work/pattern-alpha.pam" "${strip[@]}" -type PaletteAlpha png-palette-trns.png
"$convert" "$work/pattern.ppm" "${strip[@]}" -define png:bit-depth=16 PNG48:png-rgb16.png
"$convert" "$work/grey-quadrants.pgm" "${strip[@]}" -define png:color-type=0 -define png:bit-depth=2 \
  png-grey2.png
"$convert" "$work/grey-quadrants.pgm" "${strip[@]}" -define png:color-type=0 -define png:bit-depth=8 \
  png-grey8.png
"$convert" -size 11x9 gradient:red-blue "${strip[@]}" PNG24:png-gradient.png
"$convert" -size 11x9 gradient:red-blue "${strip[@]}" -interlace PNG PNG24:png-gradient-interlaced.png
cp png-rgb.png png-named-as.jpg

"$convert" "$work/quadrants.ppm" -strip -quality 100 -sampling-factor 1x1 jpeg-colour.jpg
"$convert" "$work/grey-quadrants.pgm" -strip -quality 100 -colorspace Gray jpeg-grey.jpg
"$convert" "$work/quadrants.ppm" -strip -quality 100 -colorspace CMYK jpeg-cmyk.jpg
# The colour quadrants again as a progressive JPEG (libjpeg-turbo-progs), for files cut by scans.
jpegtran -progressive -copy none jpeg-colour.jpg >jpeg-progressive.jpg

"$convert" "$work/bw.pbm" -strip -type Bilevel BMP3:bmp1.bmp
"$convert" "$work/pattern.ppm" -strip -type Palette BMP3:bmp4.bmp
"$convert" "$work/twenty.ppm" -strip -type Palette BMP3:bmp8.bmp
"$convert" "$work/twenty.ppm" -strip -type Palette -compress RLE BMP3:bmp8-rle.bmp
"$convert" "$work/pattern.ppm" -strip -define bmp:subtype=RGB565 BMP:bmp16-565.bmp
"$convert" "$work/pattern.ppm" -strip BMP3:bmp24.bmp
"$convert" "$work/pattern-alpha.pam" -strip BMP:bmp32-alpha.bmp
"$convert" "$work/pattern.ppm" -strip -type Palette BMP2:bmp-os2.bmp

# Icons: the pattern with alpha and its double; a 256x256 red PNG entry beside the pattern.
"$convert" "$work/pattern-alpha.pam" \( +clone -scale 200% \) -strip ico-bmp.ico
"$convert" "$work/pattern.ppm" \( -size 256x256 xc:red \) -strip ico-png.ico
