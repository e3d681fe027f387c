#!/usr/bin/env python3
"""A large parameter set: the bundled sample plus card records FF8110 of four fields each, every
item known to the sample description.

Usage: make_big_set.py <sample.tlv> <out.tlv> <items> [<out.items>]

items is the size aimed at (0: the sample alone); the records are added at the top level, five
items each, each with its own card-number start so that the records' identity keeps every one.
With <out.items> the file's real item count is written there.
"""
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


def make(sample, items):
    out = bytearray(sample)
    records = max(0, (items - count(sample)) // 5) if items else 0
    for i in range(records):
        # A distinct card-number start each: the records' identity keeps every one of them.
        fields = (tlv(0xDF8111, b"%d" % (1000000 + i)) + tlv(0xDF8112, bytes([1 + i % 3])) +
                  tlv(0xDF8113, b"Card %05d" % (i % 100000)) +
                  tlv(0xDF8114, (5000000 + i).to_bytes(4, "little")))
        out += tlv(0xFF8110, fields)
    return bytes(out)


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    sample = open(argv[1], "rb").read()
    out = make(sample, int(argv[3]))
    open(argv[2], "wb").write(out)
    if len(argv) == 5:
        open(argv[4], "w").write(str(count(out)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
