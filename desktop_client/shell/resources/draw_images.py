#!/usr/bin/env python3
"""Draws the client's simple built-in pictures (flat shapes, no artwork).

Run from this folder to redraw them; the PNG files are committed, so the
build does not need Python.
"""
import argparse
import math
import os
import struct
import zlib


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def blend(self, x, y, c, a=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        ca = c[3] / 255.0 * a if len(c) > 3 else a
        oa = p[3] / 255.0
        na = ca + oa * (1 - ca)
        if na <= 0:
            return
        for i in range(3):
            p[i] = int((c[i] * ca + p[i] * oa * (1 - ca)) / na)
        p[3] = int(na * 255)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, c)

    def round_rect(self, x0, y0, x1, y1, r, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, c, max(0.0, min(1.0, r - d + 0.5)))

    def circle(self, cx, cy, r, c, ring=0):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                a = max(0.0, min(1.0, r - d + 0.5))
                if ring:
                    a = min(a, max(0.0, min(1.0, d - (r - ring) + 0.5)))
                if a > 0:
                    self.blend(x, y, c, a)

    def line(self, x0, y0, x1, y1, width, c):
        for y in range(self.h):
            for x in range(self.w):
                px, py = x + 0.5, y + 0.5
                dx, dy = x1 - x0, y1 - y0
                t = max(0, min(1, ((px - x0) * dx + (py - y0) * dy) / float(dx * dx + dy * dy)))
                d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
                a = max(0.0, min(1.0, width / 2.0 - d + 0.5))
                if a > 0:
                    self.blend(x, y, c, a)

    def png(self):
        raw = b"".join(b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def save(self, path):
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(self.png())


BLUE = (0x3a, 0x7f, 0xff, 255)
GREY = (0x88, 0x88, 0x88, 255)
WHITE = (255, 255, 255, 255)
DARK_TEXT = (0xb6, 0xb8, 0xc0, 255)
TEAL = (0x2c, 0xcf, 0xbf, 255)


def logo(path, fg, bg):
    c = Canvas(38, 30)
    c.round_rect(0, 0, 38, 30, 7, bg)
    c.line(9, 7, 19, 23, 4, fg)
    c.line(19, 23, 29, 7, 4, fg)
    c.save(path)


def nav_icon(path, kind, color):
    c = Canvas(20, 20)
    if kind == "wdkc":  # book
        c.round_rect(3, 3, 17, 17, 2, color)
        c.rect(6, 6, 14, 8, WHITE)
        c.rect(6, 10, 12, 12, WHITE)
    elif kind == "xyzx":  # star badge
        c.circle(10, 10, 8, color)
        c.circle(10, 10, 3, WHITE)
    else:  # gear
        c.circle(10, 10, 8, color)
        c.circle(10, 10, 4, (0, 0, 0, 0))
        c.circle(10, 10, 3.5, WHITE)
    c.save(path)


def qr(path):
    c = Canvas(130, 130, (255, 255, 255, 255))
    seed = 7
    for y in range(10):
        for x in range(10):
            seed = (seed * 1103515245 + 12345) & 0x7fffffff
            if seed % 3 == 0:
                c.rect(15 + x * 10, 15 + y * 10, 25 + x * 10, 25 + y * 10, (0x22, 0x22, 0x22, 255))
    for ox, oy in ((15, 15), (85, 15), (15, 85)):
        c.rect(ox, oy, ox + 30, oy + 30, (0x22, 0x22, 0x22, 255))
        c.rect(ox + 5, oy + 5, ox + 25, oy + 25, WHITE)
        c.rect(ox + 10, oy + 10, ox + 20, oy + 20, (0x22, 0x22, 0x22, 255))
    c.save(path)


def checkbox(path, border, fill, check):
    c = Canvas(16, 16)
    c.round_rect(1, 1, 15, 15, 3, border)
    c.round_rect(2, 2, 14, 14, 2, fill)
    if check:
        c.line(4, 8, 7, 11, 2, WHITE)
        c.line(7, 11, 12, 5, 2, WHITE)
    c.save(path)


def toggle(path, on):
    c = Canvas(28, 16)
    c.round_rect(0, 0, 28, 16, 8, BLUE if on else (0xcc, 0xcc, 0xcc, 255))
    c.circle(20 if on else 8, 8, 6, WHITE)
    c.save(path)


def solid_icon(path, w, h, color):
    c = Canvas(w, h)
    c.circle(w / 2, h / 2, min(w, h) / 2 - 1, color)
    c.save(path)


def field_icon(path, kind):
    # Drawn inside a margin: the picture sits on the left border of its field.
    c = Canvas(16, 20)
    if kind == "sj":  # phone
        for x0, y0, x1, y1 in ((5, 3, 12, 3), (12, 3, 12, 17), (12, 17, 5, 17), (5, 17, 5, 3)):
            c.line(x0, y0, x1, y1, 1.5, GREY)
        c.circle(8.5, 14.5, 1, GREY)
    elif kind == "mm":  # lock
        c.circle(8.5, 8, 3.5, GREY, ring=1.5)
        c.round_rect(4, 8, 13, 17, 2, GREY)
    elif kind == "yzm":  # shield with a tick
        for x0, y0, x1, y1 in ((4, 4, 13, 4), (13, 4, 13, 11), (13, 11, 8.5, 17), (8.5, 17, 4, 11), (4, 11, 4, 4)):
            c.line(x0, y0, x1, y1, 1.5, GREY)
        c.line(6, 9, 8, 11.5, 1.5, GREY)
        c.line(8, 11.5, 11, 7, 1.5, GREY)
    else:  # person
        c.circle(8.5, 7, 3.2, GREY)
        c.circle(8.5, 19, 5.5, GREY, ring=1.6)
    c.save(path)


def back_arrow(path, color):
    c = Canvas(16, 16)
    c.line(11, 2, 5, 8, 2, color)
    c.line(5, 8, 11, 14, 2, color)
    c.save(path)


def login_picture(path):
    # Lies in the top-left corner of the login panel (radius 14) and ends
    # above the panel's bottom: rounded there, and fading into the white panel.
    w, h, radius, fade = 564, 517, 14, 160
    c = Canvas(w, h)
    top, bottom = (0xee, 0xf3, 0xff), (0xff, 0xff, 0xff)
    for y in range(h):
        t = max(0.0, (y - (h - fade)) / float(fade))
        c.rect(0, y, w, y + 1, tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
    for y in range(radius):
        for x in range(radius):
            d = math.hypot(x + 0.5 - radius, y + 0.5 - radius)
            c.px[y * w + x][3] = int(c.px[y * w + x][3] * max(0.0, min(1.0, radius - d + 0.5)))
    c.circle(282, 250, 150, (0x3a, 0x7f, 0xff, 60))
    c.round_rect(180, 170, 384, 330, 14, (0x3a, 0x7f, 0xff, 200))
    c.save(path)


def portrait(path, index):
    hue = (index * 47) % 360
    r, g, b = [int(255 * v) for v in hsv(hue / 360.0, 0.45, 0.9)]
    c = Canvas(90, 90)
    c.circle(45, 45, 44, (r, g, b, 255))
    c.circle(45, 36, 16, WHITE)
    c.circle(45, 86, 30, WHITE)
    c.save(path)


def hsv(h, s, v):
    i = int(h * 6)
    f = h * 6 - i
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]


def main():
    logo("default/logo.png", WHITE, BLUE)
    logo("dark/logo.png", (0x1e, 0x1e, 0x1f, 255), WHITE)
    for kind in ("wdkc", "xyzx", "xtsz"):
        nav_icon("default/icon_%s.png" % kind, kind, (0x66, 0x66, 0x66, 255))
        nav_icon("default/icon_%s1.png" % kind, kind, WHITE)
        nav_icon("dark/icon_%s.png" % kind, kind, DARK_TEXT)
        nav_icon("dark/icon_%s1.png" % kind, kind, WHITE)
    qr("default/xcx_saoma.png")
    solid_icon("default/icon_xcx.png", 16, 16, GREY)
    solid_icon("default/icon_liaotian.png", 18, 18, WHITE)
    c = Canvas(48, 48)
    c.circle(24, 24, 20, BLUE, ring=5)
    c.rect(0, 24, 24, 48, (0, 0, 0, 0))
    c.save("default/loading.png")
    checkbox("chartpop_checkbox-1.png", (0xcc, 0xcc, 0xcc, 255), WHITE, False)
    checkbox("chartpop_checkbox_hover-1.png", BLUE, WHITE, False)
    checkbox("chartpop_checkbox_checked.png", BLUE, BLUE, True)
    checkbox("chartpop_uncheckbox_dis.png", (0xdd, 0xdd, 0xdd, 255), (0xf3, 0xf3, 0xf3, 255), False)
    checkbox("chartpop_checkbox_dis.png", (0xdd, 0xdd, 0xdd, 255), (0xdd, 0xdd, 0xdd, 255), True)
    toggle("style_dark.png", False)
    toggle("style_light.png", True)
    for name, (x0, y0, x1, y1, x2, y2) in (("scroll_up.png", (1, 5, 6, 1, 11, 5)),
                                            ("scroll_down.png", (1, 1, 6, 5, 11, 1))):
        c = Canvas(12, 6)
        c.line(x0, y0, x1, y1, 1.5, (0xae, 0xae, 0xae, 255))
        c.line(x1, y1, x2, y2, 1.5, (0xae, 0xae, 0xae, 255))
        c.save(name)
    back_arrow("icon_fanhui.png", (0x33, 0x33, 0x33, 255))
    back_arrow("dark/icon_fanhui.png", DARK_TEXT)
    c = Canvas(16, 16)
    c.circle(8, 8, 7, (0xfb, 0x6e, 0x5c, 255))
    c.save("toast_alert.png")
    c = Canvas(16, 16)
    c.circle(8, 8, 7, (0x2c, 0xb8, 0x6b, 255))
    c.save("toast_ok.png")
    for kind in ("nc", "sj", "mm", "yzm"):
        field_icon("register_%s.png" % kind, kind)
    solid_icon("register_qq.png", 58, 58, (0x12, 0xb7, 0xf5, 255))
    solid_icon("register_wx.png", 58, 58, (0x2a, 0xae, 0x67, 255))
    c = Canvas(50, 42)
    c.round_rect(0, 0, 50, 42, 8, BLUE)
    c.line(13, 10, 25, 32, 5, WHITE)
    c.line(25, 32, 37, 10, 5, WHITE)
    c.save("register_logo.png")
    login_picture("register_bj.png")
    c = Canvas(225, 127, (0xe8, 0xee, 0xf6, 255))
    c.round_rect(90, 40, 135, 87, 6, (0xb6, 0xc8, 0xe6, 255))
    c.save("kc_def_card.png")
    for name, color in (("icon_bianji", GREY), ("icon_bianji_sel", BLUE)):
        c = Canvas(16, 16)
        c.line(3, 13, 12, 4, 2.5, color)
        c.line(2, 14, 5, 14, 1.5, color)
        c.save(name + ".png")
    c = Canvas(22, 22)
    c.circle(11, 11, 10, BLUE)
    c.round_rect(8, 5, 14, 17, 2, WHITE)
    c.save("icon_xt_tel.png")
    for name, color in (("data_pack_off", (0x99, 0x99, 0x99, 255)), ("data_pack_off1", BLUE)):
        c = Canvas(16, 16)
        c.line(3, 3, 13, 13, 2, color)
        c.line(13, 3, 3, 13, 2, color)
        c.save(name + ".png")
    for i in range(1, 54):
        portrait("face/head_portrait/head_portrait_%d.png" % i, i)
    portrait("default_portrait.png", 0)
    # Window icon: an ICO file holding one 32x32 PNG.
    c = Canvas(32, 32)
    c.round_rect(0, 0, 32, 32, 7, BLUE)
    c.line(8, 8, 16, 24, 4, WHITE)
    c.line(16, 24, 24, 8, 4, WHITE)
    data = c.png()
    with open("icon.ico", "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(data), 22) + data)


if __name__ == "__main__":
    # Help, and arguments it does not take, answer before a picture is drawn.
    argparse.ArgumentParser(description=__doc__.splitlines()[0]).parse_args()
    main()
