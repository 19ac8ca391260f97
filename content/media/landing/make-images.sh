#!/bin/sh
# Regenerates the landing and shared UI pictures (white shapes on transparency; the scenes tint
# them). Needs ffmpeg with drawtext and the DejaVu fonts.
set -eu
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
q="-loglevel error -y"
out="-frames:v 1"
# Logo: the name in white on transparency.
ffmpeg $q -f lavfi -i "color=c=black@0.0:s=720x240,format=rgba" \
  -vf "drawtext=fontfile=$font:text='VANTOR+':fontcolor=white:fontsize=110:x=(w-tw)/2:y=(h-th)/2" \
  $out landing/logo.png
# Slides: soft light rings, a different centre on each slide.
i=1
for centre in "0.3:0.35" "0.7:0.3" "0.5:0.65" "0.25:0.7"; do
  cx=${centre%%:*}; cy=${centre##*:}
  ffmpeg $q -f lavfi -i "color=c=white:s=972x864,format=rgba" \
    -vf "geq=r='200+55*cos(hypot(X-W*$cx,Y-H*$cy)/22)':g='200+55*cos(hypot(X-W*$cx,Y-H*$cy)/22)':b='255':a='255'" \
    $out landing/slide$i.png
  i=$((i + 1))
done
# Profile button: a head and shoulders in white.
ffmpeg $q -f lavfi -i "color=c=white:s=110x110,format=rgba" \
  -vf "geq=r=255:g=255:b=255:a='if(lt(hypot(X-55,Y-40),18)+lt(hypot(X-55,Y-100),34)*lt(Y,96),255,0)'" \
  $out ui/profile.png
# Activity wheel: three quarters of a ring.
ffmpeg $q -f lavfi -i "color=c=white:s=160x160,format=rgba" \
  -vf "geq=r=255:g=255:b=255:a='if(between(hypot(X-80,Y-80),56,74)*gt(atan2(Y-80,X-80),-1.2),255,0)'" \
  $out ui/wheel.png
