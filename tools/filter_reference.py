#!/usr/bin/python3
"""Reference magnitudes for the filter-design tests, computed with scipy.signal.

Run with Debian's python3-scipy:

    /usr/bin/python3 tools/filter_reference.py            # print the C++ block
    /usr/bin/python3 tools/filter_reference.py --write tests/car_audio/test_filter_design.cpp

--write replaces the text between the "BEGIN scipy reference" and
"END scipy reference" lines of the given file. The tests then need no scipy.

References:
  * Butterworth low-/high-pass, orders 1..8 (scipy.signal.butter, sosfreqz);
  * Linkwitz-Riley 12/24/36 dB/oct as squared Butterworth of order 1/2/3;
  * peaking, shelving, notch and all-pass biquads: the analogue prototypes,
    pre-warped to the centre frequency and mapped with scipy.signal.bilinear,
    evaluated with scipy.signal.freqz.
"""
import argparse
import sys

import numpy as np
import scipy
from scipy import signal

FS = 96000
CUTOFFS = (1000.0, 8000.0)
MULTIPLIERS = (0.125, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0)
BIQUAD_FREQS = (20.0, 100.0, 500.0, 900.0, 1000.0, 1100.0, 2000.0, 10000.0, 40000.0)

# XDSP_BQF_TYPE codes
LS2, HS2, PEAK, NOTCH, AP2 = 7, 8, 9, 10, 11


def to_db(h):
    return 20.0 * np.log10(np.abs(h))


def butter_db(order, cutoff, highpass, freqs):
    sos = signal.butter(order, cutoff, btype="highpass" if highpass else "lowpass",
                        fs=FS, output="sos")
    _, h = signal.sosfreqz(sos, worN=np.asarray(freqs), fs=FS)
    return to_db(h)


def analogue_prototype(kind, gain_db, q, w0):
    """Numerator and denominator (descending powers of s) at angular frequency w0."""
    A = 10.0 ** (gain_db / 40.0)
    w2 = w0 * w0
    if kind == PEAK:
        return [1.0, A / q * w0, w2], [1.0, w0 / (A * q), w2]
    if kind == LS2:
        r = np.sqrt(A) / q
        return [A, A * r * w0, A * A * w2], [A, r * w0, w2]
    if kind == HS2:
        r = np.sqrt(A) / q
        return [A * A, A * r * w0, A * w2], [1.0, r * w0, A * w2]
    if kind == NOTCH:
        return [1.0, 0.0, w2], [1.0, w0 / q, w2]
    if kind == AP2:
        return [1.0, -w0 / q, w2], [1.0, w0 / q, w2]
    raise ValueError(kind)


def biquad_db(kind, gain_db, q, f0, freqs):
    w0 = 2.0 * FS * np.tan(np.pi * f0 / FS)  # pre-warped
    b, a = analogue_prototype(kind, gain_db, q, w0)
    bz, az = signal.bilinear(b, a, fs=FS)
    _, h = signal.freqz(bz, az, worN=np.asarray(freqs), fs=FS)
    return to_db(h)


BIQUAD_CASES = (
    # type, gain dB, Q, frequency Hz
    (PEAK, 6.0, 1.0, 1000.0),
    (PEAK, -12.0, 4.32, 1000.0),
    (LS2, 6.0, 0.707, 200.0),
    (LS2, -9.0, 1.2, 1000.0),
    (HS2, 6.0, 0.707, 5000.0),
    (HS2, -9.0, 0.5, 1000.0),
    (NOTCH, 0.0, 2.0, 1050.0),
    (AP2, 0.0, 0.707, 1000.0),
)


def fmt(values):
    return ", ".join("%.9g" % v for v in values)


def block():
    out = []
    out.append("// Computed by tools/filter_reference.py with scipy %s at fs = %d Hz." % (scipy.__version__, FS))
    out.append("constexpr int kRefFs = %d;" % FS)
    out.append("constexpr double kRefMultipliers[] = {%s};" % fmt(MULTIPLIERS))
    out.append("constexpr double kRefBiquadFreqs[] = {%s};" % fmt(BIQUAD_FREQS))
    out.append("")
    out.append("// Butterworth: order, high-pass, cut-off, dB at cut-off x kRefMultipliers.")
    out.append("const ButterRef kButterRef[] = {")
    for order in range(1, 9):
        for hp in (0, 1):
            for fc in CUTOFFS:
                db = butter_db(order, fc, hp, [fc * m for m in MULTIPLIERS])
                out.append("    {%d, %d, %.1f, {%s}}," % (order, hp, fc, fmt(db)))
    out.append("};")
    out.append("")
    out.append("// Linkwitz-Riley as squared Butterworth: slope index, high-pass, cut-off, dB.")
    out.append("const LrRef kLinkwitzRileyRef[] = {")
    for slope, order in ((1, 1), (3, 2), (5, 3)):
        for hp in (0, 1):
            for fc in CUTOFFS:
                db = 2.0 * butter_db(order, fc, hp, [fc * m for m in MULTIPLIERS])
                out.append("    {%d, %d, %.1f, {%s}}," % (slope, hp, fc, fmt(db)))
    out.append("};")
    out.append("")
    out.append("// Biquads: type, gain dB, Q, frequency, dB at kRefBiquadFreqs.")
    out.append("const BiquadRef kBiquadRef[] = {")
    for kind, gain, q, f0 in BIQUAD_CASES:
        db = biquad_db(kind, gain, q, f0, BIQUAD_FREQS)
        out.append("    {%d, %.4g, %.4g, %.1f, {%s}}," % (kind, gain, q, f0, fmt(db)))
    out.append("};")
    return "\n".join(out) + "\n"


def write_into(path, text):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    begin = next(i for i, l in enumerate(lines) if "BEGIN scipy reference" in l)
    end = next(i for i, l in enumerate(lines) if "END scipy reference" in l)
    new = lines[: begin + 1] + text.rstrip("\n").split("\n") + lines[end:]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(new))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--write", metavar="FILE", help="replace the reference block in FILE")
    args = ap.parse_args()
    text = block()
    if args.write:
        write_into(args.write, text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
