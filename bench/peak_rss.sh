#!/usr/bin/env bash
# Peak resident size of one converter run over a large event (default 32 channels of 61,440 samples,
# diagnostic acquisitions and vehicles), held against 4 times the input's inflated payload plus 32 MB.
#   bench/peak_rss.sh [CHANNELS SAMPLES]      (uses build/, or $BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x /usr/bin/time ] || scripts/install-deps
if [ ! -x "$build/telvo_ec/telvo_ec" ] || [ ! -x "$build/tests/telvo_ec_make_examples" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target telvo_ec telvo_ec_make_examples >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
payload=$("$build/tests/telvo_ec_make_examples" --large "$work/in" "$@" | awk '/^payload_bytes/ {print $2}')
converter=$(realpath "$build/telvo_ec/telvo_ec")
(cd "$work" && /usr/bin/time -v "$converter" 'in/*.event' out --diag --confs -d 30 2>time.txt >/dev/null) || {
  cat "$work/time.txt"; exit 1; }
peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
limit_kb=$(( (4 * payload + 32 * 1024 * 1024) / 1024 ))
echo "inflated payload: $((payload / 1024)) kB; peak resident size: $peak_kb kB; limit: $limit_kb kB"
if [ "$peak_kb" -gt "$limit_kb" ]; then
  echo "peak_rss: over the limit"
  exit 1
fi
