#!/usr/bin/python3
"""Reference results of neighbourhood operations on a channel, by scipy.ndimage.

    scipy-reference.py OP WIDTH HEIGHT IN OUT ARGS... [-- OP WIDTH HEIGHT IN OUT ARGS...]...

IN holds WIDTH x HEIGHT bytes (rows from the top); OUT receives the result the same way.
    dilate RX RY          grey dilation by the ellipse of the half-heights (edges repeat)
    erode RX RY LOCK      grey erosion by the same ellipse (LOCK 1: edges repeat, 0: outside is 0)
    correlate BYTES SIZE DIVISOR MODE WEIGHTS...   integer correlation of pixels of BYTES bytes,
                          divided toward zero, margins of SIZE // 2 copied
    gaussian SIGMA RADIUS Gaussian filter truncated at RADIUS pixels, edges repeat
"""
import math
import sys

import numpy as np
from scipy import ndimage


def ellipse(rx, ry):
    fp = np.zeros((2 * ry + 1, 2 * rx + 1), dtype=bool)
    for d in range(-rx, rx + 1):
        e = 0.0 if d == 0 else abs(d) - 0.5
        half = math.floor(math.sqrt(rx * rx - e * e) * ry / rx + 0.5)
        half = min(half, ry)
        fp[ry - half:ry + half + 1, d + rx] = True
    return fp


def main():
    job = []
    for word in sys.argv[1:] + ["--"]:
        if word == "--":
            run(job)
            job = []
        else:
            job.append(word)


def run(argv):
    op, w, h, src, dst = argv[0], int(argv[1]), int(argv[2]), argv[3], argv[4]
    args = argv[5:]
    data = np.fromfile(src, dtype=np.uint8)
    if op == "dilate":
        a = data.reshape(h, w)
        out = ndimage.grey_dilation(a, footprint=ellipse(int(args[0]), int(args[1])), mode="nearest")
    elif op == "erode":
        a = data.reshape(h, w)
        fp = ellipse(int(args[0]), int(args[1]))
        if int(args[2]):
            out = ndimage.grey_erosion(a, footprint=fp, mode="nearest")
        else:
            out = ndimage.grey_erosion(a, footprint=fp, mode="constant", cval=0)
    elif op == "correlate":
        nbytes, size, divisor, mode = (int(v) for v in args[:4])
        weights = np.array([int(v) for v in args[4:]], dtype=np.int64).reshape(size, size)
        a = data.reshape(h, w, nbytes).astype(np.int64)
        out = a.copy()
        m = size // 2
        for b in range(nbytes):
            s = ndimage.correlate(a[:, :, b], weights, mode="constant", cval=0)
            q = np.sign(s) * (np.abs(s) // abs(divisor)) * (1 if divisor > 0 else -1)
            if mode == 2:
                q = q + 128
            if mode == 1:
                q = np.abs(q)
            q = np.clip(q, 0, 255)
            out[m:h - m, m:w - m, b] = q[m:h - m, m:w - m]
        out = out.astype(np.uint8)
    elif op == "gaussian":
        sigma, radius = float(args[0]), int(args[1])
        a = data.reshape(h, w).astype(np.float64)
        out = ndimage.gaussian_filter(a, sigma, mode="nearest", truncate=radius / sigma)
        out = np.clip(np.floor(out + 0.5), 0, 255).astype(np.uint8)
    else:
        sys.exit("unknown operation " + op)
    np.ascontiguousarray(out, dtype=np.uint8).tofile(dst)


if __name__ == "__main__":
    main()
