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


def bmp(path, width, height, rgb):
    row = bytes(rgb[::-1]) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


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
    for number, rgb in ((1, (0, 160, 0)), (2, (230, 200, 0)), (3, (200, 0, 0)), (7, (0, 0, 200))):
        bmp(os.path.join(folder, "Wesbitmap", "%04d.bmp" % number), 80, 80, rgb)
    bmp(os.path.join(folder, "Wesbitmap", "b12lpt1.bmp"), 120, 90, (0, 200, 200))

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
