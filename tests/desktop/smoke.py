#!/usr/bin/python3
"""The real console on a real X desktop (see desktop.py), driven as a user's hands drive it: types
the service address on the first start, signs in by clicking into the fields, opens a side-menu page,
searches, picks a row, double-clicks the title bar, drags it, goes back and closes the window with
its button, reading on the way what the service received.

    smoke.py KESTREL KESTREL_SIM
"""

import subprocess
import sys
import time

import pyatspi

from desktop import Failure, main, rows, text_of, wait_for


def run(d):
    d.up()
    wait_for("the console's window", d.window)

    # The first start asks where the service is.
    service = d.find("Service address", pyatspi.ROLE_TEXT)
    d.click_into(service)
    d.type(d.origin)
    email = d.find("Email", pyatspi.ROLE_TEXT)
    d.click_into(email)
    d.type(d.email)
    password = d.find("Password", pyatspi.ROLE_PASSWORD_TEXT)
    d.click_into(password)
    d.type(d.password)
    # The password went where the cursor was, not into the e-mail field.
    if text_of(email) != d.email:
        raise Failure("the e-mail field holds %r" % text_of(email))
    d.key("Return")
    wait_for("the sign-in", lambda: d.requests("/login.php"))
    login = d.requests("/login.php")
    if len(login) != 1 or "username=" + d.email not in login[0][3]:
        raise Failure("the service received %r" % login)
    d.find("My Devices", pyatspi.ROLE_PUSH_BUTTON)

    # A side-menu page, a search typed into it, and a row picked by a click.
    d.click(d.find("My Devices", pyatspi.ROLE_PUSH_BUTTON))
    wait_for("the device list's request", lambda: d.requests("getUserDeviceList"))
    search = d.find("Search name, IMEI or uid", pyatspi.ROLE_TEXT)
    d.click_into(search)
    d.type("Crane")
    wait_for("the search's text in its field", lambda: text_of(search) == "Crane", 10)
    row = wait_for("a device row named Crane",
                   lambda: next((n for n in rows(d) if n.name.startswith("Crane")), None))
    chosen = row.name
    before = len(d.requests("getDevice"))
    d.click(row)
    wait_for("the device's detail request", lambda: len(d.requests("getDevice")) > before)

    # The title bar: a double click maximises and restores; a drag moves the window.
    x, y, w, h = d.geometry()
    bar_x, bar_y = x + w // 2, y + 18
    d.xdotool("mousemove", bar_x, bar_y, "click", "--repeat", 2, "--delay", 80, 1)
    wait_for("the window maximised by a double click on its title bar", d.maximised, 10)
    d.xdotool("mousemove", 800, 18, "click", "--repeat", 2, "--delay", 80, 1)
    wait_for("the window restored by a second double click", lambda: not d.maximised(), 10)
    wait_for("the window back at its size", lambda: d.geometry()[2:] == (w, h), 10)
    x, y, w, h = d.geometry()
    d.xdotool("mousemove", x + w // 2, y + 18, "mousedown", 1)
    for step in range(1, 9):
        d.xdotool("mousemove", x + w // 2 + 10 * step, y + 18 + 8 * step)
        time.sleep(0.05)
    d.xdotool("mouseup", 1)
    wait_for("the window moved by dragging its title bar", lambda: d.geometry()[:2] != (x, y), 10)

    # Back to the list, its search still typed.
    d.click(d.find("Back", pyatspi.ROLE_PUSH_BUTTON))
    wait_for("the list again", lambda: any(n.name == chosen for n in rows(d)))

    # The window's own close button ends the program.
    d.click(d.find("Close", pyatspi.ROLE_PUSH_BUTTON))
    try:
        status = d.console.wait(30)
    except subprocess.TimeoutExpired:
        raise Failure("the console did not end after its close button")
    if status != 0:
        raise Failure("the console ended with status %d" % status)


if __name__ == "__main__":
    sys.exit(main(__doc__, run,
                  "signed in, searched, picked a row, maximised, restored, moved, went back and closed"))
