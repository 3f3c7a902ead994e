"""Later launches of tessary.exe hand their command-line tail to the running
copy, which relays it to the Dart program as "onNewArgs"."""
import json
import os
import signal
import time

import pytest

import standard_codec as codec
import wine
import wine_app
from host_probes import host_probe

RELAY = host_probe.RELAY_CHANNEL


def relayed(app, timeout=30):
    message = app.driver.wait_for_message(RELAY, timeout=timeout)
    return codec.decode_method_call(message["payload"])


def nothing_relayed(app):
    """No relay came of what the host was sent. A hand-off is relayed from
    the host's window procedure as a task for the platform thread; a `state`
    answer is written from that thread after every task queued before it, so
    a relay's message would arrive ahead of it."""
    app.driver.state()
    return not [m for m in app.driver.messages if m["channel"] == RELAY]


@pytest.fixture
def running(launch_app):
    app = launch_app("tessary.exe")
    wine_app.wait_until(lambda: host_probe.window()["visible"])
    return app


def test_the_tail_arrives_verbatim_as_one_string(running):
    tails = [
        "--file a.txt",
        '--file "C:\\My Files\\a b.txt" --flag',
        'one  two   "three four"  ',
        "Gr\u00fc\u00dfe \u65e5\u672c \U0001f600",
    ]
    for tail in tails:
        assert host_probe.second_launch(tail) == 0
        assert relayed(running) == ("onNewArgs", tail)


def test_no_tail_sends_nothing_but_restores_and_raises_the_window(running):
    assert host_probe.minimise()["iconic"] is True
    assert host_probe.second_launch() == 0
    seen = host_probe.window()
    assert seen["iconic"] is False and seen["visible"] is True
    assert seen["foreground"] is True
    assert nothing_relayed(running)


@pytest.mark.parametrize("title, found", [
    ("My TESSARY notes", True),
    ("tEsSaRy", True),
    ("Notes", False),
    ("tess ary", False),
])
def test_a_retitled_window_is_found_only_with_the_word_in_its_title(running, title, found):
    host_probe.retitle(title)
    assert host_probe.second_launch("--open x") == 0
    if found:
        assert relayed(running) == ("onNewArgs", "--open x")
    else:
        assert nothing_relayed(running)


FIND_ALL = ['find "tessary"', 'find "Tessary"', "enumerate"]


# A later copy's own calls, seen by Wine's relay trace: the tries that find
# the running window, the hand-off, the activation in its order, and never
# COM or a window of its own. (None: the window is left as it was.)
@pytest.mark.parametrize("title, tail, minimised, tries, found", [
    (None, ["--file", "a.txt"], False, ['find "tessary"'], True),
    (None, [], True, ['find "tessary"'], True),
    ("Notes about TESSARY", ["--file", "a.txt"], False, FIND_ALL, True),
    ("Notes", ["--file", "a.txt"], True, FIND_ALL, False),
])
def test_a_later_copy_finds_hands_off_and_activates_in_order(running, title, tail, minimised,
                                                            tries, found):
    if title is not None:
        host_probe.retitle(title)
    if minimised:
        assert host_probe.minimise()["iconic"] is True
    with host_probe.RelayTrace(host_probe.LATER_COPY_CALLS):
        done = wine.run("tessary.exe", *tail, timeout=120,
                        env=wine.wine_environment(WINEDEBUG="+relay"))
    assert done.returncode == 0
    steps, targets, foreground = host_probe.later_copy_steps(
        done.stderr.decode(errors="replace"))

    expected = ["mutex"] + tries
    if not found:
        # Windows of the class are there (this one): the app is no longer
        # starting, so there is nothing to wait for.
        expected += ["find any"]
    if found:
        expected += ["hand-off"] if tail else []
        # Input is shared with the foreground window's thread, if there is
        # one, while the window is raised and focused.
        attach = ["foreground-thread", "attach"] if foreground else []
        detach = ["detach"] if foreground else []
        expected += (["foreground"] + attach + ["iconic?"] + (["restore"] if minimised else [])
                     + ["set-foreground", "to-top", "focus"] + detach + ["flash", "show"])
    expected += ["mutex-closed"]
    assert steps == expected
    assert len(targets) == (1 if found else 0)
    assert host_probe.window()["iconic"] is (minimised and not found)
    if found and tail:
        assert relayed(running) == ("onNewArgs", " ".join(tail))


