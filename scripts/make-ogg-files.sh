#!/usr/bin/env bash
# Makes a named set of Ogg Vorbis files with other encoders than ours (oggenc,
# sox, FFmpeg), for the checks that need them:
#   interop  the interoperability matrix (tests/interop): files of many
#            encoders and shapes, plus those the demuxer is expected to treat
#            differently from other players (chained, multiplexed, headers
#            past the 40,960-byte window, damaged);
#   compare  the cross-target comparison (scripts/compare-targets.sh): the
#            built-in example decoded by ogghost, then encoded by oggenc at
#            other qualities, rates, channel counts and bit-rate modes;
#   bench    the benchmarks' files (scripts/bench.sh): a square wave sweeping
#            110 to 880 Hz, 10 s to 60 min, at a few qualities.
#
# Usage: scripts/make-ogg-files.sh [--jobs N] [--ogghost PATH] SET OUT-DIR
#   --jobs     files made at once (default: the number of processors)
#   --ogghost  the built tool whose example the compare set re-encodes
# Installs the set's packages (scripts/install.sh SET). Files are kept: a
# second run makes only what is missing, and starts afresh when the set's
# recipe, an encoder's version or (compare) the example changed.
# OUT-DIR/manifest.tsv lists every file with its kinds (interop) or its
# recipe. The interop kinds:
#   plain        one link, one logical stream, undamaged
#   comments     the comment header carries user comments
#   chained      several links, one after another
#   multiplexed  several logical streams side by side
#   window       the header set ends past the first 40,960 bytes
#   truncated    the file ends inside a page
#   corrupt      one byte of a page is wrong
#   offset       the first granule position is not where the audio starts
#   bitrate      the nominal bit rate is 0 or below, or far from the real one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [--jobs N] [--ogghost PATH] interop|compare|bench OUT-DIR" >&2
  exit 2
}
jobs=$(nproc)
ogghost=""
while [[ ${1-} == --* ]]; do
  case $1 in
    --jobs) jobs=${2:?--jobs needs a number} ;;
    --ogghost) ogghost=${2:?--ogghost needs a path} ;;
    *) usage ;;
  esac
  shift 2
done
(($# == 2)) || usage
set_name=$1
out=$2
# The encoders each set runs: their versions are part of its stamp.
case $set_name in
  interop) tools=(oggenc sox ffmpeg) ;;
  compare)
    tools=(oggenc)
    [[ -x $ogghost ]] || { echo "$0: the compare set needs --ogghost PATH" >&2; exit 2; }
    ;;
  bench) tools=(oggenc sox) ;;
  *) usage ;;
esac

# --- interop ------------------------------------------------------------------
# name<TAB>kinds, one file each.
interop_files() {
  local r q c
  for r in 8000 11025 16000 22050 32000 44100 48000 88200 96000; do
    printf 'oggenc-rate-%s\tplain\n' "$r"
  done
  for c in 1 6 8; do printf 'oggenc-channels-%s\tplain\n' "$c"; done
  for q in -1 0 1 2 3 4 5 6 7 8 9 10; do printf 'oggenc-q%s\tplain\n' "$q"; done
  printf 'oggenc-managed-128k\tplain\n'
  printf 'oggenc-average-96k\tplain\n'
  printf 'oggenc-constant-64k\tplain\n'
  printf 'oggenc-tags\tplain,comments\n'
  printf 'oggenc-q8-silence\tplain,bitrate\n'
  printf 'oggenc-length-1ms\tplain\n'
  printf 'oggenc-length-10ms\tplain\n'
  printf 'oggenc-length-100ms\tplain\n'
  printf 'oggenc-length-60s\tplain\n'
  printf 'oggenc-length-30min\tplain\n'
  printf 'sox-q3\tplain,comments\n'
  printf 'sox-mono-22050\tplain,comments\n'
  printf 'ffmpeg-libvorbis-q5\tplain,comments\n'
  printf 'ffmpeg-libvorbis-128k\tplain,comments\n'
  printf 'ffmpeg-libvorbis-6ch\tplain,comments\n'
  printf 'ffmpeg-native\tplain,comments,bitrate\n'
  printf 'ffmpeg-native-length-10ms\tplain,comments,bitrate\n'
  printf 'chained-44100-stereo-22050-mono\tchained\n'
  printf 'multiplexed-theora-vorbis\tmultiplexed,comments\n'
  printf 'comment-30k-fits-window\tplain,comments\n'
  printf 'picture-past-window\twindow,comments\n'
  printf 'ffmpeg-cut-from-2s\toffset,comments\n'
  printf 'truncated-in-page\ttruncated\n'
  printf 'corrupt-byte\tcorrupt\n'
}

