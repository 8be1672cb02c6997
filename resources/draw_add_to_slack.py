#!/usr/bin/python3
"""Draws the "Add to Slack" picture at twice its size: images/add_to_slack@2x.png.

The picture of images/add_to_slack.png (139 x 40) drawn again at 278 x 80 for
screens at 200 %: the same rounded frame, the four coloured squares and the
bold text, each measured in the 1x picture and doubled. Qt picks the @2x file
where the screen has twice the pixels.

Needs Pillow (Debian: python3-pil) and the DejaVu fonts (fonts-dejavu-core).
Run it again after changing the picture: /usr/bin/python3 resources/draw_add_to_slack.py
"""
import pathlib

from PIL import Image, ImageDraw, ImageFont

here = pathlib.Path(__file__).resolve().parent
scale = 2
width, height = 139, 40

frame = (221, 221, 221, 255)
fill = (255, 255, 255, 255)
text_colour = (31, 30, 31, 255)
# Top-left corners of the 7-pixel squares in the 1x picture, with their colours.
squares = [
    ((12, 11), (54, 197, 240, 255)),
    ((21, 11), (46, 182, 125, 255)),
    ((12, 20), (236, 178, 46, 255)),
    ((21, 20), (224, 30, 90, 255)),
]
square_size = 7
# The text's ink spans x 36 to 133 and y 14 to 24 (cap height) in the 1x picture.
text = "Add to Slack"
text_left, text_right, cap_top, baseline = 36, 133, 14, 25
font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def s(value):
    return value * scale


def text_font():
    """The largest bold font whose ink fits the 1x text's width, doubled."""
    wanted = s(text_right - text_left + 1)
    size = 10
    while True:
        font = ImageFont.truetype(font_file, size + 1)
        left, _, right, _ = font.getbbox(text)
        if right - left > wanted:
            return ImageFont.truetype(font_file, size)
        size += 1


image = Image.new("RGBA", (s(width), s(height)), (0, 0, 0, 0))
draw = ImageDraw.Draw(image)
draw.rounded_rectangle((0, 0, s(width) - 1, s(height) - 1), radius=s(4), fill=fill,
                       outline=frame, width=scale)
for (x, y), colour in squares:
    draw.rounded_rectangle((s(x), s(y), s(x + square_size) - 1, s(y + square_size) - 1),
                           radius=s(1.5), fill=colour)

font = text_font()
left, top, right, bottom = font.getbbox(text, anchor="ls")
draw.text((s(text_left) - left, s(baseline)), text, font=font, fill=text_colour, anchor="ls")

image.save(here / "images" / "add_to_slack@2x.png", optimize=True)
