#!/bin/sh
# Regenerates the intro clips of the loading screen: one per proportion the loading screen tells
# apart (ordinary, very tall "foldz", near-square "unfoldz"), in both orientations. Short and small,
# with the index at the front and a key frame every 30 frames like the other sample clips.
set -eu
cd "$(dirname "$0")"

make() {
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$2:rate=30:duration=1.5" \
    -c:v libx264 -preset medium -pix_fmt yuv420p -g 30 -keyint_min 30 -sc_threshold 0 \
    -movflags +faststart -fflags +bitexact -map_metadata -1 -threads 1 -b:v 300k -an -y "$1"
}

make intro_portrait.mp4 270x480
make intro_portrait_foldz.mp4 240x560
make intro_portrait_unfoldz.mp4 400x480
make intro_landscape.mp4 480x270
make intro_landscape_foldz.mp4 560x240
make intro_landscape_unfoldz.mp4 480x400