# A test signal on stdout as WAV: pink noise with a sweep and a tremolo in
# every channel, so that the encoders spend about their nominal bit rate
# (as on music) and the channels differ.
interop_signal() {  # rate channels seconds
  local rate=$1 channels=$2 seconds=$3 noise=() sweep=() i
  for ((i = 0; i < channels; i++)); do
    noise+=(pinknoise)
    sweep+=(sine mix "$((200 + 150 * i))-$((rate * 2 / 5))")
  done
  sox -V1 -R -n -t wav -r "$rate" -c "$channels" -b 16 - synth "$seconds" "${noise[@]}" \
    synth "$seconds" "${sweep[@]}" tremolo 3 40 gain -6
}

interop_oggenc() {  # target rate channels seconds oggenc-options...
  local target=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  interop_signal "$rate" "$channels" "$seconds" | oggenc -Q "$@" -o "$target" -
}

interop_ffmpeg() {  # target rate channels seconds ffmpeg-output-options...
  local target=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  interop_signal "$rate" "$channels" "$seconds" >"$target.wav"
  ffmpeg -nostdin -v error -y -i "$target.wav" "$@" -f ogg "$target"
  rm -f "$target.wav"
}

# A FLAC picture block (as METADATA_BLOCK_PICTURE carries it) around
# `size` bytes of image data, base64 on stdout.
interop_picture_comment() {  # size
  local size=$1 mime=image/png
  {
    printf '\x00\x00\x00\x03'                               # front cover
    printf "\\x00\\x00\\x00\\x$(printf %02x ${#mime})%s" "$mime"
    printf '\x00\x00\x00\x00'                               # no description
    printf '\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x18\x00\x00\x00\x00'
    printf '%b' "\\x$(printf %02x $((size >> 24 & 255)))\\x$(printf %02x $((size >> 16 & 255)))"
    printf '%b' "\\x$(printf %02x $((size >> 8 & 255)))\\x$(printf %02x $((size & 255)))"
    head -c "$size" /dev/zero | tr '\0' '\x89'
  } | base64 -w0
}

