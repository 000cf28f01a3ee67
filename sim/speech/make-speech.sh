#!/bin/sh
# Speaks each line of the phrase list into an AMR-NB file of 4.75 kbit/s frames (phrase1.amr, ...),
# and writes one of silence to pad the recordings with.
# Usage: make-speech.sh PHRASES OUTDIR
set -eu
phrases=$1
out=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

encode() {
    gst-launch-1.0 -q "$@" ! audioconvert ! audioresample \
        ! audio/x-raw,rate=8000,channels=1,format=S16LE ! amrnbenc band-mode=MR475 ! avmux_amr \
        ! filesink location="$out/$name.amr"
}

n=0
while IFS= read -r line; do
    [ -n "$line" ] || continue
    n=$((n + 1))
    name=phrase$n
    espeak-ng -v en-us -s 165 -w "$tmp/$name.wav" "$line"
    encode filesrc location="$tmp/$name.wav" ! wavparse
done < "$phrases"

name=silence
encode audiotestsrc wave=silence num-buffers=2 samplesperbuffer=800 \
    ! audio/x-raw,rate=8000,channels=1,format=S16LE
