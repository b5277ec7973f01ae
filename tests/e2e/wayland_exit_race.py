"""Run by gdb in the program, a native Wayland client, to make the race at its
end certain. Qt's Wayland plugin reads the connection on a thread of its own,
the event thread, for which the main thread prepares each read; another
thread reads the frame callbacks' queue. libwayland makes a reader of the
connection wait in wl_display_read_events until every thread that prepared to
read has read. As Qt ends the connection it stops the event thread, which
stops without its read where it had not yet taken the read up.

Here the event thread is held, as a busy processor may leave it, from the
moment the main thread is to prepare its read as the program ends, while the
window's closing goes out and the compositor's answers come back: the frame
thread then waits in wl_display_read_events for the held thread. The event
thread is let go once Qt ends the connection, or once the main thread waits
for the connection itself, as a thread that the processor left waiting gets
it at the latest when the others wait. For the event thread to wait for the
main thread as the program ends, it must have read what came last: the main
thread is held at the program's end until it has (a key for the window
gives it something to read). The steps are printed, a line each, after
STEP; gdb ends as the program ended."""

import threading

import gdb

STEP = "exit race: "

threads = {"event": None, "frame": None}
# The threads that read the connection, and those that prepare to read a
# queue of their own: the frame thread is the only one of those, beside the
# main thread. What each thread last did of reading or waiting.
readers = set()
queue_readers = set()
last = {}
state = {"phase": "running", "frame held": False, "event thread stopped": False, "frame waits": False,
         "main waits for the frame thread": None}


def say(text):
    print(STEP + text, flush=True)


def current():
    return gdb.selected_thread().num


def sleeping_in(number, word):
    """Whether the thread sleeps in the kernel where its wait channel names the word."""
    inferior = gdb.selected_inferior()
    lwp = next(t for t in inferior.threads() if t.num == number).ptid[1]
    with open(f"/proc/{inferior.pid}/task/{lwp}/wchan") as channel:
        return word in channel.read()


def resume(number):
    def go():
        gdb.execute(f"thread {number}", to_string=True)
        gdb.execute("continue &", to_string=True)
    gdb.post_event(go)


def hold(number):
    def go():
        gdb.execute(f"thread {number}", to_string=True)
        gdb.execute("interrupt", to_string=True)
    gdb.post_event(go)


def called_from(name, depth=3):
    """Whether one of the innermost callers is the function so named."""
    frame = gdb.newest_frame().older()
    for _ in range(depth):
        if frame is None:
            return False
        if name in (frame.name() or ""):
            return True
        frame = frame.older()
    return False


# The register that holds a function's third argument as it is called (poll's
# timeout), on each processor family that Debian's desktops run on.
THIRD_ARGUMENT = {"i386:x86-64": "rdx", "aarch64": "x2", "riscv:rv64": "a2", "powerpc:common64": "r5",
                  "s390:64-bit": "r4", "i386": None}


def third_argument():
    frame = gdb.selected_frame()
    register = THIRD_ARGUMENT[frame.architecture().name()]
    if register is None:
        # On the stack, above the return address.
        pointer = frame.read_register("esp")
        return int(gdb.parse_and_eval(f"*(int *)({int(pointer)} + 12)"))
    return int(frame.read_register(register))


def release_event_thread(why):
    """Lets the event thread go; a read that the main thread prepares for it
    later is held too."""
    say(why)
    resume(threads["event"])
    state.update({"phase": "armed", "event thread stopped": False, "frame waits": False,
                  "main waits for the frame thread": None})


def frame_waits():
    if state["frame waits"]:
        return
    state["frame waits"] = True
    say("the frame thread waits in wl_display_read_events for the event thread")
    if state["main waits for the frame thread"]:
        release_event_thread(f"{state['main waits for the frame thread']}; the event thread goes on")
        resume(1)


def waits_for_main(number):
    """Whether the event thread waits for the main thread: it last entered a
    wait on a condition, and sleeps on it, its mutex let go."""
    return last.get(number) == "waits" and sleeping_in(number, "futex")


def watch_the_event_thread():
    """Asks gdb every 10 ms, until the event thread waits for the main thread,
    to let the main thread go on then. A thread of its own asks, where gdb
    itself would stall the threads that it is to see stopping."""
    def check():
        if state["phase"] != "ending":
            return
        if waits_for_main(threads["event"]):
            state["phase"] = "armed"
            say("the event thread waits for the main thread")
            resume(1)
        else:
            threading.Timer(0.01, gdb.post_event, args=(check,)).start()
    gdb.post_event(check)