interop_file() {  # name target
  local name=$1 tmp=$2
  case $name in
    oggenc-rate-*) interop_oggenc "$tmp" "${name#oggenc-rate-}" 2 2 -q 3 ;;
    oggenc-channels-*) interop_oggenc "$tmp" 48000 "${name#oggenc-channels-}" 2 -q 4 ;;
    # A nominal bit rate far above the real one: silence at a high quality,
    # long enough for the estimate to be far short of the end.
    oggenc-q8-silence)
      sox -V1 -D -n -t wav -r 44100 -c 2 -b 16 - trim 0 30 | oggenc -Q -q 8 -o "$tmp" -
      ;;
    oggenc-q*) interop_oggenc "$tmp" 44100 2 3 -q "${name#oggenc-q}" ;;
    oggenc-managed-128k) interop_oggenc "$tmp" 44100 2 4 --managed -b 128 -m 96 -M 160 ;;
    oggenc-average-96k) interop_oggenc "$tmp" 44100 2 4 -b 96 ;;
    oggenc-constant-64k) interop_oggenc "$tmp" 32000 2 4 --managed -b 64 -m 64 -M 64 ;;
    oggenc-tags) interop_oggenc "$tmp" 44100 2 2 -q 3 -t "A Title" -a "An Artist" -l "An Album" -N 7 ;;
    oggenc-length-1ms) interop_oggenc "$tmp" 44100 2 0.001 -q 3 ;;
    oggenc-length-10ms) interop_oggenc "$tmp" 44100 2 0.01 -q 3 ;;
    oggenc-length-100ms) interop_oggenc "$tmp" 44100 2 0.1 -q 3 ;;
    oggenc-length-60s) interop_oggenc "$tmp" 44100 2 60 -q 2 ;;
    # Long and cheap: the one file that exercises the duration measurement
    # over a large file.
    oggenc-length-30min) interop_oggenc "$tmp" 8000 1 1800 -q -1 ;;
    sox-q3) interop_signal 44100 2 3 | sox -V1 -t wav - -C 3 -t ogg "$tmp" ;;
    sox-mono-22050) interop_signal 22050 1 3 | sox -V1 -t wav - -C 5 -t ogg "$tmp" ;;
    ffmpeg-libvorbis-q5) interop_ffmpeg "$tmp" 44100 2 3 -c:a libvorbis -q:a 5 ;;
    ffmpeg-libvorbis-128k) interop_ffmpeg "$tmp" 48000 2 3 -c:a libvorbis -b:a 128k ;;
    ffmpeg-libvorbis-6ch) interop_ffmpeg "$tmp" 48000 6 3 -c:a libvorbis -q:a 3 ;;
    # The native encoder writes a nominal bit rate of 0.
    ffmpeg-native) interop_ffmpeg "$tmp" 44100 2 3 -c:a vorbis -strict experimental ;;
    ffmpeg-native-length-10ms) interop_ffmpeg "$tmp" 44100 2 0.01 -c:a vorbis -strict experimental ;;
    chained-44100-stereo-22050-mono)
      interop_oggenc "$tmp.1" 44100 2 2 -q 3 -s 1001
      interop_oggenc "$tmp.2" 22050 1 3 -q 1 -s 2002
      cat "$tmp.1" "$tmp.2" >"$tmp"
      rm -f "$tmp.1" "$tmp.2"
      ;;
    multiplexed-theora-vorbis)
      ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=15 \
        -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 \
        -c:v libtheora -q:v 5 -c:a libvorbis -q:a 3 -f ogg "$tmp"
      ;;
    # A comment header of about 30,000 bytes: the setup header still ends
    # inside the window.
    comment-30k-fits-window)
      interop_oggenc "$tmp" 44100 2 2 -q 3 -c "COMMENT=$(head -c 30000 /dev/zero | tr '\0' 'x')"
      ;;
    # A cover picture of 48,000 bytes pushes the setup header past it.
    picture-past-window)
      interop_oggenc "$tmp" 44100 2 2 -q 3 -c "METADATA_BLOCK_PICTURE=$(interop_picture_comment 48000)"
      ;;
    # The last 3 s of a file, copied with its timestamps: the first granule
    # position is about 2 s of samples, not 0.
    ffmpeg-cut-from-2s)
      interop_oggenc "$tmp.full" 44100 2 5 -q 3
      ffmpeg -nostdin -v error -y -ss 2 -i "$tmp.full" -c copy -copyts -f ogg "$tmp"
      rm -f "$tmp.full"
      ;;
    truncated-in-page)
      interop_oggenc "$tmp.full" 44100 2 5 -q 3
      # Cut 1,000 bytes into the page that holds the file's 70 % mark.
      local cut
      cut=$(($(stat -c %s "$tmp.full") * 7 / 10))
      head -c "$cut" "$tmp.full" >"$tmp"
      rm -f "$tmp.full"
      ;;
    corrupt-byte)
      interop_oggenc "$tmp" 44100 2 5 -q 3
      local at
      at=$(($(stat -c %s "$tmp") / 2))
      printf '\x5a' | dd of="$tmp" bs=1 seek="$at" conv=notrunc status=none
      ;;
    *)
      echo "make-ogg-files: unknown file $name" >&2
      return 1
      ;;
  esac
}

# --- compare ------------------------------------------------------------------
# name<TAB>oggenc options, applied to the decoded example.
compare_files() {
  printf 'stereo-q1\t-q 1\n'
  printf 'mono-22k-q6\t-q 6 --resample 22050 --downmix\n'
  printf 'managed-96k\t--managed -b 96\n'
  printf 'stereo-8k\t-q 3 --resample 8000\n'
}

