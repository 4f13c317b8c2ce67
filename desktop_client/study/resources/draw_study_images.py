#!/usr/bin/env python3
"""Draws the study centre's simple built-in pictures (flat shapes, no artwork).

Run from this folder to redraw them; the PNG files are committed, so the
build does not need Python. Uses the canvas of the shell's drawing script.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "resources"))
from draw_images import Canvas  # noqa: E402

BLUE = (0x3a, 0x7f, 0xff, 255)
GREY = (0x66, 0x66, 0x66, 255)
RED = (0xf6, 0x51, 0x64, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def card_icon(path, kind, color):
    """18 x 15 icons of the card's hover buttons."""
    c = Canvas(18, 15)
    if kind == "sc":  # delete: a bin
        c.rect(3, 3, 15, 4, color)
        c.rect(7, 1, 11, 3, color)
        c.round_rect(4, 5, 14, 15, 1, color)
        c.rect(7, 7, 8, 13, WHITE)
        c.rect(10, 7, 11, 13, WHITE)
    elif kind == "yc":  # shown again: an open eye
        c.circle(9, 7.5, 7, color, ring=1.6)
        c.circle(9, 7.5, 2.5, color)
    elif kind == "yc1":  # hide: a crossed eye
        c.circle(9, 7.5, 7, color, ring=1.6)
        c.circle(9, 7.5, 2.5, color)
        c.line(2, 14, 16, 1, 1.6, color)
    elif kind == "zd":  # remove pin: a bar over a crossed arrow
        c.rect(2, 1, 16, 3, color)
        c.line(9, 4, 9, 14, 1.8, color)
        c.line(4, 13, 14, 5, 1.6, color)
    else:  # pin: a bar over an arrow
        c.rect(2, 1, 16, 3, color)
        c.line(9, 5, 9, 14, 1.8, color)
        c.line(5, 9, 9, 5, 1.8, color)
        c.line(9, 5, 13, 9, 1.8, color)
    c.save(path)


def main():
    for kind in ("sc", "yc", "yc1", "zd", "zd1"):
        card_icon("icon_%s.png" % kind, kind, GREY)
        card_icon("icon_%s_sel.png" % kind, kind, BLUE)
    # Expired veil mark: a round stamp.
    c = Canvas(65, 65)
    c.circle(32.5, 32.5, 31, (255, 255, 255, 230), ring=3)
    c.circle(32.5, 32.5, 24, (255, 255, 255, 200), ring=1.5)
    c.rect(14, 29, 51, 36, (255, 255, 255, 230))
    c.save("kc_ygq.png")
    # Live mark behind "Live broadcast".
    c = Canvas(73, 20)
    c.round_rect(0, 0, 73, 20, 10, RED)
    c.circle(11, 10, 4, WHITE)
    c.save("kc_zbz.png")
    # Empty state: a stack of cards.
    c = Canvas(100, 90)
    c.round_rect(18, 8, 82, 60, 6, (0xdf, 0xe7, 0xf5, 255))
    c.round_rect(10, 20, 90, 76, 6, (0xc9, 0xd7, 0xf0, 255))
    c.rect(24, 36, 76, 40, WHITE)
    c.rect(24, 46, 60, 50, WHITE)
    c.save("img_zwkc.png")


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
