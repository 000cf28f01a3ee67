#!/usr/bin/python3
"""What the start loads: the real program on a real X desktop (see desktop.py), its memory map read
once its login window shows. A start without a map or a recording holds no GL driver, no web
engine, no multimedia and no Qt Quick or QML: those load with the first page that needs them.
A fact about the process, not a timing.

    lightstart.py KESTREL KESTREL_SIM
"""

import re
import sys

import pyatspi

from desktop import Failure, main, wait_for

# The small GL dispatch libraries (libGLX, libEGL, libOpenGL) come with any Qt window; the driver
# behind them does not. Qt's image format plugins (and the JPEG library behind one) are opened by
# its first image read: the console's own pictures are decoded without them.
HEAVY = re.compile(r"_dri\.so|libLLVM|libGLX_mesa|libEGL_mesa|libgallium|libglapi|"
                   r"libQt6WebEngine|libQt6Multimedia|libQt6Quick|libQt6Qml|libgst|libav(codec|format)|"
                   r"libkestrel-mapview|libkestrel-playback|/imageformats/|libjpeg")


def run(d):
    d.up()
    wait_for("the console's window", d.window)
    d.find("Log in", pyatspi.ROLE_PUSH_BUTTON)
    with open("/proc/%d/maps" % d.console.pid) as maps:
        loaded = sorted({line.split()[-1] for line in maps if len(line.split()) >= 6})
    heavy = [path for path in loaded if HEAVY.search(path)]
    if heavy:
        raise Failure("the login window's process holds:\n  " + "\n  ".join(heavy))


if __name__ == "__main__":
    sys.exit(main(__doc__, run, "the login window's process holds none of the heavy libraries"))
