"""The real console on a real X desktop: Xvfb with a window manager (openbox), an accessibility bus,
kestrel-sim and the Kestrel program with nothing configured, in folders of their own; real X input
through xdotool; controls found on the accessibility bus by name and role, as a screen reader finds
them; what the service received read from kestrel-sim's request log."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

TIMEOUT = 30.0


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout=TIMEOUT):
    """Polls until predicate returns something true; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class Desktop:
    def __init__(self, kestrel, sim):
        self.kestrel = kestrel
        self.sim = sim
        self.folder = tempfile.mkdtemp(prefix="kestrel-smoke-")
        self.processes = []
        self.env = dict(os.environ)

    def start(self, name, argv, **kwargs):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        process = subprocess.Popen(argv, env=self.env, stdout=kwargs.pop("stdout", log), stderr=log,
                                   start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def log(self, name):
        with open(os.path.join(self.folder, name + ".log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def up(self, accessible=True):
        # A display of its own, the number chosen by the server.
        read_end, write_end = os.pipe()
        self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                            "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start:\n" + self.log("xvfb"))
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.start("openbox", ["openbox", "--sm-disable"])
        wait_for("the window manager", lambda: subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
            text=True).stdout.find("window id") >= 0)

        # The accessibility bus of this session; Qt and pyatspi both find it through the session bus.
        if accessible:
            self.start("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        os.environ["DISPLAY"] = self.env["DISPLAY"]

        sim = self.start("sim", [self.sim, "--port", "0", "--log"], stdout=subprocess.PIPE)
        first = sim.stdout.readline().decode()
        match = re.match(r"listening on (http://127\.0\.0\.1:\d+)", first)
        if not match:
            raise Failure("kestrel-sim did not start: " + first + self.log("sim"))
        self.origin = match.group(1)
        self.email = sim.stdout.readline().decode().strip()
        self.password = sim.stdout.readline().decode().strip()

        # Nothing configured: a fresh home, settings and runtime folder, no service given.
        home = os.path.join(self.folder, "home")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        console = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_STATE_HOME=os.path.join(home, ".local", "state"), XDG_RUNTIME_DIR=runtime,
                       QT_QPA_PLATFORM="xcb")
        if accessible:
            console["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        console.pop("KESTREL_SERVICE", None)
        log = open(os.path.join(self.folder, "kestrel.log"), "wb")
        self.console = subprocess.Popen([self.kestrel], env=console, stdout=log, stderr=log,
                                        start_new_session=True)
        self.processes.append(self.console)

    def down(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    # What the service received: "VERB PATH METHOD PARAMETERS" per request.
    def received(self):
        return [line.split(" ", 3) + [""] * (4 - len(line.split(" ", 3)))
                for line in self.log("sim").splitlines() if line.startswith(("GET ", "POST "))]

    def requests(self, method):
        return [r for r in self.received() if r[2] == method]

    # The console as assistive technology sees it.
    def application(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "kestrel":
                return app
        return None

    def find_all(self, name, role=None):
        found = []
        app = self.application()

        def walk(node):
            try:
                children = list(node)
                node_name, node_role = node.name, node.getRole()
                showing = node.getState().contains(pyatspi.STATE_SHOWING)
            except Exception:
                return
            if node_name == name and (role is None or node_role == role) and showing:
                found.append(node)
            for child in children:
                walk(child)

        if app is not None:
            walk(app)
        return found

    def find(self, name, role=None, timeout=TIMEOUT):
        def one():
            nodes = [n for n in self.find_all(name, role) if extents(n)[2] > 0]
            return nodes[0] if nodes else None
        return wait_for('"%s" on screen' % name, one, timeout)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def window(self):
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Kestrel Desktop"],
                             env=self.env, capture_output=True, text=True).stdout.split()
        return ids[-1] if ids else None

    def geometry(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window()], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def maximised(self):
        out = subprocess.run(["xprop", "-id", self.window(), "_NET_WM_STATE"], env=self.env,
                             capture_output=True, text=True).stdout
        return "_NET_WM_STATE_MAXIMIZED_HORZ" in out and "_NET_WM_STATE_MAXIMIZED_VERT" in out

    def click(self, node, repeat=1):
        x, y, w, h = extents(node)
        self.xdotool("mousemove", x + w // 2, y + h // 2, "click", "--repeat", repeat, "--delay", 80, 1)

    def click_into(self, node):
        self.click(node)
        wait_for('the keyboard in "%s"' % node.name,
                 lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 10)

    def type(self, text):
        self.xdotool("type", "--delay", 15, text)

    def key(self, name):
        self.xdotool("key", name)


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height
    except Exception:
        return 0, 0, 0, 0


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def rows(d):
    app = d.application()
    found = []

    def walk(node):
        try:
            role = node.getRole()
            children = list(node)
        except Exception:
            return
        if role in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL) and node.name:
            if node.getState().contains(pyatspi.STATE_SHOWING):
                found.append(node)
        for child in children:
            walk(child)

    if app is not None:
        walk(app)
    return found



def skipped():
    """Why the desktop cannot be made here, or nothing."""
    for tool in ("Xvfb", "openbox", "xdotool", "xprop"):
        if not shutil.which(tool):
            return "%s is not installed (scripts/setup.sh installs it)" % tool
    return None


def main(doc, act, passed):
    """Runs act(desktop) with KESTREL and KESTREL_SIM from the command line; 77 means skipped."""
    if len(sys.argv) != 3:
        print(doc)
        return 2
    why = skipped()
    if why:
        print("SKIP:", why)
        return 77
    d = Desktop(sys.argv[1], sys.argv[2])
    try:
        act(d)
    except Failure as failure:
        print("FAIL:", failure)
        for name in ("kestrel", "sim"):
            print("--- %s log, last lines:" % name)
            print("\n".join(d.log(name).splitlines()[-30:]))
        return 1
    finally:
        d.down()
    print("PASS:", passed)
    return 0
