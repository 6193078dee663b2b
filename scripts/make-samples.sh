#!/usr/bin/env bash
# Makes the sample set that scripts/run.sh sends when it is given no files: two photo-like
# pictures with real detail (a beach as a 2400x1800 JPEG, a meadow as a 1600x1200 PNG), a short AVI
# of the beach with moving waves and the sound of surf (Motion JPEG and PCM, so compressing it
# has work to do) and a text file. Only ffmpeg is used (scripts/setup.sh installs it); files that
# exist are kept.
# Usage: scripts/make-samples.sh FOLDER
set -euo pipefail
out=${1:?usage: scripts/make-samples.sh FOLDER}
mkdir -p "$out"

draw() { ffmpeg -loglevel error -nostdin -y "$@"; }

# Sky with a sun, sea with waves (moving with time T), sand with ripples; the grain makes the
# pictures compress like photographs rather than like flat colour.
sun='hypot(X-0.72*W,Y-0.17*H)'
waves='sin(X/23+Y/3-4*T)*sin(Y/11)'
ripples='sin(X/90+Y/40)'
beach="format=gbrp,geq=\
r='if(lt(Y,0.45*H),if(lt($sun,0.05*H),255,70+120*Y/(0.45*H)+60*exp(-$sun/(0.12*H))),\
if(lt(Y,0.6*H),40+20*$waves,215+15*$ripples+25*random(1)))':\
g='if(lt(Y,0.45*H),if(lt($sun,0.05*H),245,140+80*Y/(0.45*H)+50*exp(-$sun/(0.12*H))),\
if(lt(Y,0.6*H),110+40*(Y-0.45*H)/(0.15*H)+30*$waves,190+15*$ripples+25*random(1)))':\
b='if(lt(Y,0.45*H),if(lt($sun,0.05*H),210,230+20*Y/(0.45*H)),\
if(lt(Y,0.6*H),150+30*(Y-0.45*H)/(0.15*H)+35*$waves,140+15*$ripples+25*random(1)))',\
noise=alls=6:allf=u"

# Rolling hills of grass under a sky; one cell in eight of a 28-pixel grid holds a flower.
hill='lt(Y,H*(0.42+0.06*sin(X/W*5)+0.03*sin(X/W*13)))'
flower='st(0,floor(X/28));st(1,floor(Y/28));st(2,abs(sin(ld(0)*12.9898+ld(1)*78.233)*43758.5453));'\
'st(2,ld(2)-floor(ld(2)));st(3,lt(ld(2),0.12)*lt(hypot(mod(X,28)-14,mod(Y,28)-14),7)*gt(Y,0.5*H))'
blades='sin(X*1.7+3*sin(Y/9))'
meadow="format=gbrp,geq=\
r='$flower;if($hill,120+100*Y/H,if(ld(3),255*gt(ld(2),0.04)+200*lt(ld(2),0.04),40+50*Y/H+25*$blades))':\
g='$flower;if($hill,170+70*Y/H,if(ld(3),220*gt(ld(2),0.08),105+70*Y/H+30*$blades))':\
b='$flower;if($hill,240,if(ld(3),230*lt(ld(2),0.04)+40,25+15*$blades))',\
noise=alls=10:allf=u"

[ -f "$out/beach.jpg" ] || draw -f lavfi -i "nullsrc=s=2400x1800,$beach" -frames:v 1 -q:v 3 "$out/beach.jpg"
[ -f "$out/garden.png" ] || draw -f lavfi -i "nullsrc=s=1600x1200,$meadow" -frames:v 1 "$out/garden.png"
[ -f "$out/clip.avi" ] || draw -f lavfi -i "nullsrc=s=320x240:rate=15,$beach" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.3:sample_rate=22050" \
    -t 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le "$out/clip.avi"
[ -f "$out/notes.txt" ] || echo "Notes for the trip." >"$out/notes.txt"
