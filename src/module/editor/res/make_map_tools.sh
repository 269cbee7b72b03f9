#!/bin/sh
# Draws the editor's header icon: a wrench crossed with a screwdriver on a fuchsia
# ground (the ground is the transparent colour, taken from the bottom-left pixel).
# Written as a 38 by 48 pixel, 24-bit BMP.
set -e
out=${1:-map_tools.bmp}
convert -size 38x48 xc:'#FF00FF' -stroke '#283038' -strokewidth 1 \
  -fill '#E0B030' -draw "polygon 6,9 9,6 23,24 20,27" \
  -fill '#C8302C' -draw "polygon 19,25 24,20 33,31 28,36" \
  -fill '#9AA4AE' -draw "polygon 6,37 10,41 27,18 23,14" \
  -fill '#B8C2CC' -draw "circle 27,13 33,9" \
  -fill '#FF00FF' -stroke '#FF00FF' -draw "polygon 25,3 33,3 33,11 28,13" \
  -stroke '#283038' -fill '#B8C2CC' -draw "circle 8,39 10,41" \
  -type TrueColor -define bmp:format=bmp3 -define bmp3:alpha=false BMP3:"$out"
