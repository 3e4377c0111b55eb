#!/usr/bin/env bash
# A flight spread over two jobs with GNU parallel, as over two machines: each
# job renders its own --frames A:B into one folder, and together they give
# the very frames of one whole run, byte for byte.
# Arguments: the renderer, a map file whose map 4 lies three zooms deep.
set -euo pipefail
render=$1
map=$2
if ! command -v parallel >/dev/null; then
  echo "GNU parallel is not installed (scripts/install-deps --with-tests installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flight=(--flight 4 --width 384 --fps 1 --jobs 1)

"$render" "${flight[@]}" "$map" "$work/whole" 2>"$work/whole.log"
frames=$(find "$work/whole" -name 'frame_*.png' | wc -l)
[ "$frames" -ge 10 ] || { echo "FAIL: the whole run made $frames frames"; exit 1; }
half=$((frames / 2))

parallel --will-cite --halt now,fail=1 -j 2 "$render" "${flight[@]}" --frames {} "$map" "$work/split" \
  ::: "0:$((half - 1))" "$half:$((frames - 1))" 2>"$work/split.log" || {
  echo "FAIL: a job failed"; cat "$work/split.log"; exit 1
}
if ! diff -r "$work/whole" "$work/split"; then
  echo "FAIL: the split run's frames differ from the whole run's"
  exit 1
fi
echo "ok: $frames frames, split at $half over two jobs, equal the whole run's byte for byte"