# What the running copy answers and relays for hand-offs of every shape
# (None: nothing relayed). A hand-off without a NUL within cbData is taken
# whole.
@pytest.mark.parametrize("data_id, mode, reply, text", [
    (1124, "text", 1, "--file a.txt"),
    (1125, "text", 0, None),
    (0, "text", 0, None),
    (1124, "nonul", 1, "--file a.txt"),
    (1124, "odd", 1, "--file a.txt"),
    # Wine hands the receiver a data pointer for cbData 0: an empty hand-off.
    (1124, "zero", 1, ""),
    (1124, "null", 0, None),
])
def test_the_receiver_takes_only_hand_offs_and_only_their_data(running, data_id, mode, reply,
                                                              text):
    answer = host_probe.copydata(data_id, mode, "--file a.txt")
    assert answer["sent"] is True
    assert answer["reply"] == reply
    if text is None:
        assert nothing_relayed(running)
    else:
        assert relayed(running) == ("onNewArgs", text)


def test_two_launches_at_once_make_exactly_one_first_copy(launch_app):
    apps = [launch_app("tessary.exe", "--both", connect=False) for _ in range(2)]
    # The later one ends with 0, whether or not it found the window yet.
    ended = wine_app.wait_until(lambda: [a for a in apps if a.process.poll() is not None],
                                timeout=60)
    assert len(ended) == 1 and ended[0].wait() == 0
    first = next(a for a in apps if a is not ended[0])
    first.connect()
    wine_app.wait_until(lambda: host_probe.window()["visible"])
    assert first.process.poll() is None



# Started with one exact command line, the first copy's Dart program gets
# the arguments and a later copy forwards the tail that splits into them:
# what follows the program name as the argument splitter reads it. An
# argument right after the closing quote and a leading control character
# arrive whole; the blanks after the name go.
@pytest.mark.parametrize("after_program, arguments, tail", [
    ('"C:\\My Files\\a b.txt"', ["C:\\My Files\\a b.txt"], '"C:\\My Files\\a b.txt"'),
    ("--file a.txt", ["--file", "a.txt"], "--file a.txt"),
    (" \x01--file a.txt", ["\x01--file", "a.txt"], "\x01--file a.txt"),
    ("\x01x", ["\x01x"], "\x01x"),
    (" \t --file a.txt  ", ["--file", "a.txt"], "--file a.txt  "),
])
def test_first_and_later_copies_read_the_same_command_line_alike(launch_app, after_program,
                                                                 arguments, tail):
    line = f'"{host_probe.exe_path()}"{after_program}'
    # host_probe starts the first copy with exactly this line; the copy
    # inherits the driver settings and host_probe ends when it does.
    first = launch_app("host_probe.exe", "spawn", host_probe.hex_units(line))
    assert first.driver.state()["arguments"] == arguments
    wine_app.wait_until(lambda: host_probe.window()["visible"])
    assert host_probe.spawn(line) == 0
    assert relayed(first) == ("onNewArgs", tail)



# ---- a first copy busy with long work --------------------------------------

# The later copies' calls of this one function are traced, so a test knows
# when a copy has sent its tail and waits for the answer.
SEND = "user32.SendMessageTimeoutW"
GAVE_UP = 2


def hold(app, ms=None):
    """Keeps the app's platform thread from reading messages, as long native
    work does: for `ms`, or until `release`. Its answer comes once it moves."""
    app.driver.write({"op": "hold"} if ms is None else {"op": "hold", "ms": ms})
    return time.monotonic()


def release(app):
    """Ends the hold; returns the hold's measured length in ms."""
    answers = [app.driver.request({"op": "release"}), app.driver.next_answer()]
    return max(a.get("held_ms", -1) for a in answers)


def start_waiting_copy(launch_app, tail, env=None):
    """A later copy with driver settings of its own (used if it becomes the
    first copy), returned once it has sent its tail: copies started one
    after the other hand off in that order."""
    copy = launch_app("tessary.exe", *tail.split(), connect=False,
                      env={"WINEDEBUG": "+relay", **(env or {})})
    wine_app.wait_until(lambda: f"Call {SEND}(" in copy.stderr() or copy.process.poll() is not None,
                        timeout=120)
    return copy


