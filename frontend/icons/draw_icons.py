#!/usr/bin/env python3
"""Draws the action icons of the main window as 32x32 PNG files (run from this folder).

Each icon is a list of simple shapes in a 32x32 coordinate box, rasterised with 4x4
supersampling for smooth edges. Only the standard library is used.
"""
import math
import struct
import sys
import zlib

SIZE = 32
SUB = 4

PAPER = (250, 250, 245)
INK = (60, 60, 70)
BLUE = (40, 100, 200)
GREEN = (30, 150, 60)
RED = (200, 40, 40)
YELLOW = (235, 190, 50)
GREY = (150, 150, 150)


def rect(x0, y0, x1, y1, colour):
    return ('rect', colour, lambda x, y: x0 <= x <= x1 and y0 <= y <= y1)


def circle(cx, cy, r, colour, inner=0.0):
    return ('circle', colour, lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r)


def line(x0, y0, x1, y1, width, colour):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return ('line', colour, inside)


def polygon(points, colour):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                hit = not hit
        return hit
    return ('poly', colour, inside)


def arc(cx, cy, r, width, a0, a1, colour):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (a0 <= a <= a1) if a0 <= a1 else (a >= a0 or a <= a1)
    return ('arc', colour, inside)


def page(colour=PAPER):
    return [polygon([(7, 3), (20, 3), (26, 9), (26, 29), (7, 29)], INK),
            polygon([(8.5, 4.5), (19.5, 4.5), (24.5, 9.5), (24.5, 27.5), (8.5, 27.5)], colour),
            polygon([(19.5, 4.5), (24.5, 9.5), (19.5, 9.5)], GREY)]


def text_lines(x0, x1, ys, colour=GREY):
    return [rect(x0, y, x1, y + 1, colour) for y in ys]


def floppy(body=BLUE):
    return [rect(4, 4, 28, 28, body), rect(9, 4, 23, 12, PAPER), rect(18, 5, 21, 11, INK),
            rect(8, 17, 24, 28, PAPER)] + text_lines(10, 22, [20, 23])


def arrow(x0, y0, x1, y1, colour, width=3.0, head=6.0):
    ang = math.atan2(y1 - y0, x1 - x0)
    bx, by = x1 - head * math.cos(ang), y1 - head * math.sin(ang)
    px, py = -math.sin(ang) * head * 0.7, math.cos(ang) * head * 0.7
    return [line(x0, y0, bx, by, width, colour),
            polygon([(x1, y1), (bx + px, by + py), (bx - px, by - py)], colour)]


def scissors():
    return [line(9, 4, 20, 20, 2.5, INK), line(23, 4, 12, 20, 2.5, INK),
            circle(10, 24, 4.5, RED, 2.5), circle(22, 24, 4.5, RED, 2.5)]


def magnifier():
    return [circle(13, 13, 9, INK, 6.5), circle(13, 13, 6.5, (200, 225, 250)),
            line(19.5, 19.5, 28, 28, 4, INK)]


def shredder():
    return [polygon([(9, 2), (23, 2), (23, 14), (9, 14)], PAPER), rect(9, 2, 23, 3, INK),
            rect(4, 13, 28, 19, INK)] + [rect(x, 19, x + 1.5, 29, GREY) for x in (8, 12, 16, 20, 24)]


def bin_icon():
    return [rect(6, 7, 26, 9, INK), rect(13, 4, 19, 7, INK),
            polygon([(8, 10), (24, 10), (22, 29), (10, 29)], GREY)] + \
        [line(x, 13, x, 26, 1.5, INK) for x in (12.5, 16, 19.5)]


def server(colour=GREY):
    return [rect(5, 5, 27, 13, colour), rect(5, 16, 27, 24, colour),
            circle(9, 9, 1.6, GREEN), circle(9, 20, 1.6, GREEN), rect(13, 8, 24, 9.5, INK),
            rect(13, 19, 24, 20.5, INK)]


def stop_sign():
    pts = [(16 + 13 * math.cos(math.radians(22.5 + 45 * i)), 16 + 13 * math.sin(math.radians(22.5 + 45 * i)))
           for i in range(8)]
    return [polygon(pts, RED), rect(9, 14.5, 23, 17.5, PAPER)]


ICONS = {
    'filenew': page() + text_lines(11, 21, [13, 17, 21]) + [circle(24, 24, 5, YELLOW)],
    'fileopen': [polygon([(3, 9), (12, 9), (14, 11), (27, 11), (27, 27), (3, 27)], YELLOW),
                 polygon([(7, 15), (30, 15), (26, 27), (3, 27)], (245, 215, 110))],
    'filesave': floppy(),
    'filesaveas': floppy(GREEN) + [line(16, 28, 29, 15, 3, RED)],
    'exit': [rect(5, 4, 19, 28, INK), rect(7, 6, 17, 28, PAPER)] + arrow(12, 16, 29, 16, RED),
    'undo': [arc(18, 18, 9, 3, 0, 180, BLUE)] + arrow(10, 18, 8, 27, BLUE, 3, 6),
    'redo': [arc(14, 18, 9, 3, 0, 180, BLUE)] + arrow(22, 18, 24, 27, BLUE, 3, 6),
    'editcut': scissors(),
    'editcopy': page() + [polygon([(3, 7), (13, 7), (13, 27), (3, 27)], INK),
                          polygon([(4.5, 8.5), (11.5, 8.5), (11.5, 25.5), (4.5, 25.5)], PAPER)],
    'editpaste': [rect(6, 6, 26, 29, (170, 120, 60)), rect(11, 3, 21, 8, GREY), rect(9, 10, 23, 26, PAPER)] +
                 text_lines(11, 21, [14, 18, 22]),
    'find': magnifier(),
    'editshred': shredder(),
    'editdelete': bin_icon(),
    'choose-session': server() + [circle(24, 24, 6, BLUE), rect(21, 23, 27, 25, PAPER)],
    'start-session': server() + [polygon([(19, 17), (30, 24), (19, 31)], GREEN)],
    'stop-session': server() + [rect(19, 19, 29, 29, RED)],
    'iterate': [arc(16, 16, 10, 3.5, 30, 330, GREEN)] + arrow(23, 9, 26, 4, GREEN, 3, 7),
    'process-stop': stop_sign(),
    'get-init-files': page() + arrow(16, 6, 16, 25, BLUE, 3.5, 8),
    'get-output-files': page() + arrow(16, 6, 16, 25, GREEN, 3.5, 8),
    'clean-session': server() + [line(14, 29, 28, 15, 3, (170, 120, 60)),
                                 polygon([(10, 26), (16, 20), (20, 24), (14, 30)], YELLOW)],
    'watch': [circle(16, 16, 13, INK), circle(16, 16, 11, PAPER), line(16, 16, 16, 7, 2, INK),
              line(16, 16, 22, 19, 2, RED), circle(16, 16, 1.8, INK)],
}


def render(shapes):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type none
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    colour = None
                    for _, c, inside in shapes:
                        if inside(x, y):
                            colour = c  # later shapes paint over earlier ones
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = SUB * SUB
            if a:
                row += bytes([round(r / a), round(g / a), round(b / a), round(255 * a / n)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    return b''.join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    header = struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(pixels, 9)) + \
        chunk(b'IEND', b'')


def main():
    names = sys.argv[1:] or sorted(ICONS)
    for name in names:
        with open(name + '.png', 'wb') as f:
            f.write(png(render(ICONS[name])))


if __name__ == '__main__':
    main()
