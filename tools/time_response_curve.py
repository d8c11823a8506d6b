#!/usr/bin/python3
"""Times one output's full response-curve recompute beside scipy.signal.sosfreqz.

Both sides compute the same cascade on the same frequencies: 31 peaking bands
(centres of the 31-band graphic equaliser, gain -12 + 0.8 i dB,
Q 0.5 + 0.25 (i mod 9) + 0.01 i), a Butterworth 48 dB/oct low-pass at 8 kHz
and high-pass at 60 Hz (the designer's sections, Q 0.51, 0.601, 0.9, 2.563),
at 96000 Hz on 800 logarithmic points from 20 Hz to 20 kHz, and the magnitude
in dB. The library side is bench_response_curve (BM_FullRecompute).

    /usr/bin/python3 tools/time_response_curve.py build/bench/bench_response_curve
"""
import argparse
import json
import statistics
import subprocess
import sys
import timeit

import numpy as np
import scipy
from scipy import signal

FS = 96000
POINTS = 800
CENTRES = (20, 25, 32, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
           800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000,
           12500, 16000, 20000)
BUTTERWORTH_48 = (0.51, 0.601, 0.9, 2.563)
f32 = np.float32


def peak(gain_db, q, f0):
    A = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * np.pi * f0 / FS
    c, s = np.cos(w0), np.sin(w0)
    al = s / (2.0 * q)
    b = np.array([1 + al * A, -2 * c, 1 - al * A])
    a = np.array([1 + al / A, -2 * c, 1 - al / A])
    return np.concatenate([b / a[0], a / a[0]])


def pass2(q, f0, high):
    w0 = 2.0 * np.pi * f0 / FS
    c, s = np.cos(w0), np.sin(w0)
    al = s / (2.0 * q)
    b = np.array([(1 + c) / 2, -(1 + c), (1 + c) / 2]) if high else np.array([(1 - c) / 2, 1 - c, (1 - c) / 2])
    a = np.array([1 + al, -2 * c, 1 - al])
    return np.concatenate([b / a[0], a / a[0]])


def cascade():
    rows = []
    for i, f0 in enumerate(CENTRES):
        rows.append(peak(float(f32(-12.0) + f32(0.8) * f32(i)),
                         float(f32(0.5) + f32(0.25) * f32(i % 9) + f32(0.01) * f32(i)), f0))
    rows += [pass2(float(f32(q)), 8000.0, False) for q in BUTTERWORTH_48]
    rows += [pass2(float(f32(q)), 60.0, True) for q in BUTTERWORTH_48]
    return np.array(rows)


def axis():
    l0, l1 = np.log2(20.0), np.log2(20000.0)
    i = np.arange(POINTS)
    return (2.0 ** (l0 + i * (l1 - l0) / (POINTS - 1))).astype(np.float32).astype(np.float64)


def scipy_seconds(sos, freqs, repeats):
    def run():
        _, h = signal.sosfreqz(sos, worN=freqs, fs=FS)
        return 20.0 * np.log10(np.abs(h))

    run()
    timer = timeit.Timer(run)
    number, _ = timer.autorange()
    return statistics.median(t / number for t in timer.repeat(repeats, number))


def bench_seconds(binary, repeats):
    out = subprocess.run(
        [binary, "--benchmark_filter=BM_FullRecompute$", "--benchmark_format=json",
         "--benchmark_repetitions=%d" % repeats, "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return b["real_time"] * scale
    raise RuntimeError("no median in the benchmark output")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("bench", help="path to bench_response_curve")
    ap.add_argument("--repeats", type=int, default=7)
    args = ap.parse_args()
    sos, freqs = cascade(), axis()
    # Alternate the two sides so that both see the same machine load.
    ours, theirs = [], []
    for _ in range(3):
        ours.append(bench_seconds(args.bench, args.repeats))
        theirs.append(scipy_seconds(sos, freqs, args.repeats))
    ours_s, theirs_s = statistics.median(ours), statistics.median(theirs)
    print("cascade: %d sections, %d points, fs %d Hz (scipy %s, numpy %s)"
          % (len(sos), len(freqs), FS, scipy.__version__, np.__version__))
    print("library full recompute : %8.1f us" % (ours_s * 1e6))
    print("scipy sosfreqz + dB    : %8.1f us" % (theirs_s * 1e6))
    print("ratio (scipy / library): %8.2f" % (theirs_s / ours_s))
    return 0


if __name__ == "__main__":
    sys.exit(main())