class Tracked(gdb.Breakpoint):
    """What the threads other than the main thread do: read the connection,
    prepare to read a queue of their own, or wait on a condition (of Qt's
    threads, only the event thread waits so, for the main thread)."""

    def __init__(self, function, kind):
        super().__init__(function)
        self.kind = kind

    def stop(self):
        number = current()
        if number == 1:
            return False
        last[number] = self.kind
        if self.kind == "queue":
            queue_readers.add(number)
        elif self.kind == "read":
            readers.add(number)
            if number == threads["frame"] and state["phase"] == "holding":
                # Until the main thread has prepared its read, which the frame
                # thread's read is then to wait for.
                state["frame held"] = True
                return True
            if number == threads["frame"] and state["phase"] == "held":
                frame_waits()
        return False


class Ending(gdb.Breakpoint):
    """The program's end, where the main thread is held until the event thread
    waits for it."""

    def stop(self):
        events = readers - queue_readers
        if len(events) != 1 or len(queue_readers) != 1:
            say(f"the event thread and the frame thread cannot be told apart: threads {sorted(readers)} read, "
                f"threads {sorted(queue_readers)} read a queue of their own")
            return False
        threads["event"] = next(iter(events))
        threads["frame"] = next(iter(queue_readers))
        self.enabled = False
        queue_reads.enabled = False
        for breakpoint in later:
            breakpoint.enabled = True
        say("the main thread is held as the program ends, until the event thread waits for it")
        state["phase"] = "ending"
        watch_the_event_thread()
        return True


class Prepares(gdb.Breakpoint):
    """The main thread's dispatch of the connection, which ends in a read
    prepared for the event thread: the event thread is held, asleep where it
    holds no lock that the main thread takes."""

    def stop(self):
        if current() != 1 or state["phase"] != "armed" or not waits_for_main(threads["event"]):
            return False
        state["phase"] = "holding"
        say("the main thread is to prepare a read for the event thread: the event thread is held")
        hold(threads["event"])
        return True


class Prepared(gdb.Breakpoint):
    """The main thread wakes the event thread once the read is prepared; the
    frame thread, if held, goes on to its read of the compositor's answers to
    the window's closing."""

    def stop(self):
        if current() == 1 and state["phase"] == "holding" and called_from("::flushRequests"):
            state["phase"] = "held"
            say("the read is prepared, and the event thread has not taken it up")
            if state["frame held"]:
                state["frame held"] = False
                resume(threads["frame"])
                frame_waits()
        return False


class Waits(gdb.Breakpoint):
    """A wait of the main thread for the connection, poll with a timeout,
    where the event thread goes on once the frame thread waits for it."""

    def stop(self):
        if current() != 1 or state["phase"] != "held" or third_argument() == 0:
            return False
        return let_go_once_the_frame_thread_waits("the main thread waits for the connection")


class Ends(gdb.Breakpoint):
    """Qt's end of the connection, which stops its threads and waits for them."""

    def stop(self):
        if current() != 1 or state["phase"] != "held" or not called_from("~QWaylandDisplay"):
            return False
        return let_go_once_the_frame_thread_waits("Qt ends the connection")


def let_go_once_the_frame_thread_waits(where):
    """Lets the event thread go where the main thread is, once the frame thread
    waits for it; until then the main thread is held (True)."""
    if state["frame waits"]:
        release_event_thread(f"{where}; the event thread goes on")
        return False
    say(f"{where}; the main thread is held until the frame thread reads")
    state["main waits for the frame thread"] = where
    return True


def stopped(event):
    number = event.inferior_thread.num if event.inferior_thread is not None else None
    if state["phase"] == "holding" and number == threads["event"] and not state["event thread stopped"]:
        state["event thread stopped"] = True
        resume(1)


def exited(event):
    code = event.exit_code if hasattr(event, "exit_code") else 128
    gdb.post_event(lambda: gdb.execute(f"quit {code}"))


gdb.execute("set non-stop on")
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set print thread-events off")
gdb.execute("set breakpoint pending on")
gdb.events.stop.connect(stopped)
gdb.events.exited.connect(exited)
Tracked("wl_display_read_events", "read")
Tracked("QWaitCondition::wait", "waits")
queue_reads = Tracked("wl_display_prepare_read_queue", "queue")
Ending("Application::Terminate")
later = [Prepares("QtWaylandClient::QWaylandDisplay::flushRequests"), Prepared("QWaitCondition::wakeOne"),
         Waits("poll"), Ends("QThread::wait")]
for breakpoint in later:
    breakpoint.enabled = False
gdb.execute("run &")
