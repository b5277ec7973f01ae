"""The real program as the only client of a new X server, as xvfb-run, an xinit
session or a kiosk starts it, with every core busy: each start shows the window.

An X server resets itself when its last client leaves, and while it does, it
hangs up on new connections. A program that looked for the server and left
before its real connection was made could fall into that reset; so could one
started just as a short-lived client (xsetroot, say) left. Nothing else
connects to the server while the program starts: the window is looked for in
the server's framebuffer file."""

import concurrent.futures
import contextlib
import os
import queue
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from Xlib import display as xdisplay

from saltino_layout import CLIENT, DRAWING_AREA, SILVER
from saltino_x11 import XSession, count_not, framebuffer, start_tied, wait_until

PROGRAM = os.environ["SALTINO_PROGRAM"]
# Each way of starting is tried this often, or as often as SALTINO_STARTS says.
STARTS = int(os.environ.get("SALTINO_STARTS", 150))
AT_ONCE = 4
# The control panel, where the window shows with no window manager to move it.
PANEL = (192 + DRAWING_AREA[0], 16, 192 + CLIENT[0], 16 + DRAWING_AREA[1])
PANEL_AREA = (PANEL[2] - PANEL[0]) * (PANEL[3] - PANEL[1])
# The attempts the program makes to reach a server whose socket is there but
# takes no connection: the first, one after each of its pauses of 10, 40, 160
# and 640 ms, and one more at once; where the socket is not there, only the
# first.
ATTEMPTS = 6
UNREACHABLE = ("saltino: no display server can be reached: set DISPLAY to an X server or WAYLAND_DISPLAY to a "
               "Wayland compositor")
# The program's line for each attempt that failed: when it began, what it met, and how long it took.
ATTEMPT_TOLD = re.compile(r"^saltino: X server .*, attempt (\d+) at (\d+) ms: (.*), after (\d+) ms$", re.MULTILINE)


def attempts_told(said):
    """What each attempt met, in the order the program tells them after its
    line that it found no display server."""
    lines = said.splitlines()
    assert lines and lines[0] == UNREACHABLE, f"the program's first line is not that it gave up: {said}"
    told = ATTEMPT_TOLD.findall(said)
    assert [int(number) for number, _, _, _ in told] == list(range(1, len(told) + 1)), said
    assert len(told) == len(lines) - 1, f"lines besides the attempts': {said}"
    return [met for _, _, met, _ in told]


def window_shows(x, timeout=60):
    """Waits until the program's window shows in the server's framebuffer."""
    x.wait_until(lambda: count_not(x.framebuffer(), PANEL, SILVER) < PANEL_AREA // 2, "the window showing",
                 timeout=timeout)


@contextlib.contextmanager
def display_locked(x):
    """The session's display marked as taken by the lock file that an X server
    makes, which Xvfb's -displayfd does not: KWin, looking for a display for its
    Xwayland, takes one without a lock for free and removes its socket's file,
    and a server without its file may answer no connection after its next
    reset."""
    path = f"/tmp/.X{x.display.lstrip(':')}-lock"
    try:
        with open(path, "x") as lock:
            lock.write(f"{x.server.pid:10d}\n")
    except FileExistsError:
        yield
        return
    try:
        yield
    finally:
        os.unlink(path)


def start_once(client_leaves):
    """None where the window showed; else what happened instead. With
    client_leaves, another client is there as the program starts, and leaves
    within the next 30 ms, while the program connects."""
    with XSession(framebuffer=True) as x, display_locked(x):
        other = xdisplay.Display(x.display) if client_leaves else None
        x.start(PROGRAM)
        if other is not None:
            time.sleep(random.uniform(0, 0.03))
            other.close()
        try:
            window_shows(x)
        except AssertionError as failure:
            return str(failure)
        return None


def free_display():
    """A display number that no server uses, and the path of its socket."""
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    # The kernel's table of sockets ends each line with the socket's name, if any.
    with open("/proc/net/unix") as table:
        bound = {line.split()[-1] for line in table}
    number = next(n for n in range(300, 400) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                  and not os.path.exists(f"/tmp/.X{n}-lock") and f"@/tmp/.X11-unix/X{n}" not in bound)
    return number, f"/tmp/.X11-unix/X{number}"


