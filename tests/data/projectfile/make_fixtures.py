#!/usr/bin/env python3
"""Builds the project-file fixtures of this folder byte by byte from the file layout, without the
codec: a header, chunks of records (one stored, one bzip2-compressed), the end chunk and the
SHA-512 digest. Run it here to rebuild player_records.qrb."""
import bz2
import hashlib
import struct
import zlib

PRODUCER = struct.pack('<IHH8B', 0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8)
FILE_ID = bytes(range(16))


def u32(*values):
    return b''.join(struct.pack('<I', v) for v in values)


def f32(*values):
    return b''.join(struct.pack('<f', v) for v in values)


def record(kind, payload):
    return u32(kind, len(payload)) + payload


def block(tag, data, entry=0):
    return u32(tag, len(data), entry) + data


def chunk(records, compressed):
    stored = bz2.compress(records, 9) if compressed else records
    kind = 0x10000000 if compressed else 0x20000000
    return u32(1, kind, len(records), len(stored), zlib.crc32(stored)) + stored


def header():
    h = hashlib.md5(b'\0\0\0\0').digest()
    h += u32(3, 1, 0x89ABCDEF, 0x01D00000) + bytes(8) + PRODUCER + FILE_ID + bytes(4)
    assert len(h) == 76
    return h


def finish(body):
    body += u32(1, 0x80008000, 64, 0, 0)
    return body + hashlib.sha512(body).digest()


def legacy_view(look_at, eye, t, kind):
    return f32(*look_at) + f32(*eye) + f32(t) + u32(kind)


def player_records():
    start = f32(1, 2, 3) + f32(4, 5, 6) + f32(0, 0, 1) + f32(0.8) + bytes([1, 0, 0, 0])
    views = legacy_view((0, 0, 0), (0, 0, 10), 1.0, 0) + legacy_view((1, 1, 1), (1, 1, 4), 0.5, 1)
    names = b'DEEingang\x01\0' + b'DEGar\x01ten\x01\0' + b'\0'
    tagged = (block(0x6001, start) + block(0x111, legacy_view((4, 5, 6), (1, 2, 3), 0.4, 0)) +
              block(0x111, views) + block(0x10002, names) + block(0x555, b'model data'))
    first = record(0, b'skipped') + record(7, tagged) + record(16, b'skipped too')

    extras = u32(4) + bytes([2]) + u32(3) + u32(2, 1, 2)
    extras += u32(3) + u32(1) + bytes([7]) + u32(9) + u32(1, 5)
    light = u32(2, 3) + f32(0.5) + bytes([1]) + f32(0.25, 0.75) + bytes([0]) + f32(2.0) + bytes([1])
    for i in range(6):
        light += bytes([i & 1]) + u32(10 + i) + bytes([i, 2 * i]) + u32(100 + i) + bytes([3 * i])
    assert len(light) == 99
    floors = u32(1) + b'erste\0'
    floors += u32(2) + b'EG\0' + u32(1) + b'OG\0' + u32(2)
    floors += u32(3) + b'Haus\0Anbau\0Garage\0'
    floors += u32(16, 2) + u32(4, 11, 2, 12) + u32(0, 13, 1, 14)
    environment = u32(0)
    environment += bytes([1]) + f32(10, 100) + f32(0.5, 0.25, 0.125, 1) + bytes([1, 1])
    environment += f32(1.5) + f32(0, 0, 1, -3) + u32(0x20102) + bytes([1]) + u32(0xFF203040, 7) + bytes([1])
    environment += u32(3) + f32(0.6) + bytes([1]) + f32(0, 1, 0, 2) + f32(4.5) + f32(1, 0, 0, 1)
    environment += f32(0, 0, -1, 9) + f32(7, 8, 9) + u32(0)
    assert len(environment) == 4 + 1 + 26 + 107 + 4
    second = record(15, extras) + record(11, light) + record(14, floors) + record(13, environment)
    return finish(header() + chunk(first, False) + chunk(second, True))

def expands_512mb():
    """One bzip2 chunk whose single record (viewpoint extras, all zero) truly expands to 512 MB."""
    raw_size = 512 << 20
    packer = bz2.BZ2Compressor(9)
    stored = packer.compress(u32(15, raw_size - 8))
    zeros = bytes(16 << 20)
    for _ in range((raw_size - 8) // len(zeros)):
        stored += packer.compress(zeros)
    stored += packer.compress(bytes((raw_size - 8) % len(zeros)))
    stored += packer.flush()
    return finish(header() + u32(1, 0x10000000, raw_size, len(stored), zlib.crc32(stored)) + stored)


if __name__ == '__main__':
    with open('player_records.qrb', 'wb') as f:
        f.write(player_records())
    with open('expands_512mb.qrb', 'wb') as f:
        f.write(expands_512mb())
