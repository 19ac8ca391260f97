#!/bin/sh
# Regenerates the avatar catalogue's pictures (avatar_01 … avatar_12): a round face on a coloured
# disc, one colour and one face per avatar. Needs ffmpeg.
set -eu
cd "$(dirname "$0")"
q="-loglevel error -y"
i=1
for colour in "230:90:80" "240:160:60" "220:200:70" "120:190:90" "70:170:150" "70:150:220" \
              "110:110:220" "170:100:210" "220:100:170" "150:120:90" "90:100:120" "200:70:110"; do
  r=${colour%%:*}; rest=${colour#*:}; g=${rest%%:*}; b=${rest#*:}
  # Eyes drift and the smile widens from one avatar to the next.
  eye=$((22 + i * 2)); smile=$((36 + i * 2))
  disc="lt(hypot(X-128,Y-128),124)"
  eyes="(lt(hypot(X-128+$eye,Y-104),13)+lt(hypot(X-128-$eye,Y-104),13))"
  mouth="between(hypot(X-128,Y-128),$smile,$smile+10)*gt(Y,146)"
  face="gt($eyes+$mouth,0)"
  ffmpeg $q -f lavfi -i "color=c=white:s=256x256,format=rgba" \
    -vf "geq=r='if($face,40,$r)':g='if($face,40,$g)':b='if($face,50,$b)':a='if($disc,255,0)'" \
    -frames:v 1 "$(printf 'avatar_%02d.png' $i)"
  i=$((i + 1))
done