def stop_listening(listener):
    """Closes a listening socket: shut down first, as a thread blocked in its
    accept() holds it open, taking connections, after a mere close()."""
    listener.shutdown(socket.SHUT_RDWR)
    listener.close()


class StandInServer:
    """A stand-in for an X server's socket on a display of its own, in front of
    a real server. It hangs up on its first connections, and, where it
    resets, on the first connection after its last client has left, as a
    server does while it resets; it passes every other on to the real server,
    and relays what the two send, file descriptors too. What it did with each
    connection is in `connections`: "hung up" or "passed on". With hold, it
    keeps each connection it is to hang up on, in `held`, for another to hang
    up on when the time comes (see GreetingHangUp). With abstract, its socket
    is an abstract one with no file, as a server's is once a program that
    looked for a free display has removed the file."""

    def __init__(self, real_display, hang_ups, resets=True, hold=False, abstract=False):
        self.real_path = f"/tmp/.X11-unix/X{real_display.lstrip(':')}"
        self.held = queue.Queue() if hold else None
        self.hang_ups = hang_ups
        self.resets = resets
        self.connections = []
        # The connections passed on and not yet seen to end, and every socket made.
        self.clients = []
        self.sockets = []
        self.had_clients = False
        self.number, self.path = free_display()
        self.display = f":{self.number}"
        self.abstract = abstract
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind("\0" + self.path if abstract else self.path)
        self.listener.listen(16)
        threading.Thread(target=self.serve, daemon=True).start()

    def close(self):
        stop_listening(self.listener)
        if not self.abstract:
            os.unlink(self.path)
        for opened in self.sockets:
            opened.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            # A client that has closed its end is gone, though its relay may
            # not have seen it yet.
            self.clients = [known for known in self.clients if not self.hung_up(known)]
            resetting = self.resets and self.had_clients and not self.clients
            if len(self.connections) < self.hang_ups or resetting:
                self.connections.append("hung up")
                self.had_clients = False
                if self.held is not None:
                    self.held.put(client)
                    self.sockets.append(client)
                else:
                    client.close()
                continue
            self.connections.append("passed on")
            self.clients.append(client)
            self.had_clients = True
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sockets += [client, server]
            server.connect(self.real_path)
            threading.Thread(target=self.relay, args=(client, server), daemon=True).start()
            threading.Thread(target=self.relay, args=(server, client), daemon=True).start()

    @staticmethod
    def hung_up(connection):
        try:
            return connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True

    @staticmethod
    def relay(source, target):
        try:
            while True:
                data, fds, _, _ = socket.recv_fds(source, 65536, 16)
                if not data:
                    break
                sent = socket.send_fds(target, [data], fds) if fds else 0
                target.sendall(data[sent:])
                for fd in fds:
                    os.close(fd)
        except OSError:
            pass
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class OnlyClientTest(unittest.TestCase):
    def setUp(self):
        # One busy loop for each core this test may run on.
        self.load = [start_tied([sys.executable, "-c", "while True: pass"])
                     for _ in os.sched_getaffinity(0)]
        self.addCleanup(self.stop_load)

    def stop_load(self):
        for loop in self.load:
            loop.kill()
            loop.wait()

    def assert_every_start_shows_the_window(self, client_leaves):
        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            outcomes = list(pool.map(lambda _: start_once(client_leaves), range(STARTS)))
        failures = [outcome for outcome in outcomes if outcome is not None]
        if failures:
            self.fail(f"{len(failures)} of {STARTS} starts showed no window; the first: {failures[0]}")

    def test_every_start_shows_the_window(self):
        self.assert_every_start_shows_the_window(client_leaves=False)

    def test_every_start_as_another_client_leaves(self):
        self.assert_every_start_shows_the_window(client_leaves=True)


