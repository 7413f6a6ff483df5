"""What the screenshot tests share: the Wine prefix settings that let Wine
draw its own windows under Xvfb (no window manager runs there), and the
count of differing pixels between two images."""
import subprocess

# Wine draws the caption and frame itself and places the windows, so screen
# coordinates are the X root's.
REG_NO_WINDOW_MANAGER = """REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Graphics"="x11"

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Decorated"="N"
"Managed"="N"
"""


def differing_pixels(cfg, a, b, diff_png=None):
    """compare -metric AE: the number of pixels that differ between two
    images (regions given as file[WxH+X+Y]); None if the comparison itself
    failed. With `diff_png` the difference image is written there."""
    r = subprocess.run([cfg["compare"], "-metric", "AE", a, b, diff_png or "null:"], capture_output=True,
                       text=True, timeout=120)
    # compare writes the metric to stderr and exits 0 (same) or 1 (different).
    if r.returncode not in (0, 1):
        return None
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        return None
