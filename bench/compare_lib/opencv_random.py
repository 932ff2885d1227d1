"""Peer of the random-access task: OpenCV's VideoCapture seeks to each listed frame
(CAP_PROP_POS_FRAMES) and reads it (BGR, 8 bits a sample). Prints one JSON line like
tavdv_measure; the time covers the seeks and reads, not the open."""
import json
import sys
import time

import cv2


def main():
    path, list_path = sys.argv[1], sys.argv[2]
    with open(list_path) as f:
        frames = [int(x) for x in f.read().split()]
    cap = cv2.VideoCapture(path, cv2.CAP_FFMPEG)
    if not cap.isOpened():
        print(f"opencv_random: cannot open {path}", file=sys.stderr)
        return 2
    checksum = 0
    start = time.perf_counter()
    for n in frames:
        cap.set(cv2.CAP_PROP_POS_FRAMES, n)
        ok, picture = cap.read()
        if not ok:
            print(f"opencv_random: frame {n} could not be read", file=sys.stderr)
            return 4
        checksum += int(picture[0, 0, 0])
    seconds = time.perf_counter() - start
    print(json.dumps({"task": "random", "units": len(frames), "seconds": seconds,
                      "detail": checksum}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