def test_later_copies_wait_for_a_busy_first_copy_and_every_tail_arrives_once_in_order(
        running, launch_app):
    tails = [f"--open busy{i}.txt" for i in range(4)]
    held_at = hold(running)
    with host_probe.RelayTrace((SEND,)):
        copies = [start_waiting_copy(launch_app, tail) for tail in tails]
    # Past the old 5 s limit every copy still waits with its tail.
    time.sleep(max(0.0, 6.5 - (time.monotonic() - held_at)))
    assert [c.process.poll() for c in copies] == [None] * len(copies)
    assert release(running) > 6000
    assert [relayed(running)[1] for _ in tails] == tails
    for tail, copy in zip(tails, copies):
        assert copy.wait(timeout=60) == 0, (tail, copy.stderr()[-2000:])
    assert nothing_relayed(running)


def test_a_later_copy_gives_up_at_its_bound_on_a_first_copy_stuck_for_good(running, launch_app):
    hold(running)
    with host_probe.RelayTrace((SEND,)):
        copy = start_waiting_copy(launch_app, "--open stuck.txt",
                                  env={"TESSARY_HAND_OFF_WAIT_MS": 3000})
    assert copy.wait(timeout=60) == GAVE_UP
    assert ("the running copy did not take this launch's arguments within 3000 ms; giving up"
            in copy.stderr())
    release(running)
    # The copy that gave up handed nothing over; the next launch is taken.
    assert host_probe.second_launch("--open next.txt") == 0
    assert relayed(running) == ("onNewArgs", "--open next.txt")
    assert nothing_relayed(running)


def arrivals(app, count):
    """What reached this app's Dart program as launches, `count` in all: its
    own arguments and the tails relayed to it."""
    app.connect()
    got = [" ".join(app.driver.state()["arguments"])]
    while len(got) < count:
        got.append(relayed(app)[1])
    return got


# A first copy that ends while later copies wait with their tails: one of them
# becomes the first copy with its own arguments; the others hand their tails
# to it and end with 0. ("closes slowly": the Dart program takes 20 s to shut
# down, inside the window's destruction, while the window is still found.)
@pytest.mark.parametrize("how", ["closes slowly", "is killed"])
def test_later_copies_outlive_a_first_copy_that_ends_while_they_wait(launch_app, how):
    slowly = how == "closes slowly"
    first = launch_app("tessary.exe",
                       env={"TESSARY_DART_SHUTDOWN_HOLD_MS": 20000} if slowly else None)
    wine_app.wait_until(lambda: host_probe.window()["visible"])
    if slowly:
        first.driver.close()
        wine_app.wait_until(lambda: not host_probe.window()["visible"])
    else:
        hold(first)
    tails = [f"--open waiting{i}.txt" for i in range(3)]
    with host_probe.RelayTrace((SEND,)):
        copies = [start_waiting_copy(launch_app, tail) for tail in tails]
    assert [c.process.poll() for c in copies] == [None] * len(copies)
    if slowly:
        assert first.wait(timeout=120) == 0
    else:
        os.kill(first.process.pid, signal.SIGKILL)
        first.wait(timeout=30)
    assert not [m for m in first.driver.messages if m["channel"] == RELAY]

    successor = the_one_left(copies)
    assert sorted(arrivals(successor, len(tails))) == sorted(tails)
    assert nothing_relayed(successor)


def the_one_left(copies):
    """The copy that became the first copy, once every other one has handed
    its tail over and ended with 0."""
    def settled():
        ended = [c.process.poll() for c in copies]
        assert all(code in (None, 0) for code in ended), ended
        alive = [c for c, code in zip(copies, ended) if code is None]
        return alive if len(alive) == 1 else None
    return wine_app.wait_until(settled, timeout=180)[0]


# Files opened together while the app is not running yet: the name is held
# (here by a probe, for 5 s) and no window of the host's class exists. The
# later launches wait instead of dropping their tails; when the holder ends
# without a window, one of them becomes the first copy, and the other hands
# its tail to that copy's window once it is there.
def test_launches_while_the_first_copy_is_still_starting_wait_for_it(launch_app):
    holder = wine.start("host_probe.exe", "hold-mutex", "5000")
    try:
        assert json.loads(holder.stdout.readline())["held"] is True
        tails = ["--open early0.txt", "--open early1.txt"]
        copies = [launch_app("tessary.exe", *tail.split(), connect=False) for tail in tails]
        time.sleep(2)
        assert [c.process.poll() for c in copies] == [None, None]
        assert holder.wait(timeout=60) == 0
    finally:
        if holder.poll() is None:
            holder.kill()
        holder.communicate()
    successor = the_one_left(copies)
    assert sorted(arrivals(successor, len(tails))) == sorted(tails)
    assert nothing_relayed(successor)
