#!/bin/sh
# Regenerates the sample clips. The index sits at the front (faststart) and key frames come every
# 30 frames, so a partly downloaded file can play and seeks stay cheap.
set -eu
cd "$(dirname "$0")"

common="-c:v libx264 -preset medium -pix_fmt yuv420p -g 30 -keyint_min 30 -sc_threshold 0 \
  -movflags +faststart -fflags +bitexact -map_metadata -1 -threads 1 -y"

# Portrait, 4 s at 30 fps, with a sine audio track.
ffmpeg -hide_banner -loglevel error \
  -f lavfi -i testsrc2=size=540x960:rate=30:duration=4 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 \
  $common -b:v 1500k -c:a aac -b:a 64k -shortest portrait-540x960.mp4

# Landscape, 3 s at 25 fps, video only.
ffmpeg -hide_banner -loglevel error \
  -f lavfi -i mandelbrot=size=960x540:rate=25 -t 3 \
  $common -b:v 1500k -an landscape-960x540.mp4
