#!/usr/bin/env bash
# Peak resident size of converter runs, each held against its bound:
# - one large event (default 32 channels of 61,440 samples, diagnostic acquisitions and vehicles), against
#   4 times its inflated payload plus 32 MiB;
# - crafted events (tiny records by the million, a payload that inflates to 5 GiB, a false raw size), each
#   against the bound that telvo_ec_make_examples --hostile prints for it: 4 times its payload plus 64 MiB,
#   or 4 times the file for a payload that is never complete. Every crafted file must be skipped or
#   converted, and the run must end with status 0.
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
converter=$(realpath "$build/telvo_ec/telvo_ec")
failed=0

# Runs the converter on one pattern from $work; prints the peak in kB.
peak_of() {
  (cd "$work" && /usr/bin/time -v "$converter" "$@" out -d 30 2>time.txt >/dev/null) || {
    cat "$work/time.txt" >&2; echo "peak_rss: the run failed" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt"
}

check() {  # name peak_kb limit_bytes
  local limit_kb=$(($3 / 1024)) verdict=ok
  [ "$2" -gt "$limit_kb" ] && { verdict="OVER THE LIMIT"; failed=1; }
  printf '%-22s peak %9s kB   limit %9s kB   %s\n' "$1" "$2" "$limit_kb" "$verdict"
}

payload=$("$build/tests/telvo_ec_make_examples" --large "$work/in" "$@" | awk '/^payload_bytes/ {print $2}')
check "large event" "$(peak_of 'in/*.event' --diag --confs)" $((4 * payload + 32 * 1024 * 1024))

"$build/tests/telvo_ec_make_examples" --hostile "$work/hostile" >"$work/hostile.txt"
while read -r name limit; do
  check "$name" "$(peak_of "hostile/$name")" "$limit"
done <"$work/hostile.txt"
exit $failed
