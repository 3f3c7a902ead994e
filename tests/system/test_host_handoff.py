"""Later launches of tessary.exe hand their command-line tail to the running
copy, which relays it to the Dart program as "onNewArgs"."""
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