class CertainRaceTest(unittest.TestCase):
    """The start race made certain: the server hangs up on the program's first
    two connections, as one in its reset does, and on the first one after its
    last client has left. The program asks again until it gets through, and
    keeps that connection until Qt has made its own, so that the server never
    sees its last client leave, and its window shows: through the socket's
    file, or through the abstract socket alone, where the file is gone."""

    def test_the_program_gets_through_a_reset(self):
        for case, abstract in {"socket file": False, "abstract socket alone": True}.items():
            with self.subTest(case), XSession(framebuffer=True, server_options=["-noreset"]) as x, \
                    StandInServer(x.display, hang_ups=2, abstract=abstract) as stand_in:
                x.env["DISPLAY"] = stand_in.display
                x.start(PROGRAM)
                window_shows(x, timeout=30)
                self.assertEqual(stand_in.connections[:3], ["hung up", "hung up", "passed on"])
                self.assertNotIn("hung up", stand_in.connections[2:],
                                 "a connection came after the program's last one had left")

    def test_a_hang_up_as_the_greeting_goes(self):
        """The server hangs up just as the program writes its greeting, which
        then finds the connection broken: a failed attempt, not the end of the
        program by SIGPIPE."""
        with XSession(framebuffer=True, server_options=["-noreset"]) as x, \
                StandInServer(x.display, hang_ups=2, hold=True) as stand_in:
            control = GreetingHangUp(stand_in, x.runtime.name)
            x.env.update(DISPLAY=stand_in.display, SALTINO_HANG_UP_CONTROL=control.path)
            x.start_under_gdb(GREETING_HANG_UP, PROGRAM)
            window_shows(x, timeout=60)
            self.assertEqual(control.answers[:2], ["hung up", "done"], stand_in.connections)


# Run by gdb in the program: at each write of a vector (libxcb's greeting is
# the first), the stand-in is asked to hang up on the connection it holds
# before the write goes on, until it has none left to hang up on.
GREETING_HANG_UP = """
import os, socket
import gdb

control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
control.connect(os.environ["SALTINO_HANG_UP_CONTROL"])


class Greeting(gdb.Breakpoint):
    def stop(self):
        control.sendall(b"w")
        if control.recv(1) == b"d":
            self.enabled = False
        return False


gdb.execute("set breakpoint pending on")
Greeting("writev", internal=True)
gdb.execute("handle SIGPIPE nostop noprint pass")
gdb.execute("run")
"""


class GreetingHangUp:
    """The stand-in's side of GREETING_HANG_UP: it holds each connection it
    would hang up on until the program, stopped at its write, asks, and then
    hangs up; what it said to each ask is in `answers`: "hung up", "none
    waiting", or "done" once it has hung up on all it was to."""

    def __init__(self, stand_in, folder):
        self.stand_in = stand_in
        self.answers = []
        self.path = os.path.join(folder, "hang-up-control")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(1)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        try:
            control, _ = self.listener.accept()
            self.listener.close()
            left = self.stand_in.hang_ups
            while control.recv(1) == b"w":
                try:
                    # The connection may still wait for the stand-in to take it.
                    self.stand_in.held.get(timeout=2).close()
                    left -= 1
                    self.answers.append("hung up" if left > 0 else "done")
                except queue.Empty:
                    self.answers.append("none waiting")
                control.sendall(b"d" if left == 0 else b"c")
        except OSError:
            pass


class RemovedSocketFileTest(unittest.TestCase):
    """A real server whose socket's file another program has removed, as KWin
    does for its Xwayland on each display below a free one that has no lock
    file, and Xvfb's -displayfd makes none. At its next reset the server makes
    the file anew, but leaves the first connection after that unanswered; if
    the file is gone again by then, the server is there all the same, behind
    its abstract socket. The program asks again, and its window shows."""

    def test_the_program_gets_through_a_server_without_its_file(self):
        with XSession(framebuffer=True) as x:
            path = f"/tmp/.X11-unix/X{x.display.lstrip(':')}"
            os.unlink(path)
            xdisplay.Display(x.display).close()
            x.wait_until(lambda: os.path.exists(path), "the server making its socket's file anew in its reset")
            x.start(PROGRAM)
            x.wait_until(lambda: holds_socket(x.program.pid), "the program connecting")
            os.unlink(path)
            window_shows(x, timeout=30)


