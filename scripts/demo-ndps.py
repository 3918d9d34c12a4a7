#!/usr/bin/env python3
"""The NetWare world of the snap-in demo (scripts/demo tobrin-host).

   demo-ndps.py FOLDER PROGRAM-FOLDER

Writes into FOLDER the NDPS world with one printer agent of the suite (a
BRELLOC 12 on LPT1 of the print server at 127.0.0.2, off line, with its
printer object and the objects of the information tree), the directory with its administrator
logged in, and the files the snap-in finds through the administrator's
file search: its INI files and the state pictures. The search also covers
PROGRAM-FOLDER, where the resource library Fennick.dll is installed.
FOLDER/world.json is the BRELLOC_NETWARE fixture; the printer is number 7.
"""
import json
import os
import struct
import sys


class Picture:
    """A small drawing on white, written as a 24-bit BMP."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(255, 255, 255)] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, rgb, outline=(40, 40, 40)):
        for y in range(max(0, y0), min(self.height, y1 + 1)):
            for x in range(max(0, x0), min(self.width, x1 + 1)):
                edge = outline and (x in (x0, x1) or y in (y0, y1))
                self.pixels[y][x] = outline if edge else rgb

    def disc(self, cx, cy, r, rgb, outline=(40, 40, 40)):
        for y in range(max(0, cy - r), min(self.height, cy + r + 1)):
            for x in range(max(0, cx - r), min(self.width, cx + r + 1)):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r:
                    edge = outline and d > (r - 1.5) ** 2
                    self.pixels[y][x] = outline if edge else rgb

    def line(self, x0, y0, x1, y1, rgb, thick=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            self.rect(x - thick // 2, y - thick // 2, x + thick // 2, y + thick // 2, rgb, None)

    def printer(self, x, y, w, light):
        """A printer w wide at (x, y): paper, body, output tray and a light."""
        h = w * 3 // 4
        self.rect(x + w // 4, y, x + 3 * w // 4, y + h // 3, (255, 255, 255))
        for i in range(1, 3):
            self.line(x + w // 4 + 3, y + i * h // 10, x + 3 * w // 4 - 3, y + i * h // 10, (120, 140, 190))
        self.rect(x, y + h // 3, x + w, y + 5 * h // 6, (150, 150, 160))
        self.rect(x + w // 6, y + 5 * h // 6, x + 5 * w // 6, y + h, (90, 90, 100))
        self.disc(x + 4 * w // 5, y + h // 2, max(2, w // 16), light)

    def save(self, path):
        row_pad = b"\0" * ((4 - (self.width * 3) % 4) % 4)
        data = b"".join(b"".join(bytes(p[::-1]) for p in row) + row_pad for row in reversed(self.pixels))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def state_picture(number):
    """The printer in one of its states: ready, paused, jammed, off line, toner low."""
    pic = Picture(80, 80)
    lights = {1: (250, 190, 40), 2: (220, 0, 0), 3: (120, 120, 120), 7: (250, 190, 40)}
    pic.printer(8, 24, 56, lights.get(number, (40, 200, 60)))
    if number == 1:  # paused: two bars
        pic.disc(62, 16, 13, (250, 190, 40))
        pic.rect(56, 9, 59, 23, (40, 40, 40), None)
        pic.rect(65, 9, 68, 23, (40, 40, 40), None)
    elif number == 2:  # paper jam: a crumpled sheet in the red
        pic.disc(62, 16, 13, (220, 0, 0))
        pic.line(54, 12, 58, 20, (255, 255, 255), 3)
        pic.line(58, 20, 63, 11, (255, 255, 255), 3)
        pic.line(63, 11, 69, 21, (255, 255, 255), 3)
    elif number == 3:  # off line: a plug pulled, a red circle with a bar
        pic.disc(62, 16, 13, (220, 0, 0))
        pic.rect(54, 14, 70, 18, (255, 255, 255), None)
    elif number == 7:  # toner low: a cartridge nearly empty
        pic.rect(50, 6, 74, 24, (230, 230, 230))
        pic.rect(52, 18, 58, 22, (30, 30, 30), None)
    return pic


def port_picture():
    """The print server with its printer on the parallel port."""
    pic = Picture(120, 90)
    pic.rect(8, 34, 70, 66, (70, 90, 120))
    for i in range(10):
        pic.line(8 + i, 34 - i, 70 + i, 34 - i, (130, 150, 180))
        pic.line(70 + i, 34 - i, 70 + i, 66 - i, (45, 60, 85))
    pic.disc(58, 42, 3, (120, 220, 120))
    pic.disc(50, 42, 3, (250, 190, 40))
    pic.line(80, 50, 96, 62, (40, 40, 40), 2)
    pic.printer(86, 30, 30, (120, 220, 120))
    return pic


def main():
    folder, program = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(folder, "Wesbitmap"), exist_ok=True)
    files = {
        "Tobrin.pc2": "",
        "Tobrin.INI": "[Model]\nModel1=B12\n[B12]\nLPT1=b12lpt1.bmp\n"
                      "[B12-Port-Status]\nPaused=1,\"The printer is paused.\",0\nJam=2,\"\",0\n"
                      "Offline=3,\"The printer is off line.\",0\n"
                      "[B12-Front-Panel]\nTONER LOW=7,\"The toner is running low.\",0\n",
        "Vextral.ini": "[Admin]\nUserCustomizable=1\n[Polling]\nInterval=5\n",
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    for number in (1, 2, 3, 7):
        state_picture(number).save(os.path.join(folder, "Wesbitmap", "%04d.bmp" % number))
    port_picture().save(os.path.join(folder, "Wesbitmap", "b12lpt1.bmp"))

    printer = {
        "handle": 7,
        "attributes": {"N.0.3.3.111.1.0": "Front desk", "N.0.3.3.111.2.0": "5.21", "N.0.3.2.68": 2048,
                       "N.0.3.3.111.7.0": "Ground floor, reception", "N.0.3.3.111.3.0": 1,
                       "N.0.3.3.111.4.0": 2, "N.0.3.0.78": 1234, "N.0.3.3.111.0.0": "127.0.0.2",
                       "N.0.3.3.111.6.0": 1},
        "status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.300", "text": "Tray 2", "time": 77}],
                   "N.0.3.2.52": {"kind": 36, "oid": "D.30.1"}, "N.0.3.0.244": 1},
        "info": {"name": "PA-DESK", "flags": 0},
        "objects": {
            "N.0.34": [{"N.0.34.1.0.5.2": "READY", "N.0.34.1.0.5.1": 0}],
            "N.0.3": [{"N.0.3.2.35": {"kind": 56, "text": "VEXTRAL BRELLOC12 PORT:LPT1"},
                       "N.0.3.0.3": "Front desk printer on LPT1"}],
            "N.0.28": [{"N.0.28.1.15.1.1": 0, "N.0.28.1.15.1.5": "LPT1"},
                       {"N.0.28.1.15.1.1": 1, "N.0.28.1.15.1.5": "LPT2"}],
            "N.0.15": [{"N.0.15.1.8.2.1": 0, "N.0.15.1.8.2.18": "LPD"},
                       {"N.0.15.1.8.2.1": 1, "N.0.15.1.8.2.18": "NetWare"}],
            "N.0.16": [{"N.0.16.1.9.2.1": 0, "N.0.16.1.9.2.12": "PASSTHRU"}]},
    }
    world = {
        "directory": {"tree": "ACME", "context": "ACME", "user": "ADMIN.ACME", "authenticated": True,
                      "objects": [{"name": "ACME", "class": "Organization"},
                                  {"name": "ADMIN.ACME", "class": "User", "password": "demo"}]},
        "ndps": {"names": {"N.0.23.2.300": "Off line", "N.0.23.2.301": "Paused"},
                 "search_folders": [os.path.abspath(folder), os.path.abspath(program)],
                 "printers": [printer]},
    }
    with open(os.path.join(folder, "world.json"), "w") as f:
        json.dump(world, f, indent=1)


if __name__ == "__main__":
    main()
