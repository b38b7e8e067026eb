#!/usr/bin/env python3
"""Makes the project's own default sounds: a short key click (WAV) and a looping 4-channel tracker module (MOD).

Usage: make_sounds.py click FILE.wav | music FILE.mod
Everything is synthesised here; nothing is taken from elsewhere.
"""
import math
import struct
import sys


def write_click(path):
    """A 12 ms click: a decaying 2.2 kHz tone with a little noise, mono 16-bit 44100 Hz."""
    rate, count = 44100, 530
    seed = 12345
    frames = bytearray()
    for i in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed >> 16) / 32768.0 - 0.5
        decay = math.exp(-i / 70.0)
        v = decay * (0.8 * math.sin(2 * math.pi * 2200 * i / rate) + 0.4 * noise)
        frames += struct.pack('<h', int(max(-1.0, min(1.0, v)) * 20000))
    header = b'RIFF' + struct.pack('<I', 36 + len(frames)) + b'WAVE'
    header += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16)
    header += b'data' + struct.pack('<I', len(frames))
    with open(path, 'wb') as f:
        f.write(header + frames)


def signed_bytes(values):
    return bytes(int(max(-128, min(127, round(v)))) & 0xFF for v in values)


def make_samples():
    """Four instruments: (name, data, volume, loop start, loop length) with lengths in bytes."""
    # Lead: one cycle of a soft square (first three odd harmonics), looped.
    lead = [90 * (math.sin(2 * math.pi * i / 32) + math.sin(6 * math.pi * i / 32) / 3 +
                  math.sin(10 * math.pi * i / 32) / 5) for i in range(32)]
    # Bass: one cycle of a triangle, looped.
    bass = [110 * (1 - 4 * abs(i / 64 - 0.5)) - 55 for i in range(64)]
    # Kick drum: a falling sine burst, played once.
    kick, phase = [], 0.0
    for i in range(1800):
        phase += 2 * math.pi * (45 + 160 * math.exp(-i / 250.0)) / 8363
        kick.append(120 * math.exp(-i / 600.0) * math.sin(phase))
    # Hi-hat: a short noise burst, played once.
    hat, seed = [], 99
    for i in range(700):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        hat.append(((seed >> 16) % 256 - 128) * 0.6 * math.exp(-i / 120.0))
    return [
        ('lead', signed_bytes(lead), 40, 0, 32),
        ('bass', signed_bytes(bass), 48, 0, 64),
        ('kick', signed_bytes(kick), 64, 0, 0),
        ('hat', signed_bytes(hat), 28, 0, 0),
    ]


# Amiga periods for three octaves from C-1, equal temperament from 856.
PERIODS = [int(round(856 / 2 ** (n / 12.0))) for n in range(36)]
NOTE_NAMES = {'C': 0, 'C#': 1, 'D': 2, 'D#': 3, 'E': 4, 'F': 5, 'F#': 6, 'G': 7, 'G#': 8, 'A': 9, 'A#': 10, 'B': 11}


def period(note):
    """'A-2' style note name to its period."""
    name, octave = note[:-2].rstrip('-'), int(note[-1])
    return PERIODS[(octave - 1) * 12 + NOTE_NAMES[name]]


def cell(sample=0, note=None, effect=0, param=0):
    p = period(note) if note else 0
    return bytes([(sample & 0xF0) | (p >> 8), p & 0xFF, ((sample & 0x0F) << 4) | effect, param])


def make_pattern(chords, lead_line):
    """64 rows: bass on the chord roots, drums, and a lead line of one note per two rows."""
    rows = []
    for r in range(64):
        chord = chords[r // 16]
        lead_note = lead_line[(r // 2) % len(lead_line)]
        c0 = cell(1, lead_note) if r % 2 == 0 and lead_note else cell()
        c1 = cell(2, chord[0]) if r % 8 in (0, 3, 6) else cell()
        c2 = cell(3, 'C-2') if r % 8 == 0 or r % 16 == 10 else cell()
        c3 = cell(4, 'C-3') if r % 4 == 2 else cell()
        rows.append(c0 + c1 + c2 + c3)
    return b''.join(rows)


def write_music(path):
    samples = make_samples()
    out = bytearray(b'QUORIL menu theme'.ljust(20, b'\0'))
    for i in range(31):
        if i < len(samples):
            name, data, volume, loop_start, loop_len = samples[i]
            words = len(data) // 2
            if loop_len:
                out += name.encode().ljust(22, b'\0') + struct.pack('>HBBHH', words, 0, volume,
                                                                      loop_start // 2, loop_len // 2)
            else:
                out += name.encode().ljust(22, b'\0') + struct.pack('>HBBHH', words, 0, volume, 0, 1)
        else:
            out += b'\0' * 22 + struct.pack('>HBBHH', 0, 0, 0, 0, 1)
    patterns = [
        make_pattern([('A-1',), ('F-1',), ('C-2',), ('G-1',)],
                     ['A-3', 'C-3', 'E-3', 'C-3', 'A-3', 'E-3', 'C-3', 'E-3',
                      'A-3', 'C-3', 'F-3', 'C-3', 'A-3', 'F-3', 'C-3', 'F-3',
                      'G-3', 'C-3', 'E-3', 'C-3', 'G-3', 'E-3', 'C-3', 'E-3',
                      'G-3', 'B-2', 'D-3', 'B-2', 'G-3', 'D-3', 'B-2', 'D-3']),
        make_pattern([('D-1',), ('A-1',), ('F-1',), ('E-1',)],
                     ['D-3', 'F-3', 'A-3', 'F-3', 'D-3', 'A-3', 'F-3', None,
                      'C-3', 'E-3', 'A-3', 'E-3', 'C-3', 'A-3', 'E-3', None,
                      'C-3', 'F-3', 'A-3', 'F-3', 'C-3', 'A-3', 'F-3', None,
                      'B-2', 'E-3', 'G#-3', 'E-3', 'B-2', 'G#-3', 'E-3', 'B-2']),
    ]
    order = [0, 0, 1, 0]
    out += bytes([len(order), 127]) + bytes(order + [0] * (128 - len(order))) + b'M.K.'
    for p in patterns:
        out += p
    for s in samples:
        out += s[1]
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('click', 'music'):
        sys.stderr.write(__doc__)
        sys.exit(2)
    (write_click if sys.argv[1] == 'click' else write_music)(sys.argv[2])
