#!/usr/bin/python3
"""The same work in pandas, for comparison: read the channel columns of an
export with the C parser, then the largest and the mean magnitude per column;
for several files, one after another in a loop.
Runs on Debian's python3-pandas, hence /usr/bin/python3.

usage: pandas_peer.py FILE...
"""
import sys

import pandas as pd


def analyse(path: str) -> None:
    titles = pd.read_csv(path, nrows=0, engine="c").columns
    channels = [t for t in titles if t not in ("Sweep #", "Time") and "Alarm" not in t]
    frame = pd.read_csv(path, engine="c", usecols=channels, dtype="float64")
    magnitudes = frame.abs()
    maxima = magnitudes.max()
    means = magnitudes.mean()
    print(f"{len(frame)} rows, {len(channels)} columns; "
          f"largest {maxima.max():.3f}, mean of means {means.mean():.3f}")


def main() -> int:
    for path in sys.argv[1:]:
        analyse(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
