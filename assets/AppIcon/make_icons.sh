#!/usr/bin/env bash
# The home-screen icons of the browser build (ImageMagick): the notification icon's parcel
# on the game's orange tile, in the sizes phones ask for, and a maskable one whose tile fills
# the square so a launcher's mask never cuts the parcel. Not packed into the game's data.
set -euo pipefail
cd "$(dirname "$0")"

# icon SIZE SCALE BACKGROUND OUT: the 192 pixel drawing at SIZE, the parcel scaled by SCALE
# about the centre, on a rounded tile (BACKGROUND none) or a full square of the tile's colour.
icon() {
    local size=$1 scale=$2 background=$3 out=$4
    local f=$(awk "BEGIN{print $size/192}")
    at() { awk "BEGIN{printf \"%d\", $size/2 + ($1-96)*$f*$scale}"; }
    local tile=()
    if [ "$background" = none ]; then
        local m=$(awk "BEGIN{printf \"%d\", 8*$f}") r=$(awk "BEGIN{printf \"%d\", 36*$f}")
        tile=(-fill '#F28C28' -draw "roundrectangle $m,$m $((size - 1 - m)),$((size - 1 - m)) $r,$r")
    fi
    convert -size "${size}x${size}" "xc:$background" "${tile[@]}" \
        -fill '#8B5A2B' -draw "rectangle $(at 56),$(at 70) $(at 136),$(at 140)" \
        -fill '#C8965A' -draw "rectangle $(at 56),$(at 70) $(at 136),$(at 86)" \
        -fill '#FFFFFF' -draw "rectangle $(at 90),$(at 70) $(at 102),$(at 140)" "$out"
}

for size in 192 512; do
    icon "$size" 1 none "Icon-$size.png"
    # Maskable: the parcel within the central safe circle (80% of the square).
    icon "$size" 0.8 '#F28C28' "Icon-$size-maskable.png"
done
