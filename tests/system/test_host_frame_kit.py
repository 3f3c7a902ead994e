"""The frame kit on the running host window: the custom frame and the
channel "bitsdojo/window"."""
import standard_codec as codec
import wine_app
from host_probes import host_probe

CHANNEL = "bitsdojo/window"


def test_the_whole_window_is_client_area(launch_app):
    launch_app("tessary.exe")
    seen = wine_app.wait_until(lambda: (w := host_probe.window())["visible"] and w)
    assert (seen["client_width"], seen["client_height"]) == (seen["width"], seen["height"])


def test_drag_app_window_fails_without_a_held_button_and_nothing_else_is_served(launch_app):
    app = launch_app("tessary.exe")
    assert app.driver.call(CHANNEL, "dragAppWindow") == codec.Error(
        "ERROR_DRAG_APP_WINDOW_FAILED", "Could not drag app window")
    for method in ["DragAppWindow", "startDragging", "maximizeWindow"]:
        assert app.driver.call(CHANNEL, method) == codec.NOT_IMPLEMENTED
