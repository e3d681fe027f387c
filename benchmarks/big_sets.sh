#!/usr/bin/env bash
# Conversions of large parameter sets against a plain BER dump of the same file.
#
# Generates two sets (the bundled sample plus N card records of four fields each, every item
# known to the sample description: 125,000 and 500,000 items), then runs, in turn and several
# times each, `korvel big.tlv /xml`, `korvel big.tlv /x`, `korvel big.xml /t` and
# `openssl asn1parse -inform DER -i`. Prints per command and set the median wall time, its ratio
# to asn1parse of the same set, the median peak resident memory, the bytes per item above the
# same command's peak on the sample, and the growth from the small set to the large one.
#
# Usage: benchmarks/big_sets.sh [build directory (build/default)] [runs (5)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
runs=${2:-5}
app=$build/editor
for need in "$app/korvel" "$app/korvel.tli" "$app/sample.tlv" /usr/bin/time; do
  [ -e "$need" ] || { echo "missing: $need (build the korvel target, run scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The application directory as the tests set it up: the executable with its description,
# settings and error texts, so that nothing in the build tree is written.
mkdir -p "$work/app/PIECES"
cp "$app/korvel" "$app/korvel.tli" "$app/SETTINGS.INI" "$work/app/"
cp "$app/PIECES/ERRMSG.TLV" "$work/app/PIECES/"
korvel=$work/app/korvel

# name:items (about); the sample itself is the baseline.
sets=(sample:0 125k:125000 500k:500000)

for s in "${sets[@]}"; do
  name=${s%%:*}
  python3 benchmarks/make_big_set.py "$app/sample.tlv" "$work/$name.tlv" "${s#*:}" "$work/$name.items"
done

# Runs one command `runs` times in a fresh directory holding only its input; prints
# "seconds kilobytes" (medians).
measure() {
  local input=$1; shift
  local dir=$work/run
  local times=() mems=()
  for ((r = 0; r < runs; ++r)); do
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$input" "$dir/"
    local file=$dir/$(basename "$input")
    local argv=("$@")
    argv=("${argv[@]/@IN@/$file}")
    # time(1) gives the peak memory; its seconds have two decimals only, too coarse for a
    # ratio of two short runs, so the wall time is taken here.
    local start=$EPOCHREALTIME
    if ! /usr/bin/time -f "%M" -o "$work/time.out" "${argv[@]}" >/dev/null 2>"$work/err.out"; then
      echo "failed: ${argv[*]}" >&2
      cat "$work/err.out" >&2
      exit 1
    fi
    local end=$EPOCHREALTIME
    read -r m <"$work/time.out"
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.4f", e - s}')")
    mems+=("$m")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%s ", a[int((NR+1)/2)]}'
  printf '%s\n' "${mems[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# The XML parameter file each set is converted back from.
for s in "${sets[@]}"; do
  name=${s%%:*}
  mkdir -p "$work/xml"
  cp "$work/$name.tlv" "$work/xml/"
  "$korvel" "$work/xml/$name.tlv" /xml
  mv "$work/xml/$name.xml" "$work/$name.xml"
done

declare -A sec mem
commands=(asn1parse xml x t)
for s in "${sets[@]}"; do
  name=${s%%:*}
  for c in "${commands[@]}"; do
    case $c in
      asn1parse) result=$(measure "$work/$name.tlv" openssl asn1parse -inform DER -i -in @IN@) ;;
      xml) result=$(measure "$work/$name.tlv" "$korvel" @IN@ /xml) ;;
      x) result=$(measure "$work/$name.tlv" "$korvel" @IN@ /x) ;;
      t) result=$(measure "$work/$name.xml" "$korvel" @IN@ /t) ;;
    esac
    read -r sec[$c,$name] mem[$c,$name] <<<"$result"
  done
done

echo "runs: $runs, medians; peak = maximum resident set size of the whole process"
printf '%-10s %-6s %9s %10s %9s %10s %9s\n' command set items seconds "x asn1" "peak MB" "B/item"
for c in "${commands[@]}"; do
  for s in "${sets[@]}"; do
    name=${s%%:*}
    items=$(cat "$work/$name.items")
    awk -v c="$c" -v n="$name" -v items="$items" -v t="${sec[$c,$name]}" -v m="${mem[$c,$name]}" \
      -v ta="${sec[asn1parse,$name]}" -v base="${mem[$c,sample]}" 'BEGIN {
        ratio = n != "sample" && ta > 0 ? sprintf("%.2f", t / ta) : "-"
        per = n == "sample" ? "-" : sprintf("%.0f", (m - base) * 1024 / items)
        printf "%-10s %-6s %9d %10.3f %9s %10.1f %9s\n", c, n, items, t, ratio, m / 1024, per
      }'
  done
done
echo "growth 125k -> 500k (time, memory):"
for c in "${commands[@]}"; do
  awk -v c="$c" -v t1="${sec[$c,125k]}" -v t2="${sec[$c,500k]}" -v m1="${mem[$c,125k]}" \
    -v m2="${mem[$c,500k]}" 'BEGIN {
      printf "%-10s %6s %6.2f\n", c, (t1 > 0 ? sprintf("%.2f", t2 / t1) : "-"), m2 / m1
    }'
done
