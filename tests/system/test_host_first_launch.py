"""The first copy of tessary.exe: hidden until the Dart program allows
showing, entry-point arguments, the failure path without a Dart program, and
shutdown in order."""
import json
import shutil
import subprocess

import standard_codec as codec
import wine
import wine_app
from host_probes import host_probe


def test_stays_hidden_after_the_first_frame_until_the_dart_program_allows_showing(launch_app):
    app = launch_app("tessary.exe", env={"TESSARY_DART_AUTOSHOW": "0"})
    wine_app.wait_until(lambda: "first-frame" in app.journal())
    # A method call is answered on the platform thread after the first-frame
    # callback has run: the host has asked to be shown by then.
    assert app.driver.call("bitsdojo/window", "noSuchMethod") == codec.NOT_IMPLEMENTED
    # The frame kit held the request back.
    assert app.driver.state()["window"]["visible"] is False
    assert host_probe.window()["visible"] is False

    app.driver.show()
    seen = wine_app.wait_until(lambda: (w := host_probe.window())["visible"] and w)
    assert seen["focus_class"] == "FLUTTERVIEW"
    # 1920 x 1080 at 96 DPI, centred on the work area of the 3840 x 2160 display.
    assert (seen["width"], seen["height"]) == (1920, 1080)
    assert (seen["x"], seen["y"]) == (960, 540)


def test_entry_point_arguments_skip_the_program_path_and_keep_their_places(launch_app):
    # Through CreateProcessW, so the command line is exactly this, lone
    # surrogate included.
    command_line = (f'"{host_probe.exe_path()}" alpha "beta gamma" x\ud800y '
                    '"Gr\u00fc\u00dfe \u65e5\u672c" last')
    app = launch_app("host_probe.exe", "spawn", host_probe.hex_units(command_line))
    assert app.driver.state()["arguments"] == [
        "alpha", "beta gamma", "", "Gr\u00fc\u00dfe \u65e5\u672c", "last"]


def test_without_the_dart_program_the_window_fails_and_the_exit_code_is_1(tmp_path):
    folder = tmp_path / "bin"
    shutil.copytree(wine.BUILD, folder, ignore=shutil.ignore_patterns("*_test.exe", "app.so"))
    with host_probe.RelayTrace():
        done = wine.run(folder / "tessary.exe", cwd=folder, timeout=120,
                        env=wine.wine_environment(WINEDEBUG="+relay"))
    assert done.returncode == 1
    trace = done.stderr.decode(errors="replace")
    assert "Failed to create view controller." in trace
    # On this path the mutex is closed before COM is uninitialised, and the
    # window object, whose window the failed creation left in place, goes
    # last. (What the engine tidies up after its failed start is its own.)
    events = host_probe.shutdown_order(trace, folder / "tessary.exe")
    assert [e for e in events if e != "engine-window-destroyed"] == [
        "mutex", "com-init", "mutex-closed", "com-uninit", "window-destroyed", "class-released"]


def test_closing_releases_the_engine_then_com_then_the_mutex_and_exits_0(launch_app):
    with host_probe.RelayTrace():
        app = launch_app("tessary.exe", env={"WINEDEBUG": "+relay"})
        wine_app.wait_until(lambda: "first-frame" in app.journal())
        app.driver.close()
        assert app.wait() == 0
    journal = app.journal()
    assert "view-destroyed" in journal
    assert journal.index("first-frame") < journal.index("view-destroyed")
    assert host_probe.window()["found"] is False
    # The view controller and engine go with the window, before the quit
    # message ends the loop; the window object goes after the mutex.
    assert host_probe.shutdown_order(app.stderr()) == [
        "mutex", "com-init", "engine-window-destroyed", "quit-posted", "com-uninit",
        "mutex-closed", "class-released"]


def test_a_font_change_reloads_the_engines_fonts(launch_app):
    app = launch_app("tessary.exe")
    wine_app.wait_until(lambda: "first-frame" in app.journal())
    sent = host_probe.font_change()
    wine_app.wait_until(lambda: "fonts-reloaded" in app.journal())
    # And the default handling answered it.
    assert (sent["sent"], sent["reply"]) == (True, 0)


def test_a_message_a_window_proc_delegate_claims_is_answered_by_it(launch_app):
    # The window-manager stand-in claims this one message; the host's own
    # handling would answer 0. The delegate is in place once the plug-ins are
    # registered, before the first frame.
    app = launch_app("tessary.exe")
    wine_app.wait_until(lambda: "first-frame" in app.journal())
    assert host_probe.send_registered("standin/WindowManagerPlugin")["reply"] == 0x574D50
    assert host_probe.send_registered("standin/NobodyClaimsThis")["reply"] == 0


def test_a_launch_refused_the_mutex_runs_as_a_first_copy(launch_app):
    # A copy of another user holds the name with a DACL that refuses us.
    holder = subprocess.Popen(
        ["wine", str(wine.BUILD / "host_probe.exe"), "hold-mutex-denied", "120000"],
        cwd=wine.BUILD, env=wine.wine_environment(), stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        assert json.loads(holder.stdout.readline())["held"] is True
        # Only a first copy runs the engine and so opens the driver port.
        app = launch_app("tessary.exe")
        wine_app.wait_until(lambda: host_probe.window()["visible"])
        app.driver.close()
        assert app.wait() == 0
    finally:
        holder.kill()
        holder.wait()
