#!/usr/bin/env bash
# The store items' icons (ImageMagick): a bell, a saddlebag and a paint can, in colour.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 96x96 xc:none \
    -fill '#E0B23A' -stroke '#8A6A12' -strokewidth 3 -draw 'path "M 48,12 C 26,12 24,36 22,60 L 14,72 L 82,72 L 74,60 C 72,36 70,12 48,12 Z"' \
    -fill '#8A6A12' -stroke none -draw 'circle 48,80 48,72' -draw 'rectangle 44,4 52,14' Bell.png
convert -size 96x96 xc:none \
    -fill '#8B5A2B' -stroke '#4E3016' -strokewidth 3 -draw 'roundrectangle 12,30 84,86 12,12' \
    -fill '#A8703A' -draw 'roundrectangle 12,30 84,54 12,12' \
    -fill '#F2D16B' -stroke none -draw 'rectangle 42,46 54,60' \
    -fill none -stroke '#4E3016' -strokewidth 5 -draw 'arc 30,8 66,44 180,360' Saddlebag.png
convert -size 96x96 xc:none \
    -fill '#C9CED6' -stroke '#56606E' -strokewidth 3 -draw 'roundrectangle 20,30 76,88 6,6' \
    -fill '#FFD23F' -stroke '#B8860B' -draw 'rectangle 20,44 76,74' \
    -fill '#FFD23F' -stroke '#B8860B' -strokewidth 2 -draw 'path "M 30,30 C 30,18 44,20 44,10 C 50,20 62,16 66,30 Z"' \
    -fill none -stroke '#56606E' -strokewidth 4 -draw 'arc 22,6 74,58 180,360' GoldPaint.png