def holds_socket(pid):
    """Whether the process has a socket open."""
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:") for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


class RefusedTest(unittest.TestCase):
    """A server that refuses the program, one that wants a cookie the program
    has not got: the program asks as often as it would ask a server in its
    reset, says that it found no display server and, for each attempt, the
    server's reason, and ends with status 1."""

    def test_refused_once(self):
        cookies = tempfile.NamedTemporaryFile(suffix=".Xauthority")
        self.addCleanup(cookies.close)
        subprocess.run(["xauth", "-f", cookies.name, "add", ":0", ".", "0123456789abcdef0123456789abcdef"],
                       check=True, capture_output=True)
        with XSession(server_options=["-auth", cookies.name]) as x, \
                StandInServer(x.display, hang_ups=0, resets=False) as stand_in:
            x.env.update(DISPLAY=stand_in.display, XAUTHORITY=os.path.join(x.runtime.name, "none"))
            x.start(PROGRAM)
            code = x.wait_for_exit()
            said = x.program_output()
        self.assertEqual(code, 1, said)
        self.assertEqual(len(stand_in.connections), ATTEMPTS, "the program asked again, as often as it promises")
        self.assertEqual(attempts_told(said), ["refused: Authorization required, but no authorization protocol "
                                               "specified"] * ATTEMPTS, said)


class SilentServerTest(unittest.TestCase):
    """A server that takes the connection and never answers it, as one in the
    middle of its reset once did: the program does not wait for ever, but
    says that it found no display server and ends with status 1."""

    def test_no_answer_is_given_up(self):
        number, path = free_display()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        self.addCleanup(os.unlink, path)
        self.addCleanup(stop_listening, server)
        server.listen(16)
        taken = []

        def take_every_connection():
            try:
                while True:
                    taken.append(server.accept()[0])
            except OSError:
                pass
        # Every connection is taken and kept open without a word.
        threading.Thread(target=take_every_connection, daemon=True).start()
        self.addCleanup(lambda: [connection.close() for connection in taken])
        with XSession() as x:
            x.env["DISPLAY"] = f":{number}"
            x.start(PROGRAM)
            code = x.wait_for_exit(timeout=60)
            said = x.program_output()
        self.assertEqual(code, 1, said)
        self.assertEqual(len(taken), ATTEMPTS, "the program asked again, as often as it promises")
        self.assertEqual(attempts_told(said), ["no answer within 3 s"] * ATTEMPTS, said)


@contextlib.contextmanager
def no_socket(x):
    yield free_display()


@contextlib.contextmanager
def unheard_socket(x):
    number, path = free_display()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as unheard:
        unheard.bind(path)
        try:
            yield number, path
        finally:
            os.unlink(path)


@contextlib.contextmanager
def hanging_up(x, abstract=False):
    with StandInServer(x.display, hang_ups=10 ** 6, resets=False, abstract=abstract) as stand_in:
        yield stand_in.number, stand_in.path


def hanging_up_abstract(x):
    return hanging_up(x, abstract=True)


class UnreachableTest(unittest.TestCase):
    """Where the program gives up, each attempt's line says what it met: no
    socket, a socket that nobody listens on, a server that hangs up on every
    connection, through its socket's file or its abstract socket alone."""

    def test_what_each_attempt_met(self):
        cases = {"no socket": (no_socket, "no socket {path}", 1),
                 "nobody listens": (unheard_socket, "nothing listens on {path}", ATTEMPTS),
                 "hangs up": (hanging_up, "hung up", ATTEMPTS),
                 "hangs up, abstract socket alone": (hanging_up_abstract, "hung up", ATTEMPTS)}
        for case, (server, met, attempts) in cases.items():
            with self.subTest(case), XSession() as x, server(x) as (number, path):
                x.env["DISPLAY"] = f":{number}"
                x.start(PROGRAM)
                code = x.wait_for_exit()
                said = x.program_output()
                self.assertEqual(code, 1, said)
                self.assertEqual(attempts_told(said), [met.format(path=path)] * attempts, said)


