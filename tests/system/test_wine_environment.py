"""The build's Windows programs run under Wine on the virtual display."""
import json

import wine


def test_a_windows_program_opens_a_window_on_the_virtual_display():
    done = wine.run("display_probe.exe")
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout.decode().strip().splitlines()[-1])
    assert seen["window"] is True
    assert (seen["width"], seen["height"]) == (320, 200)
    # The display `./dev` starts is 3840 x 2160, room for high-DPI windows.
    assert seen["screen"][0] >= 1920 and seen["screen"][1] >= 1080
