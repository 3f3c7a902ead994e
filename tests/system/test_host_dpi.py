"""The host window is scaled to the monitor's DPI when it is created. Wine
reports the DPI of HKCU\\Control Panel\\Desktop LogPixels, read when the
wineserver starts, so each case restarts it; the prefix's own setting (or
its absence) is restored at the end, whatever the cases did."""
import pytest

import wine_app
from host_probes import host_probe


@pytest.fixture(scope="module")
def log_pixels():
    original = host_probe.log_pixels()
    try:
        yield host_probe.set_log_pixels
    finally:
        host_probe.set_log_pixels(original)


@pytest.mark.parametrize("dpi, size", [
    (120, (2400, 1350)),
    (144, (2880, 1620)),
    (96, (1920, 1080)),
])
def test_a_1920_by_1080_request_is_scaled_to_the_dpi(log_pixels, launch_app, dpi, size):
    log_pixels(dpi)
    app = launch_app("tessary.exe")
    window = wine_app.wait_until(lambda: (w := app.driver.state()["window"])["visible"] and w)
    assert window["dpi"] == dpi
    assert (window["width"], window["height"]) == size
    # The frame kit centres it, keeping that size, on the 3840 x 2160 display.
    assert (window["x"], window["y"]) == ((3840 - size[0]) // 2, (2160 - size[1]) // 2)
