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

python3 - "$app/sample.tlv" "$work" "${sets[@]}" <<'EOF'
import sys

def header(tag, length):
    t = tag.to_bytes((tag.bit_length() + 7) // 8, "big")
    if length < 0x80:
        return t + bytes([length])
    n = length.to_bytes((length.bit_length() + 7) // 8, "big")
    return t + bytes([0x80 | len(n)]) + n

def tlv(tag, value):
    return header(tag, len(value)) + value

def count(data):
    items, i = 0, 0
    while i < len(data):
        first = data[i]
        j = i + 1
        if first & 0x1F == 0x1F:
            while data[j] & 0x80:
                j += 1
            j += 1
        length = data[j]
        j += 1
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(data[j:j + n], "big")
            j += n
        items += 1
        if first & 0x20:
            items += count(data[j:j + length])
        i = j + length
    return items

sample = open(sys.argv[1], "rb").read()
work = sys.argv[2]
for spec in sys.argv[3:]:
    name, items = spec.split(":")
    out = bytearray(sample)
    records = max(0, (int(items) - count(sample)) // 5) if int(items) else 0
    for i in range(records):
        # A distinct card-number start each: the records' identity keeps every one of them.
        fields = (tlv(0xDF8111, b"%d" % (1000000 + i)) + tlv(0xDF8112, bytes([1 + i % 3])) +
                  tlv(0xDF8113, b"Card %05d" % (i % 100000)) +
                  tlv(0xDF8114, (5000000 + i).to_bytes(4, "little")))
        out += tlv(0xFF8110, fields)
    open("%s/%s.tlv" % (work, name), "wb").write(out)
    open("%s/%s.items" % (work, name), "w").write(str(count(bytes(out))))
EOF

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
    if ! /usr/bin/time -f "%e %M" -o "$work/time.out" "${argv[@]}" >/dev/null 2>"$work/err.out"; then
      echo "failed: ${argv[*]}" >&2
      cat "$work/err.out" >&2
      exit 1
    fi
    read -r t m <"$work/time.out"
    times+=("$t")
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
        ratio = ta > 0 ? sprintf("%.2f", t / ta) : "-"
        per = n == "sample" ? "-" : sprintf("%.0f", (m - base) * 1024 / items)
        printf "%-10s %-6s %9d %10.2f %9s %10.1f %9s\n", c, n, items, t, ratio, m / 1024, per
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
