#!/usr/bin/env bash
# The interface's plain shapes (ImageMagick): a rounded tile and a disc, white so a widget's
# colour tints them.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 96x96 xc:none -fill white -draw 'roundrectangle 0,0 95,95 22,22' Rounded.png
convert -size 96x96 xc:none -fill white -draw 'circle 47.5,47.5 47.5,1' Circle.png
