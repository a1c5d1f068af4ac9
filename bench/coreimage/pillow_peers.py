#!/usr/bin/python3
# Pillow's side of the Core Image benchmark: a 64-cube colour lookup (Color3DLUT, trilinear) and
# pixelation by resizing, on a synthetic opaque RGBA picture of the given size. One thread (Pillow
# has no others). Prints one "name milliseconds" line per operation: the median of the runs.
import statistics
import sys
import time

from PIL import Image, ImageFilter


def picture(width, height):
    # Smooth gradients with some texture, like a photograph's.
    red = Image.linear_gradient("L").rotate(90).resize((width, height))
    green = Image.linear_gradient("L").resize((width, height))
    blue = Image.effect_noise((width, height), 40)
    alpha = Image.new("L", (width, height), 255)
    return Image.merge("RGBA", (red, green, blue, alpha))


def grade(r, g, b):
    # The same warm grading as the C++ side.
    return (min(1.0, r * 0.9 + 0.08 + 0.05 * b), g * 0.95 + 0.02, b * 0.8 + 0.05 * r)


def timed(function, reps):
    function()  # warm
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        function()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    width, height, reps = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    image = picture(width, height)
    lut = ImageFilter.Color3DLUT.generate(64, grade, channels=3)
    print("colour_cube %.2f" % timed(lambda: image.filter(lut), reps))
    cells = (max(width // 20, 1), max(height // 20, 1))
    print("pixelate %.2f" % timed(lambda: image.resize(cells, Image.BOX).resize((width, height), Image.NEAREST), reps))


if __name__ == "__main__":
    main()
