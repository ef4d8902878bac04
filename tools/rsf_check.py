#!/usr/bin/env python3
"""Reads a scan-result file (.rsf) without the program: checks its header,
walks its sections and expands their blocks with the standard library's zlib.

    rsf_check.py FILE [--dump DIR]

Prints a JSON summary of the header and every section. With --dump, each
section's byte stream is written to DIR/<n>-<identifier>.bin. Exits 1 when
the file is not a well-formed scan-result file.
"""

import hashlib
import json
import os
import struct
import sys
import zlib

MAGIC = bytes.fromhex("EAF4B31B0543B64AB4B8244A33D913BB")
HEADER_SIZE = 132
SECTION_HEADER_SIZE = 36
BLOCK_SIZE = 4096
KNOWN_SECTIONS = {
    "{D208F26C-078C-4E34-9D71-D91F535F7B57}": "found-file trees",
    "{6EAE44F1-5CA7-49F8-BD8D-7126D446AACA}": "folder paths",
    "{94F5F416-4317-4567-AE44-15B3214ED998}": "partitions and disks",
}


class FormatError(Exception):
    pass


def crc16(data, poly=0x8005):
    """CRC-16, MSB first, initial value 0, no reflection, no final XOR."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ poly) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def guid_text(raw):
    d1, d2, d3 = struct.unpack_from("<IHH", raw, 0)
    d4 = raw[8:16].hex().upper()
    return "{%08X-%04X-%04X-%s-%s}" % (d1, d2, d3, d4[:4], d4[4:])


def read_header(data):
    if len(data) < HEADER_SIZE:
        raise FormatError("file shorter than its 132-byte header")
    if data[:16] != MAGIC:
        raise FormatError("file magic missing")
    tag, check, version, name_length = struct.unpack_from("<IIII", data, 16)
    if tag != 8000:
        raise FormatError("header word at offset 16 is %d, not 8000" % tag)
    zeroed = bytearray(data[:HEADER_SIZE])
    zeroed[20:24] = b"\0\0\0\0"
    if crc16(zeroed) != check:
        raise FormatError("header check 0x%04X does not match 0x%04X" % (check, crc16(zeroed)))
    if not 1 <= version <= 4:
        raise FormatError("version %d outside 1 to 4" % version)
    if name_length > 100:
        raise FormatError("name length %d above 100" % name_length)
    name = data[32:32 + name_length].split(b"\0", 1)[0]
    return {"version": version, "name": name.decode("utf-8", "replace"), "check": "0x%04X" % check}


def expand_block(stored, offset):
    inflater = zlib.decompressobj()
    try:
        content = inflater.decompress(stored, BLOCK_SIZE + 1)
    except zlib.error as e:
        raise FormatError("block at %d does not inflate: %s" % (offset, e))
    if not inflater.eof:
        raise FormatError("block at %d is not a complete zlib stream" % offset)
    if not 1 <= len(content) <= BLOCK_SIZE:
        raise FormatError("block at %d expands to %d bytes" % (offset, len(content)))
    return content


def read_blocks(data, start, length):
    end = start + length
    if end > len(data):
        raise FormatError("section at %d runs past the end of the file" % (start - SECTION_HEADER_SIZE))
    content = bytearray()
    blocks = compressed = 0
    pos = start
    while pos < end:
        if pos + 2 > end:
            raise FormatError("block prefix at %d cut by the section end" % pos)
        (prefix,) = struct.unpack_from("<H", data, pos)
        if prefix & 0x7000:
            raise FormatError("block prefix 0x%04X at %d has reserved bits set" % (prefix, pos))
        size = (prefix & 0x0FFF) + 1
        if pos + 2 + size > end:
            raise FormatError("block at %d runs past its section" % pos)
        stored = data[pos + 2:pos + 2 + size]
        if prefix & 0x8000:
            content += expand_block(stored, pos)
            compressed += 1
        else:
            content += stored
        blocks += 1
        pos += 2 + size
    return bytes(content), blocks, compressed


def read_sections(data):
    sections = []
    pos = HEADER_SIZE
    while pos < len(data):
        if pos + SECTION_HEADER_SIZE > len(data):
            raise FormatError("section header at %d cut by the end of the file" % pos)
        if data[pos:pos + 16] != MAGIC:
            raise FormatError("section header at %d lacks the file magic" % pos)
        ident = guid_text(data[pos + 16:pos + 32])
        (length,) = struct.unpack_from("<I", data, pos + 32)
        content, blocks, compressed = read_blocks(data, pos + SECTION_HEADER_SIZE, length)
        sections.append({
            "id": ident,
            "what": KNOWN_SECTIONS.get(ident, "unknown"),
            "offset": pos,
            "stored_length": length,
            "blocks": blocks,
            "compressed_blocks": compressed,
            "content_length": len(content),
            "sha256": hashlib.sha256(content).hexdigest(),
            "content": content,
        })
        pos += SECTION_HEADER_SIZE + length
    return sections


def main(argv):
    args = argv[1:]
    dump = None
    if "--dump" in args:
        i = args.index("--dump")
        if i + 1 >= len(args):
            print(__doc__, file=sys.stderr)
            return 2
        dump = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        data = f.read()
    try:
        summary = read_header(data)
        sections = read_sections(data)
    except FormatError as e:
        print("rsf_check: %s" % e, file=sys.stderr)
        return 1
    if dump:
        os.makedirs(dump, exist_ok=True)
        for n, s in enumerate(sections):
            with open(os.path.join(dump, "%d-%s.bin" % (n, s["id"].strip("{}"))), "wb") as f:
                f.write(s["content"])
    summary["sections"] = [{k: v for k, v in s.items() if k != "content"} for s in sections]
    print(json.dumps(summary, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
