#!/bin/sh
# Builds the picture encoder's quality corpus: two clips of each kind of content (photographs
# panned and zoomed, faces, flat-colour cartoon, text and screen content, dark scenes, saturated
# colour, fine texture, fast motion, a still, a fade, a slowly moving colour gradient), 8 s each at
# 640 x 360 and 25 frames per second, made with ffmpeg from pictures in Debian data packages
# (fetched with apt-get download into the cache, unpacked with dpkg-deb, never installed),
# ffmpeg's test pattern and gradients of our own: every clip is the same on every run. Nothing
# here is committed: the script makes it all again.
#
# The halves: the first clip of each kind is the tuning half, the second the validation half.
# Constants are chosen on the tuning half alone; the validation half judges them.
#
# Writes DIR/clips/NAME.mkv, DIR/photo30.mkv (the photograph clips joined, 30 s, for the speed
# figure) and DIR/corpus.list, a line "HALF KIND NAME FILE" per clip, which sorvel-encode-quality
# --corpus reads. Clips already made are kept.
# Usage: corpus.sh [DIR]   (default build/corpus)
set -eu
dir=${1:-build/corpus}
mkdir -p "$dir/debs" "$dir/clips"
dir=$(cd "$dir" && pwd)
for tool in ffmpeg apt-get dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "corpus.sh: needs $tool" >&2; exit 1; }
done

packages="python3-skimage mate-backgrounds ukui-wallpapers pingus-data adwaita-icon-theme
  fonts-dejavu-core"
root="$dir/root"
for p in $packages; do
  if ! ls "$dir/debs/${p}_"*.deb >/dev/null 2>&1; then
    (cd "$dir/debs" && apt-get -o DPkg::Lock::Timeout=1200 download "$p") ||
      { echo "corpus.sh: apt-get download $p failed (apt-get update first?)" >&2; exit 1; }
  fi
  [ -e "$root/.$p" ] || { dpkg-deb -x "$dir/debs/${p}_"*.deb "$root" && touch "$root/.$p"; }
done
sk=$root/usr/lib/python3/dist-packages/skimage/data
mate=$root/usr/share/backgrounds/mate/nature
ukui=$root/usr/share/backgrounds
pingus=$root/usr/share/games/pingus/data/images
font=$root/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

seconds=8
frames=$((seconds * 25))
list="$dir/corpus.list.new"
: >"$list"

# encode NAME: the filter graph on standard input's lavfi description becomes clips/NAME.mkv.
save() { # save NAME FFMPEG-INPUT-AND-FILTER-ARGS...
  name=$1
  shift
  out="$dir/clips/$name.mkv"
  [ -s "$out" ] && return 0
  # bitexact: no random identifier in the container, so two runs give the same bytes.
  ffmpeg -v error -nostdin -y "$@" -t "$seconds" -r 25 -pix_fmt yuv420p -c:v libx264 -crf 14 \
    -preset fast -fflags +bitexact "$out.tmp.mkv"
  mv "$out.tmp.mkv" "$out"
}

# shot HALF KIND NAME IMAGE Z0 Z1 X0 X1 Y0 Y1 [CROP-Y [AFTER]]: a camera over IMAGE (first cut to
# 16:9 at height CROP-Y, 0 top .. 1 bottom, default 0.5), its zoom going from Z0 to Z1 at a
# steady rate and its centre from (X0, Y0) to (X1, Y1) in shares of the picture; AFTER is
# appended to the filters (a fade, a darker grade).
shot() {
  half=$1 kind=$2 name=$3 image=$4 z0=$5 z1=$6 x0=$7 x1=$8 y0=$9
  shift 9
  y1=$1 cy=${2:-0.5} after=${3:-}
  n=$((frames - 1))
  z="$z0*pow($z1/$z0,on/$n)"
  cx="($x0+($x1-$x0)*on/$n)"
  cyy="($y0+($y1-$y0)*on/$n)"
  save "$name" -i "$image" -filter_complex "[0:v]format=rgb24,scale=2560:1440:force_original_aspect_ratio=increase:flags=bicubic,crop=2560:1440:(iw-ow)/2:(ih-oh)*$cy,zoompan=z='$z':x='clip($cx*iw-iw/zoom/2,0,iw-iw/zoom)':y='clip($cyy*ih-ih/zoom/2,0,ih-ih/zoom)':d=$frames:s=640x360:fps=25$after"
  echo "$half $kind $name clips/$name.mkv" >>"$list"
}

