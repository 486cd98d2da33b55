# SPDX-License-Identifier: Zlib
# A decoder of the tests' own for the arrays quorvel-pictures writes: the C
# text's bytes, each picture's pixels in the device's components (5 or 6
# bits at 15 and 16 bits a colour), whatever the depth, pixel order, layout
# and palette format.
import re


def array_of(text, name):
    m = re.search(r"const u8\s+" + re.escape(name) + r"\[\] __attribute__\(\(aligned\(4\)\)\) =\s*\{(.*?)\};",
                  text, re.S)
    if not m:
        return None
    body = re.sub(r"//[^\n]*", "", m.group(1))
    return bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})", body))


def enums_of(text):
    return {k: int(v) for k, v in re.findall(r"(\w+) = (\d+)", text)}


def frame_pictures(description):
    """The picture each Frame line names, with the sheet frame in its comment."""
    out = []
    for line in description.splitlines():
        m = re.match(r"Frame (\d+) .*// frame (\d+)", line)
        if m:
            out.append((int(m.group(2)), int(m.group(1))))
    return out


def colour_in(fmt, b):
    """A palette entry's bytes as the device's components."""
    if fmt in ("bgr15", "rgb565"):
        v = b[0] | b[1] << 8
        if fmt == "bgr15":
            return (v & 31, v >> 5 & 31, v >> 10 & 31)
        return (v >> 11 & 31, v >> 5 & 63, v & 31)
    return tuple(b[:3])


def reduce(fmt, c):
    """What the device keeps of an 8-bit colour."""
    r, g, b = c[:3]
    if fmt == "bgr15":
        return (r >> 3, g >> 3, b >> 3)
    if fmt == "rgb565":
        return (r >> 3, g >> 2, b >> 3)
    return (r, g, b)


def sequence(x, y, w, tiles):
    if tiles is None:
        return y * w + x
    tw, th = tiles
    tile = (y // th) * (w // tw) + x // tw
    return tile * tw * th + (y % th) * tw + x % tw


def value_at(pic, k, bpp, high):
    if bpp == 16:
        return pic[2 * k] | pic[2 * k + 1] << 8
    bit = k * bpp
    shift = bit % 8
    if high:
        shift = 8 - bpp - shift
    return pic[bit // 8] >> shift & ((1 << bpp) - 1)


def decode(pic, w, h, bpp, high, tiles, fmt, palette, problems=None):
    """Each pixel: None for transparent, else its components on the device;
    a fault of the encoding itself is added to `problems`."""
    size = 2 if fmt in ("bgr15", "rgb565") else 3 if fmt == "rgb24" else 4
    out = []
    for y in range(h):
        for x in range(w):
            v = value_at(pic, sequence(x, y, w, tiles), bpp, high)
            if bpp == 16:
                if v == 0:
                    out.append(None)
                else:
                    if fmt == "bgr15":
                        if not v & 0x8000 and problems is not None:
                            problems.append("an opaque 16-bit bgr15 pixel without bit 15")
                    out.append(colour_in(fmt, bytes([v & 255, v >> 8])))
            else:
                out.append(None if v == 0 else colour_in(fmt, palette[v * size:(v + 1) * size]))
    return out
