#!/usr/bin/env bash
# Makes the game's sound clips from plain tones with ffmpeg (Debian's ffmpeg package).
# Run from anywhere; writes next to this script and into ../Notifications.
set -euo pipefail
cd "$(dirname "$0")"
R=22050

# tone NAME SECONDS EXPRESSION: a mono clip from an aevalsrc expression of t.
tone() {
    ffmpeg -loglevel error -y -f lavfi -i "aevalsrc='$3':s=$R:d=$2" -ac 1 -c:a pcm_s16le "$1"
}

# A note of frequency F starting at S lasting L, with a soft attack and decay.
note() { echo "between(t,$2,$2+$3)*sin(2*PI*$1*t)*min(1,(t-$2)*40)*exp(-3*(t-$2))"; }

# Splash: a rising three-note chime.
tone SplashChime.wav 1.6 "0.35*($(note 523.25 0 0.6)+$(note 659.25 0.25 0.6)+$(note 783.99 0.5 1.1))"

# Menu loop: a gentle four-bar arpeggio, C - Am - F - G, 8 seconds.
arp=""
i=0
for chord in "261.63 329.63 392.00" "220.00 261.63 329.63" "174.61 220.00 261.63" "196.00 246.94 293.66"; do
    j=0
    for f in $chord $chord; do
        s=$(awk "BEGIN{print $i*2 + $j*0.333}")
        arp="$arp+$(note $f $s 0.45)"
        j=$((j+1))
    done
    i=$((i+1))
done
tone MenuMusic.wav 8 "0.22*(0$arp)"

# Game-play loop: a quicker bass-and-lead pattern, 6 seconds.
lead=""
k=0
for f in 392 440 523.25 440 392 329.63 392 440 523.25 587.33 523.25 440; do
    s=$(awk "BEGIN{print $k*0.5}")
    lead="$lead+$(note $f $s 0.3)+0.6*$(note $(awk "BEGIN{print $f/4}") $s 0.45)"
    k=$((k+1))
done
tone GamePlayMusic.wav 6 "0.2*(0$lead)"

# One-shots.
tone LevelComplete.wav 1.4 "0.35*($(note 523.25 0 0.3)+$(note 659.25 0.15 0.3)+$(note 783.99 0.3 0.3)+$(note 1046.5 0.45 0.9))"
tone LevelFailed.wav 1.3 "0.35*($(note 392 0 0.35)+$(note 349.23 0.3 0.35)+$(note 311.13 0.6 0.7))"
tone CountDown.wav 0.25 "0.4*$(note 880 0 0.25)"
tone ButtonPress.wav 0.12 "0.35*between(t,0,0.12)*sin(2*PI*1200*t)*exp(-30*t)"
tone ItemPurchased.wav 0.7 "0.35*($(note 987.77 0 0.2)+$(note 1318.5 0.12 0.55))"
# A house served: a short pop, then a bright rising pair of notes.
tone Delivered.wav 0.8 "0.4*between(t,0,0.05)*sin(2*PI*300*t*(1+8*t))*exp(-40*t)+0.3*($(note 1046.5 0.04 0.25)+$(note 1567.98 0.14 0.6))"

# The reminder notification's sound.
mkdir -p ../Notifications
ffmpeg -loglevel error -y -f lavfi -i "aevalsrc='0.4*($(note 880 0 0.3)+$(note 1174.66 0.18 0.5))':s=$R:d=0.8" \
    -ac 1 -c:a libmp3lame -b:a 64k ../Notifications/Notification.mp3

# The notification's large icon: a parcel on the game's orange tile (ImageMagick).
convert -size 192x192 xc:none -fill '#F28C28' -draw 'roundrectangle 8,8 184,184 36,36' \
    -fill '#8B5A2B' -draw 'rectangle 56,70 136,140' -fill '#C8965A' -draw 'rectangle 56,70 136,86' \
    -fill '#FFFFFF' -draw 'rectangle 90,70 102,140' ../Notifications/Icon.png
