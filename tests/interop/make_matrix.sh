#!/usr/bin/env bash
# Makes the interoperability matrix: Ogg Vorbis files written by other
# encoders (oggenc, sox, FFmpeg's two Vorbis encoders), plus the files the
# demuxer is expected to treat differently from other players (chained,
# multiplexed, headers past the 40,960-byte window, damaged).
#
# Usage: make_matrix.sh OUT_DIR [JOBS]
#
# Files are made in parallel and kept: a second run makes only what is
# missing, and starts afresh when this script or an encoder's version
# changed. OUT_DIR/manifest.tsv lists every file with its kinds:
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

out=${1:?usage: make_matrix.sh OUT_DIR [JOBS]}
jobs=${2:-$(nproc)}
self=$(readlink -f "$0")

# name<TAB>kinds, one file each.
matrix() {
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
signal() {  # rate channels seconds
  local rate=$1 channels=$2 seconds=$3 noise=() sweep=() i
  for ((i = 0; i < channels; i++)); do
    noise+=(pinknoise)
    sweep+=(sine mix "$((200 + 150 * i))-$((rate * 2 / 5))")
  done
  sox -V1 -R -n -t wav -r "$rate" -c "$channels" -b 16 - synth "$seconds" "${noise[@]}" \
    synth "$seconds" "${sweep[@]}" tremolo 3 40 gain -6
}

oggenc_file() {  # target rate channels seconds oggenc-options...
  local target=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  signal "$rate" "$channels" "$seconds" | oggenc -Q "$@" -o "$target" -
}

ffmpeg_file() {  # target rate channels seconds ffmpeg-output-options...
  local target=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  signal "$rate" "$channels" "$seconds" >"$target.wav"
  ffmpeg -nostdin -v error -y -i "$target.wav" "$@" -f ogg "$target"
  rm -f "$target.wav"
}

# A FLAC picture block (as METADATA_BLOCK_PICTURE carries it) around
# `size` bytes of image data, base64 on stdout.
picture_comment() {  # size
  local size=$1 mime=image/png
  {
    printf '\x00\x00\x00\x03'                               # front cover
    printf "\\x00\\x00\\x00\\x$(printf %02x ${#mime})%s" "$mime"
    printf '\x00\x00\x00\x00'                               # no description
    printf '\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x18\x00\x00\x00\x00'
    printf "\\x$(printf %02x $((size >> 24 & 255)))\\x$(printf %02x $((size >> 16 & 255)))"
    printf "\\x$(printf %02x $((size >> 8 & 255)))\\x$(printf %02x $((size & 255)))"
    head -c "$size" /dev/zero | tr '\0' '\x89'
  } | base64 -w0
}

make_one() {  # name
  local name=$1 target="$out/$1.ogg" tmp="$out/.tmp/$1.ogg"
  [[ -s $target ]] && return 0
  mkdir -p "$out/.tmp"
  rm -f "$tmp"
  case $name in
    oggenc-rate-*) oggenc_file "$tmp" "${name#oggenc-rate-}" 2 2 -q 3 ;;
    oggenc-channels-*) oggenc_file "$tmp" 48000 "${name#oggenc-channels-}" 2 -q 4 ;;
    # A nominal bit rate far above the real one: silence at a high quality.
    oggenc-q8-silence)
      sox -V1 -D -n -t wav -r 44100 -c 2 -b 16 - trim 0 4 | oggenc -Q -q 8 -o "$tmp" -
      ;;
    oggenc-q*) oggenc_file "$tmp" 44100 2 3 -q "${name#oggenc-q}" ;;
    oggenc-managed-128k) oggenc_file "$tmp" 44100 2 4 --managed -b 128 -m 96 -M 160 ;;
    oggenc-average-96k) oggenc_file "$tmp" 44100 2 4 -b 96 ;;
    oggenc-constant-64k) oggenc_file "$tmp" 32000 2 4 --managed -b 64 -m 64 -M 64 ;;
    oggenc-tags) oggenc_file "$tmp" 44100 2 2 -q 3 -t "A Title" -a "An Artist" -l "An Album" -N 7 ;;
    oggenc-length-1ms) oggenc_file "$tmp" 44100 2 0.001 -q 3 ;;
    oggenc-length-10ms) oggenc_file "$tmp" 44100 2 0.01 -q 3 ;;
    oggenc-length-100ms) oggenc_file "$tmp" 44100 2 0.1 -q 3 ;;
    oggenc-length-60s) oggenc_file "$tmp" 44100 2 60 -q 2 ;;
    # Long and cheap: the one file that exercises the duration measurement
    # over a large file.
    oggenc-length-30min) oggenc_file "$tmp" 8000 1 1800 -q -1 ;;
    sox-q3) signal 44100 2 3 | sox -V1 -t wav - -C 3 -t ogg "$tmp" ;;
    sox-mono-22050) signal 22050 1 3 | sox -V1 -t wav - -C 5 -t ogg "$tmp" ;;
    ffmpeg-libvorbis-q5) ffmpeg_file "$tmp" 44100 2 3 -c:a libvorbis -q:a 5 ;;
    ffmpeg-libvorbis-128k) ffmpeg_file "$tmp" 48000 2 3 -c:a libvorbis -b:a 128k ;;
    ffmpeg-libvorbis-6ch) ffmpeg_file "$tmp" 48000 6 3 -c:a libvorbis -q:a 3 ;;
    # The native encoder writes a nominal bit rate of 0.
    ffmpeg-native) ffmpeg_file "$tmp" 44100 2 3 -c:a vorbis -strict experimental ;;
    ffmpeg-native-length-10ms) ffmpeg_file "$tmp" 44100 2 0.01 -c:a vorbis -strict experimental ;;
    chained-44100-stereo-22050-mono)
      oggenc_file "$tmp.1" 44100 2 2 -q 3 -s 1001
      oggenc_file "$tmp.2" 22050 1 3 -q 1 -s 2002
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
      oggenc_file "$tmp" 44100 2 2 -q 3 -c "COMMENT=$(head -c 30000 /dev/zero | tr '\0' 'x')"
      ;;
    # A cover picture of 48,000 bytes pushes the setup header past it.
    picture-past-window)
      oggenc_file "$tmp" 44100 2 2 -q 3 -c "METADATA_BLOCK_PICTURE=$(picture_comment 48000)"
      ;;
    # The last 3 s of a file, copied with its timestamps: the first granule
    # position is about 2 s of samples, not 0.
    ffmpeg-cut-from-2s)
      oggenc_file "$tmp.full" 44100 2 5 -q 3
      ffmpeg -nostdin -v error -y -ss 2 -i "$tmp.full" -c copy -copyts -f ogg "$tmp"
      rm -f "$tmp.full"
      ;;
    truncated-in-page)
      oggenc_file "$tmp.full" 44100 2 5 -q 3
      # Cut 1,000 bytes into the page that holds the file's 70 % mark.
      local cut
      cut=$(($(stat -c %s "$tmp.full") * 7 / 10))
      head -c "$cut" "$tmp.full" >"$tmp"
      rm -f "$tmp.full"
      ;;
    corrupt-byte)
      oggenc_file "$tmp" 44100 2 5 -q 3
      local at
      at=$(($(stat -c %s "$tmp") / 2))
      printf '\x5a' | dd of="$tmp" bs=1 seek="$at" conv=notrunc status=none
      ;;
    *)
      echo "make_matrix: unknown file $name" >&2
      return 1
      ;;
  esac
  mv "$tmp" "$target"
}

mkdir -p "$out"
stamp=$({
  sha256sum "$self" | cut -d' ' -f1
  oggenc --version 2>&1 | head -1
  sox --version 2>&1 | head -1
  ffmpeg -version 2>&1 | head -1
} | sha256sum | cut -d' ' -f1)
if [[ ! -f $out/.stamp || $(cat "$out/.stamp") != "$stamp" ]]; then
  find "$out" -mindepth 1 -delete
  echo "$stamp" >"$out/.stamp"
fi

export out
export -f make_one signal oggenc_file ffmpeg_file picture_comment
matrix | cut -f1 | xargs -P "$jobs" -I{} bash -c 'set -euo pipefail; make_one "$1"' _ {}
matrix >"$out/manifest.tsv.new"
mv "$out/manifest.tsv.new" "$out/manifest.tsv"
rm -rf "$out/.tmp"
