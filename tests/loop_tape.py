#!/usr/bin/python3
"""Writes a TAP image for the overlay window test: a BASIC program that starts itself and shows IN 254 at the top
of the screen for ever, then long headerless blocks, so that the tape keeps playing for some seconds even at
Fast Load speed.

Usage: loop_tape.py FILE.tap [BLOCKS]
Program: 10 OUT 254,24: PRINT AT 0,0;IN 254: GO TO 10
"""
import struct
import sys

OUT, PRINT, AT, IN, GO_TO = 0xDF, 0xF5, 0xAC, 0xBF, 0xEC


def number(n):
    """A small integer as BASIC stores it: its digits, then 0x0E and the five-byte integer form."""
    return str(n).encode() + bytes([0x0E, 0, 0, n & 0xFF, n >> 8, 0])


def block(flag, data):
    body = bytes([flag]) + data
    check = 0
    for b in body:
        check ^= b
    body += bytes([check])
    return struct.pack('<H', len(body)) + body


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 16
    line = (bytes([OUT]) + number(254) + b',' + number(24) + b':' + bytes([PRINT, AT]) + number(0) + b',' +
            number(0) + b';' + bytes([IN]) + number(254) + b':' + bytes([GO_TO]) + number(10) + b'\r')
    program = struct.pack('>H', 10) + struct.pack('<H', len(line)) + line
    header = bytes([0]) + b'loop'.ljust(10) + struct.pack('<HHH', len(program), 10, len(program))
    tape = block(0x00, header) + block(0xFF, program)
    filler = bytes((i * 37) & 0xFF for i in range(65000))
    for _ in range(count):
        tape += block(0xFF, filler)
    with open(path, 'wb') as f:
        f.write(tape)


if __name__ == '__main__':
    main()
