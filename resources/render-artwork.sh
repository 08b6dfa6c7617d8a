#!/bin/sh
# Renders the SVG drawings to the pictures the window embeds, and the icon
# to the sizes of the desktop's icon theme (installed by packaging/).
# Needs librsvg2-bin and imagemagick.
set -e
cd "$(dirname "$0")/artwork"
for f in logo signal0 signal1 signal2 signal3 mode_diagram icon; do
  rsvg-convert "$f.svg" -o "$f.png"
done
rsvg-convert signal4.svg -o /tmp/veltra-signal4.png
convert /tmp/veltra-signal4.png -quality 95 signal4.jpg
rm -f /tmp/veltra-signal4.png
mkdir -p icons
for n in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$n" -h "$n" icon.svg -o "icons/icon-$n.png"
done
