#!/usr/bin/env bash
# Whole-process speed on the 2000 x 2000 card, side by side with OpenJPEG in one hyperfine run:
# sulcara-convert decoding and encoding WSQ against opj_decompress and opj_compress on the same
# picture.  Run on demand on a quiet machine (see uptime); needs hyperfine and libopenjp2-tools.
#   bench/card_vs_openjpeg.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-40}
for tool in hyperfine opj_compress opj_decompress; do
  command -v "$tool" >/dev/null || { echo "card_vs_openjpeg: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_card" "$work" >/dev/null
convert="$build/tools/sulcara-convert"
opj_compress -i "$work/card.pgm" -o "$work/card.j2k" -r 10.6667 >/dev/null
cd "$work"
hyperfine -N -w 3 -r "$runs" --export-markdown decode.md \
  "$convert card.wsq out.pgm" "opj_decompress -i card.j2k -o out_j2k.pgm"
hyperfine -N -w 3 -r "$runs" --export-markdown encode.md \
  "$convert card.pgm out.wsq" "opj_compress -i card.pgm -o out.j2k -r 10.6667"
cat decode.md encode.md