synthetic() { # synthetic HALF KIND NAME LAVFI-SOURCE
  save "$3" -f lavfi -i "$4"
  echo "$1 $2 $3 clips/$3.mkv" >>"$list"
}

#    half       kind      name          picture                       zoom     centre x   centre y
shot tuning     pan       garden-pan    "$mate/Garden.jpg"            1.3 1.3  0.3 0.7    0.5 0.5
shot validation pan       motorbike-pan "$sk/motorcycle_left.png"     1.4 1.4  0.7 0.3    0.5 0.45
shot tuning     zoom      flower-zoom   "$mate/YellowFlower.jpg"      1 2      0.5 0.65   0.5 0.55
shot validation zoom      coffee-zoom   "$sk/coffee.png"              2.2 1    0.45 0.5   0.4 0.5
shot tuning     face      camera-face   "$sk/camera.png"              1 2.2    0.5 0.47   0.5 0.3  0.1
shot validation face      astro-face    "$sk/astronaut.png"           1 2.5    0.5 0.43   0.5 0.38 0
shot tuning     cartoon   desert-zoom   "$ukui/desert.png"            1 1.5    0.5 0.6    0.5 0.55
shot validation cartoon   chalk-pan     "$pingus/story/story4.png"    1.25 1.25 0.35 0.65 0.5 0.5
shot tuning     text      page-pan      "$sk/page.png"                1.8 1.8  0.25 0.75  0.45 0.55
shot tuning     dark      hubble-pan    "$sk/hubble_deep_field.jpg"   1.3 1.3  0.35 0.65  0.5 0.5
shot validation dark      rocket-zoom   "$sk/rocket.jpg"              1 1.6    0.5 0.5    0.5 0.6
shot validation saturated flower-pan    "$mate/FreshFlower.jpg"       1.3 1.3  0.65 0.35  0.45 0.55
shot tuning     texture   meadow-pan    "$mate/GreenMeadow.jpg"       1.2 1.2  0.3 0.7    0.5 0.5
shot validation texture   drops-zoom    "$mate/RainDrops.jpg"         1.5 1    0.5 0.5    0.5 0.5
shot tuning     fast      wings-fast    "$mate/TwoWings.jpg"          1.8 1.8  0.0 1.0    0.3 0.7
shot validation fast      mural-fast    "$root/usr/share/backgrounds/mate/abstract/Elephants.jpg" \
                                                                      3 1.2    0.2 0.7    0.3 0.6
shot tuning     still     ladybird-still "$mate/LadyBird.jpg"         1 1      0.5 0.5    0.5 0.5
shot validation still     cat-still     "$sk/chelsea.png"             1 1      0.5 0.5    0.5 0.5
shot tuning     fade      storm-fade    "$mate/Storm.jpg"             1.1 1.15 0.5 0.5    0.5 0.5 0.5 \
  ",fade=t=out:st=1:d=6"
shot validation fade      retina-fade   "$sk/retina.jpg"              1.2 1.1  0.5 0.5    0.5 0.5 0.5 \
  ",fade=t=in:st=0:d=6"