class FramebufferReaderTest(unittest.TestCase):
    """The framebuffer file read while the server makes it anew, in its reset:
    the reader waits until the file holds the screen, and where it never
    does, names what differs."""

    def setUp(self):
        with XSession(framebuffer=True) as x:
            self.screen = x.framebuffer()
            with open(x.framebuffer_file, "rb") as file:
                self.data = file.read()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "Xvfb_screen0")

    def write(self, data):
        with open(self.path, "wb") as file:
            file.write(data)

    def test_a_file_being_remade(self):
        # The header's colour masks are at offsets 56 to 67.
        cases = {"empty": b"", "header half written": self.data[:60],
                 "colour masks not yet written": self.data[:56] + bytes(12) + self.data[68:],
                 "pixels not yet written": self.data[:len(self.data) // 2]}
        for case, remade in cases.items():
            with self.subTest(case):
                self.write(remade)
                written = threading.Timer(0.3, self.write, args=(self.data,))
                written.start()
                try:
                    self.assertEqual(framebuffer(self.path).tobytes(), self.screen.tobytes())
                finally:
                    written.cancel()
                    written.join()

    def test_what_differs_is_named(self):
        # The byte order at offset 28, the red and blue masks at 56 and 64.
        wrong_masks = bytearray(self.data)
        wrong_masks[56:60] = (0xFF).to_bytes(4, "big")
        wrong_masks[64:68] = (0xFF0000).to_bytes(4, "big")
        cases = {"byte order": (self.data[:28] + (1).to_bytes(4, "big") + self.data[32:], "byte order 1, not 0"),
                 "colour masks": (bytes(wrong_masks), "red mask 0xff, not 0xff0000, blue mask 0xff0000, not 0xff"),
                 "short": (self.data[:50], "is 50 bytes long")}
        for case, (data, named) in cases.items():
            with self.subTest(case):
                self.write(data)
                with self.assertRaises(AssertionError) as raised:
                    framebuffer(self.path, timeout=0.5)
                self.assertIn(named, str(raised.exception))


class KilledTestTest(unittest.TestCase):
    """A test killed halfway, as ctest kills one that runs past its time,
    leaves neither its server nor the program running."""

    def test_nothing_outlives_a_killed_test(self):
        script = ("import sys, time\n"
                  "from saltino_x11 import XSession\n"
                  "x = XSession(framebuffer=True)\n"
                  f"x.start({PROGRAM!r})\n"
                  "print(x.server.pid, x.program.pid, flush=True)\n"
                  "time.sleep(600)\n")
        # What the killed test leaves in its temporary folders goes with this test's.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        test = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True,
                                cwd=os.path.dirname(os.path.abspath(__file__)),
                                env=dict(os.environ, TMPDIR=folder.name))
        pids = [int(pid) for pid in test.stdout.readline().split()]
        test.stdout.close()
        self.assertEqual(len(pids), 2, "the test started its server and the program")
        test.send_signal(signal.SIGKILL)
        test.wait()

        def running():
            return [pid for pid in pids if process_running(pid)]

        def still_running():
            return "; ".join(process_state(pid) for pid in running())
        # The kernel kills both at once; one that waits on a busy disk ends
        # only once the wait is over.
        try:
            wait_until(lambda: not running(), "the server and the program ending with the test", timeout=30,
                       explain=still_running)
        finally:
            for pid in running():
                os.kill(pid, signal.SIGKILL)


def process_state(pid):
    """What a process is, its state, its parent and what it waits in, as /proc tells."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            name, _, rest = stat.read().rpartition(")")
        with open(f"/proc/{pid}/wchan") as wchan:
            waits_in = wchan.read().strip() or "nothing"
    except FileNotFoundError:
        return f"{pid} gone"
    fields = rest.split()
    return f"{pid} {name.partition('(')[2]!r} in state {fields[0]}, its parent {fields[1]}, waiting in {waits_in}"


def process_running(pid):
    """Whether a process is there and not a zombie that waits for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    sys.exit(unittest.main())
