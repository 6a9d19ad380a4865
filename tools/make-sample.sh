#!/usr/bin/env bash
# Regenerates the bundled sample repository in sample/ (its documents and thumbnails). The output
# is committed; run this only to change the sample. The build encrypts sample/mods-encrypted.json
# into the served mods.aes. Needs ImageMagick (Debian: imagemagick) and the
# generate-mods tool of the release build (cmake --build --preset release --target generate-mods).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
generate="$root/build/release/tools/generate-mods"
server="http://127.0.0.1:8765/"    # the first repository, plain HTTP
secure="https://127.0.0.1:8766/"   # the second repository, HTTPS (make run serves both)
out="$root/sample/site"   # served as it is
source="$root/sample"     # the plaintext of the encrypted mods document
[ -x "$generate" ] || { echo "build generate-mods first" >&2; exit 1; }
command -v convert >/dev/null || { echo "install imagemagick first" >&2; exit 1; }

rm -rf "$out/thumbs" && mkdir -p "$out/thumbs" "$out/second"
cd "$out/thumbs"
# Opaque PNG, some wider than the 180-pixel view.
for i in 1 2 3 4; do convert -size 160x120 -seed $i plasma:fractal -depth 8 "PNG24:p0$i.png"; done
convert -size 320x240 -seed 5 plasma:fractal -depth 8 PNG24:p05.png
convert -size 100x800 gradient:navy-gold -depth 8 PNG24:tall.png
convert -size 720x2 gradient:red-blue -rotate 90 -resize 720x2! -depth 8 PNG24:strip.png
# PNG with transparency: full alpha, a wide one, and a palette with a transparent entry.
convert -size 150x150 xc:none -fill '#2a9d8f' -draw 'circle 75,75 75,10' -fill none \
  -stroke '#e76f51' -strokewidth 8 -draw 'circle 75,75 75,30' PNG32:a01.png
convert -size 150x150 radial-gradient:'rgba(255,200,0,1)-rgba(255,0,0,0)' PNG32:a02.png
convert -size 400x200 gradient:'rgba(0,128,255,1)-rgba(0,128,255,0)' -rotate 90 -resize 400x200! PNG32:a03.png
convert -size 120x120 xc:none -fill '#8338ec' -draw 'rectangle 20,20 100,100' -colors 8 PNG8:a04.png
# JPEG: colour in three sizes and a greyscale one.
convert -size 180x135 -seed 11 plasma:fractal -quality 88 j01.jpg
convert -size 640x360 -seed 12 plasma:fractal -quality 85 j02.jpg
convert -size 1280x720 -seed 13 plasma:fractal -quality 80 j03.jpg
convert -size 200x200 -seed 14 plasma:fractal -colorspace Gray -quality 85 j04.jpg
# BMP: 24 bits and an 8-bit palette.
convert -size 200x150 -seed 21 plasma:fractal -depth 8 -type TrueColor BMP3:b01.bmp
convert -size 128x96 -seed 22 plasma:fractal -colors 64 -type Palette BMP3:b02.bmp
# Windows icons: several sizes (the largest is shown), and one whose large entry is a PNG.
convert -size 64x64 -seed 31 plasma:fractal -alpha set -define icon:auto-resize=64,48,32,16 i01.ico
convert -size 256x256 -seed 32 plasma:fractal -depth 8 -define icon:auto-resize=256,32 i02.ico
# A server error page saved under a picture's name.
printf '<html><body>404 Not Found</body></html>\n' > error.png

thumbs="p01.png,a01.png,j01.jpg,b01.bmp,i01.ico,p02.png,a02.png,j02.jpg,b02.bmp,i02.ico"
thumbs+=",p03.png,a03.png,j03.jpg,tall.png,p04.png,a04.png,j04.jpg,p05.png,strip.png"
thumbs+=",missing-1.png,error.png,p01.png?size=large,missing-2.jpg"

guid() { printf '%s' "$1" | md5sum | cut -c1-32; }
# Each mods document names the repository of its main document, and holds only members that the
# catalogue reads, so that repository-check finds the sample clean but for the broken thumbnails.
"$generate" --count 180 --seed 7 --first-id 1000 --name "Sample Repository" \
  --guid "$(guid "Sample Repository")" --no-descriptions \
  --base "$server" --thumbnails "$thumbs" > "$source/mods-encrypted.json"
"$generate" --count 140 --seed 8 --first-id 5000 --name "Second Sample Repository" \
  --guid "$(guid "Second Sample Repository")" --no-descriptions \
  --base "$secure" --thumbnails "$thumbs" > "$out/second/mods.json"

main() {  # server, name, description, mods url, enc
  local server=$1
  shift
  cat <<JSON
{
  "repository": {
    "name": "$1",
    "guid": "$(guid "$1")",
    "description": "$2",
    "maintainer": "Repository Test developers",
    "url": "$server",
    "info_url": "${server}about",
    "changed": 1765000000
  },
  "mods": {"url": "$3", "changed": 1765000000, "age": 3600, "enc": "$4"},
  "locale": {"url": "${server}locale.json", "changed": 1765000000, "age": 86400}
}
JSON
}
main "$server" "Sample Repository" \
  "The bundled sample catalogue; its mods document is AES-encrypted." \
  "${server}mods.aes" aes > "$out/main.json"
main "$secure" "Second Sample Repository" "A plain mods document next to the encrypted one." \
  "${secure}second/mods.json" "" > "$out/second/main.json"
cat > "$out/locale.json" <<'JSON'
{
  "en": {"mods": "Mods", "author": "Author", "downloads": "Downloads"},
  "de": {"mods": "Mods", "author": "Autor", "downloads": "Downloads"}
}
JSON
echo "sample regenerated in $out"