synthetic tuning saturated testsrc "testsrc2=size=640x360:rate=25"
# The gradients are our own formulas over a blank source (geq: X, Y the pixel, T the time in
# seconds), so that they are the same on every run and machine: a linear blend of two colours
# whose direction turns slowly, and a radial blend of three whose centre drifts.
linear="p=clip(((X-320)*cos(0.5+0.06*T)+(Y-180)*sin(0.5+0.06*T))/370+0.5,0,1)"
radial="p=clip(hypot(X-320-90*sin(0.2*T),Y-180-40*cos(0.15*T))/330,0,1)"
blend() { # blend C0 C1 C2: one channel, C0 at p = 0 to C1 at 0.5 to C2 at 1
  echo "st(0,$1+($2-$1)*clip(2*ld(1),0,1)+($3-$2)*clip(2*ld(1)-1,0,1))"
}
gradient() { # gradient FORMULA R0,R1,R2 G0,G1,G2 B0,B1,B2: the geq filter
  f="st(1,$(echo "$1" | sed 's/^p=//'))"
  r=$(echo "$2" | tr , ' ') g=$(echo "$3" | tr , ' ') b=$(echo "$4" | tr , ' ')
  # shellcheck disable=SC2086
  echo "color=c=black:size=640x360:rate=25,format=gbrp,geq=r='$f;$(blend $r)':g='$f;$(blend $g)':b='$f;$(blend $b)'"
}
synthetic tuning gradient gradient-a "$(gradient "$linear" 230,150,40 120,140,90 40,120,200)"
synthetic validation gradient gradient-b "$(gradient "$radial" 250,120,30 220,60,120 30,160,110)"

# Screen content: a grid of icons, a title and a column of text scrolling past.
if [ ! -s "$dir/clips/screen.mkv" ]; then
  icons="$dir/icons"
  rm -rf "$icons" && mkdir -p "$icons"
  i=0
  for f in $(find "$root/usr/share/icons/Adwaita/48x48/legacy" -name '*.png' ! -name '*symbolic*' |
    LC_ALL=C sort | awk 'NR % 9 == 1' | head -30); do
    i=$((i + 1))
    cp "$f" "$icons/$(printf %03d $i).png"
  done
  ffmpeg -v error -nostdin -y -framerate 1 -i "$icons/%03d.png" \
    -vf "format=rgba,tile=5x6:padding=8:margin=8:color=white" -frames:v 1 "$icons/grid.png"
  awk 'BEGIN { for (i = 1; i <= 60; ++i) printf "%3d  item_%02d.txt   %5d bytes  modified %02d:%02d\n", i, i, i * 1373 % 90000, i % 24, i * 7 % 60 }' >"$icons/lines.txt"
fi
save screen -f lavfi -i "color=c=0xf4f4f4:size=640x360:rate=25" -i "$dir/icons/grid.png" \
  -filter_complex "[0:v][1:v]overlay=10:40,drawbox=x=0:y=0:w=640:h=30:color=0x2a5b9a:t=fill,drawtext=fontfile=$font:text='Files - sorvel':x=12:y=7:fontsize=16:fontcolor=white,drawtext=fontfile=$font:textfile=$dir/icons/lines.txt:x=330:y=330-t*18:fontsize=11:fontcolor=0x202020:line_spacing=4"
echo "validation text screen clips/screen.mkv" >>"$list"

# The photograph clips joined and cut to 30 s, for the encoder's whole-process speed.
if [ ! -s "$dir/photo30.mkv" ]; then
  ffmpeg -v error -nostdin -y -i "$dir/clips/garden-pan.mkv" -i "$dir/clips/motorbike-pan.mkv" \
    -i "$dir/clips/flower-zoom.mkv" -i "$dir/clips/coffee-zoom.mkv" \
    -filter_complex "[0:v][1:v][2:v][3:v]concat=n=4:v=1:a=0" -t 30 -pix_fmt yuv420p \
    -c:v libx264 -crf 14 -preset fast -fflags +bitexact "$dir/photo30.tmp.mkv"
  mv "$dir/photo30.tmp.mkv" "$dir/photo30.mkv"
fi

sort -k2,2 -k1,1r "$list" >"$dir/corpus.list"
rm -f "$list"
echo "corpus: $(wc -l <"$dir/corpus.list") clips in $dir"
