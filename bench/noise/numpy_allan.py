#!/usr/bin/python3
"""The baseline of bench_noise: numpy's loadtxt and a cumulative-sum overlapping
Allan deviation, at the averaging factors given, on the six rate and
acceleration columns of a recording. Prints one JSON object: load_s, compute_s,
adev (six lists: rate x y z, accel x y z)."""
import json
import sys
import time

import numpy as np


def main():
    path, factors_path = sys.argv[1], sys.argv[2]
    with open(factors_path) as f:
        factors = [int(x) for x in f.read().split()]
    t0 = time.perf_counter()
    # The recording's values are 32-bit floats, read as such (as imu-noise does),
    # so both give the same Allan deviations to rounding.
    data = np.loadtxt(path, delimiter=",", skiprows=1, usecols=range(1, 7), dtype=np.float32).astype(np.float64)
    t1 = time.perf_counter()
    adev = []
    for column in range(6):
        y = data[:, column] - data[:, column].mean()
        theta = np.concatenate(([0.0], np.cumsum(y)))
        row = []
        for m in factors:
            d = theta[2 * m:] - 2.0 * theta[m:-m] + theta[:-2 * m]
            row.append(float(np.sqrt(np.dot(d, d) / (2.0 * m * m * len(d)))))
        adev.append(row)
    t2 = time.perf_counter()
    json.dump({"load_s": t1 - t0, "compute_s": t2 - t1, "adev": adev}, sys.stdout)


if __name__ == "__main__":
    main()