# The example as ogghost decodes it, once for every file; its checksum is
# part of the set's stamp.
compare_prepare() {
  "$ogghost" decode -o "$work/example.wav" >/dev/null
  sha256sum "$work/example.wav" | cut -d' ' -f1
}

compare_file() {  # name target
  local options
  options=$(compare_files | awk -F'\t' -v name="$1" '$1 == name { print $2 }')
  # shellcheck disable=SC2086 # the recipe's words
  oggenc -Q $options -o "$2" "$work/example.wav"
}

# --- bench --------------------------------------------------------------------
# name<TAB>seconds oggenc-options. Synthetic stereo 44.1 kHz PCM: a square
# wave sweeping 110 to 880 Hz over the whole file, so the bit rate drifts
# along it as it does with music and no two packets are alike. (Pure noise
# encodes far below the nominal bit rate at -q 3, which no music does; see
# bench/README.md on why that ratio matters.) Beyond the four files the
# targets are set on: the same signal with managed bit rate at 112 kbit/s,
# where the real bit rate matches the nominal one in the header, to show
# what the duration measurement costs then.
bench_files() {
  printf 'q3-10s\t10 -q 3\n'
  printf 'q3-5min\t300 -q 3\n'
  printf 'q10-5min\t300 -q 10\n'
  printf 'q3-60min\t3600 -q 3\n'
  printf 'managed112-5min\t300 --managed -b 112\n'
}

bench_prepare() { :; }

bench_file() {  # name target
  local seconds options
  read -r seconds options < <(bench_files | awk -F'\t' -v name="$1" '$1 == name { print $2 }')
  # -R: sox dithers the 16-bit output with fresh random noise on every run
  # without it, and then no two runs make the same file (sizes, packets).
  # shellcheck disable=SC2086 # the recipe's words
  sox -R -q -n -r 44100 -c 2 -b 16 -t wav - synth "$seconds" square 110-880 vol 0.3 2>/dev/null |
    oggenc -Q $options -o "$2" -
}

# --- the set ------------------------------------------------------------------
# Each set has its functions, named SET_*: SET_files lists the files (name,
# a tab, then kinds or recipe), SET_file NAME TARGET makes one, and
# SET_prepare does what all its files share, printing what the stamp should
# also depend on.
interop_prepare() { :; }

make_one() {  # name
  local name=$1 target="$out/$1.ogg" tmp="$work/$1.ogg"
  [[ -s $target ]] && return 0
  rm -f "$tmp"
  "${set_name}_file" "$name" "$tmp"
  mv "$tmp" "$target"
}

"$root/scripts/install.sh" "$set_name"
mkdir -p "$out"
work=$out/.tmp
rm -rf "$work"
mkdir -p "$work"
functions=$(declare -F | awk '{ print $3 }' | grep "^${set_name}_")
stamp=$({
  # shellcheck disable=SC2086 # one function name a word
  declare -f $functions
  "${set_name}_prepare"
  for tool in "${tools[@]}"; do
    case $tool in
      ffmpeg) ffmpeg -version ;;
      *) "$tool" --version ;;
    esac 2>&1 | head -1
  done
} | sha256sum | cut -d' ' -f1)
if [[ ! -f $out/.stamp || $(cat "$out/.stamp") != "$stamp" ]]; then
  rm -f "$out"/*.ogg "$out/manifest.tsv"
  echo "$stamp" >"$out/.stamp"
fi

before=$(find "$out" -maxdepth 1 -name '*.ogg' | wc -l)
export out work set_name
# shellcheck disable=SC2086,SC2163 # one function name a word
export -f make_one $functions
# shellcheck disable=SC2016 # $1 is the inner shell's, expanded there
"${set_name}_files" | cut -f1 |
  xargs -P "$jobs" -I{} bash -c 'set -euo pipefail; make_one "$1"' _ {}
"${set_name}_files" >"$out/manifest.tsv.new"
mv "$out/manifest.tsv.new" "$out/manifest.tsv"
rm -rf "$work"
total=$(find "$out" -maxdepth 1 -name '*.ogg' | wc -l)
echo "make-ogg-files: $set_name: $total files in $out ($((total - before)) made)"
