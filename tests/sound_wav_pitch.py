#!/usr/bin/python3
"""Measures the fundamental frequency of the sounding part of a mono 16-bit WAV and checks it.

Usage: sound_wav_pitch.py FILE.wav EXPECTED_HZ TOLERANCE_PERCENT
Prints 'measured=F expected=E error=P%' and exits 1 when the error is larger than the tolerance.
"""
import sys
import wave

import numpy as np


def sounding_part(x, rate):
    """The longest run of 10 ms blocks that move (a tone, not the key clicks around it), less 50 ms at each end."""
    block = rate // 100
    blocks = len(x) // block
    if blocks == 0:
        return x[:0]
    spread = np.array([np.ptp(x[i * block:(i + 1) * block]) for i in range(blocks)])
    active = spread > 0.25 * spread.max() if spread.max() > 0 else np.zeros(blocks, bool)
    best, run_start, best_range = 0, 0, (0, 0)
    for i in range(blocks + 1):
        if i < blocks and active[i]:
            continue
        if i - run_start > best:
            best, best_range = i - run_start, (run_start, i)
        run_start = i + 1
    first, last = best_range[0] + 5, best_range[1] - 5
    return x[first * block:last * block] if last > first else x[:0]


def fundamental(x, rate):
    """Frequency of the strongest spectral peak, refined by parabolic interpolation of the log magnitudes."""
    x = x - x.mean()
    n = 1 << int(np.ceil(np.log2(len(x) * 4)))
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    spectrum[:int(20 * n / rate)] = 0  # below 20 Hz
    k = int(np.argmax(spectrum))
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-12)
    shift = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + shift) * rate / n


def main():
    path, expected, tolerance = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    with wave.open(path) as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            print('%s: not mono 16-bit' % path)
            return 1
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float)
    part = sounding_part(x, rate)
    if len(part) < rate // 4:
        print('%s: less than 0.25 s of sound' % path)
        return 1
    measured = fundamental(part, rate)
    error = 100.0 * (measured - expected) / expected
    print('measured=%.4f expected=%.4f error=%+.4f%% over %.2f s' % (measured, expected, error, len(part) / rate))
    return 0 if abs(error) <= tolerance else 1


if __name__ == '__main__':
    sys.exit(main())
