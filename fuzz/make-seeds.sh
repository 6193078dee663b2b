#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora: tiny AVI clips made by ffmpeg (the kinds of stream the
# module meets, and a stream that changes format midway) and tiny pictures made by vips and
# ImageMagick. Usage: make-seeds.sh OUTPUT-FOLDER
set -euo pipefail
out=$1
rm -rf "$out.tmp"
mkdir -p "$out.tmp/avi" "$out.tmp/video" "$out.tmp/photo" "$out.tmp/movie"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
video="testsrc2=size=32x24:rate=5:duration=0.6"
audio="sine=frequency=440:sample_rate=8000:duration=0.6"
cd "$out.tmp"

ff -f lavfi -i "$video" -f lavfi -i "$audio" -c:v mjpeg -q:v 20 -c:a pcm_s16le avi/mjpeg-pcm.avi
ff -f lavfi -i "$video" -c:v mjpeg -q:v 20 avi/mjpeg.avi
ff -f lavfi -i "$audio" -c:a pcm_u8 avi/pcm-u8.avi
ff -f lavfi -i "$audio" -c:a mp2 -b:a 32k -ar 16000 avi/mp2.avi
ff -f lavfi -i "$video" -c:v mpeg4 -vtag DX50 -q:v 20 avi/dx50.avi
ff -f lavfi -i "$video" -c:v rawvideo -pix_fmt bgr24 avi/raw-bgr24.avi
ff -f lavfi -i "$video" -c:v msmpeg4v2 -q:v 20 avi/msmpeg4.avi
ff -f lavfi -i "$video" -f lavfi -i "$audio" -c:v cinepak -c:a libgsm_ms -ar 8000 avi/cinepak-gsm.avi
# An MPEG audio stream that is stereo for three frames, then mono.
ff -f lavfi -i "sine=frequency=440:sample_rate=16000" -t 0.2 -ac 2 -c:a mp2 -b:a 32k -f mp2 stereo.mp2
ff -f lavfi -i "sine=frequency=440:sample_rate=16000" -t 0.2 -ac 1 -c:a mp2 -b:a 32k -f mp2 mono.mp2
cat stereo.mp2 mono.mp2 >joined.mp2
ff -f mp3 -i joined.mp2 -c:a copy avi/mp2-stereo-then-mono.avi
rm -f stereo.mp2 mono.mp2 joined.mp2
# Other containers, for the format probe.
cp avi/*.avi video/
ff -f lavfi -i "$video" -f lavfi -i "$audio" -c:v libx264 -preset ultrafast -c:a aac movie/h264-aac.mp4
ff -f lavfi -i "$video" -c:v mjpeg -q:v 20 -c:a pcm_s16le movie/mjpeg.mov
ff -f lavfi -i "$video" -f lavfi -i "$audio" -c:v libvpx -c:a libopus movie/vp8-opus.webm
ff -f lavfi -i "$video" -f lavfi -i "$audio" -c:v mpeg4 -c:a libvorbis movie/mpeg4-vorbis.mkv
ff -f lavfi -i "$video" -c:v h263 -s 128x96 movie/h263.3gp
ff -f lavfi -i "$video" -c:v mpeg4 -q:v 20 video/clip.mp4
ff -f lavfi -i "$video" -c:v mjpeg -q:v 20 video/clip.mkv

vips black photo/black.png 8 6 --bands 3
vips copy photo/black.png photo/black.jpg[Q=50]
vips copy photo/black.png photo/black.tif
vips copy photo/black.png photo/black.heic
vips copy photo/black.png photo/black.avif[compression=av1]
vips copy photo/black.png photo/black.webp
convert -size 7x5 gradient:red-blue photo/gradient.bmp
convert -size 7x5 gradient:red-blue photo/gradient.png
convert -size 5x7 gradient:white-black -colorspace Gray photo/gray.jpg

cd - >/dev/null
rm -rf "$out"
mv "$out.tmp" "$out"
