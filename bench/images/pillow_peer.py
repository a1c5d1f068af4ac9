# Pillow's side of bench_images. Reads one command a line on standard input and answers each
# with one line: "ok", the milliseconds one run of an operation took (timed here, so the pipe is
# not counted), or "error <why>".
#
#   load <folder> <width> <height>   picture.rgb (raw R,G,B rows), picture.jpg, picture.png
#   run <operation>                  one of the OPERATIONS below
#   size <operation>                 bytes the last run of an encoding operation wrote
import io
import sys
import time

from PIL import Image

T = Image.Transpose
R = Image.Resampling

state = {}


def load(folder, width, height):
    with open(folder + "/picture.rgb", "rb") as f:
        state["picture"] = Image.frombytes("RGB", (width, height), f.read())
    for name in ("jpg", "png"):
        with open(folder + "/picture." + name, "rb") as f:
            state[name] = f.read()
    state["picture"].load()


def decode(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return image


def encode(fmt, **options):
    out = io.BytesIO()
    state["picture"].save(out, fmt, **options)
    return out.getbuffer().nbytes


def preview(image, portrait):
    # The editor's preview of a 4032 x 3024 photo on a 1170 x 2532 pixel screen.
    return image.resize((1139, 1519) if portrait else (1053, 789), R.BOX)


OPERATIONS = {
    "decode_jpeg": lambda: decode(state["jpg"]),
    "decode_png": lambda: decode(state["png"]),
    "encode_jpeg": lambda: encode("JPEG", quality=90),
    "encode_png": lambda: encode("PNG"),
    "encode_png_1": lambda: encode("PNG", compress_level=1),
    "exif3": lambda: state["picture"].transpose(T.ROTATE_180),
    "exif5": lambda: state["picture"].transpose(T.TRANSPOSE),
    "exif6": lambda: state["picture"].transpose(T.ROTATE_270),
    "exif8": lambda: state["picture"].transpose(T.ROTATE_90),
    "preview": lambda: preview(state["picture"], False),
    "exif6_preview": lambda: preview(state["picture"].transpose(T.ROTATE_270), True),
}


def main():
    sizes = {}
    for line in sys.stdin:
        words = line.split()
        try:
            if words[0] == "load":
                load(words[1], int(words[2]), int(words[3]))
                answer = "ok"
            elif words[0] == "run":
                operation = OPERATIONS[words[1]]
                start = time.perf_counter()
                result = operation()
                elapsed = time.perf_counter() - start
                if isinstance(result, int):
                    sizes[words[1]] = result
                del result
                answer = "%.4f" % (elapsed * 1000)
            elif words[0] == "size":
                answer = str(sizes.get(words[1], 0))
            else:
                answer = "error unknown command"
        except Exception as e:  # answer, so the bench can go on without Pillow
            answer = "error " + repr(e).replace("\n", " ")
        print(answer, flush=True)


main()
