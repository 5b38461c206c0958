#!/usr/bin/env bash
# Regenerates the catalogue's creatives (icons, interstitial images, short videos) with
# ImageMagick and FFmpeg. The output is committed; run this only to change it.
set -euo pipefail
cd "$(dirname "$0")"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# project  name            colour
games=(
  "1002|Pebble Kart|#d9534f"
  "1003|Mistvale Puzzle|#5b7fd9"
  "1004|Fern Runner|#3fa34d"
)

icon() {  # icon OUT COLOUR LETTER
  convert -size 128x128 "xc:$2" -gravity center -font "$FONT" -pointsize 72 -fill white \
    -annotate +0+0 "$3" -strip -define png:exclude-chunks=date,time "$1"
}

image() {  # image OUT COLOUR TITLE LINE
  convert -size 640x360 "gradient:$2-#1d1d2b" -gravity center -font "$FONT" -fill white \
    -pointsize 44 -annotate +0-30 "$3" -pointsize 24 -annotate +0+40 "$4" \
    -strip -quality 80 -sampling-factor 4:2:0 "$1"
}

video() {  # video OUT COLOUR TITLE SECONDS
  ffmpeg -loglevel error -y -f lavfi -i "color=c=$2:s=320x180:d=$4:r=15" \
    -vf "drawtext=fontfile=$FONT:text='$3':fontcolor=white:fontsize=22:x=(w-tw)/2+40*sin(t*3):y=(h-th)/2" \
    -c:v libx264 -preset veryslow -crf 32 -pix_fmt yuv420p -movflags +faststart \
    -map_metadata -1 -fflags +bitexact -flags:v +bitexact "$1"
}

for entry in "${games[@]}"; do
  IFS='|' read -r id name colour <<<"$entry"
  mkdir -p "ads/$id"
  icon "ads/$id/icon.png" "$colour" "${name:0:1}"
  image "ads/$id/interstitial_1.jpg" "$colour" "$name" "Play it now"
  image "ads/$id/interstitial_2.jpg" "$colour" "$name" "Free on your store"
  video "ads/$id/video.mp4" "$colour" "$name" 2
  video "ads/$id/interstitial_video.mp4" "$colour" "$name" 3
done
