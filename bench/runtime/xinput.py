"""Input and screen reads on an X display from inside the bench's own process.

Keys, clicks and pointer moves go through the XTest extension (libXtst) and pixels are read
with XGetImage on one open connection: starting xdotool for each input costs about 110 ms and a
GDK pixbuf of the window about 60 ms, both of which would land inside the figures measured.
"""
import ctypes
import ctypes.util


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


_IS_VIEWABLE = 2
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def _load(name):
    path = ctypes.util.find_library(name)
    if path is None:
        raise RuntimeError(f"lib{name} is not installed")
    return ctypes.CDLL(path)


_ZPIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XInput:
    def __init__(self, display):
        self._x = _load("X11")
        self._t = _load("Xtst")
        x, t = self._x, self._t
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                        ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_XWindowAttributes)]
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        # A window that is gone answers BadWindow; Xlib's own handler would end the process.
        self._on_error = _ERROR_HANDLER(lambda dpy, event: 0)
        x.XSetErrorHandler(self._on_error)
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open the display {display}")
        self._root = x.XDefaultRootWindow(self._dpy)

    def _sync(self):
        # Waits for the server to have taken the events, as xdotool's exit does.
        self._x.XSync(self._dpy, 0)

    def key(self, name):
        code = self._x.XKeysymToKeycode(self._dpy, self._x.XStringToKeysym(name.encode()))
        if code == 0:
            raise ValueError(f"no key for {name!r}")
        self._t.XTestFakeKeyEvent(self._dpy, code, 1, 0)
        self._t.XTestFakeKeyEvent(self._dpy, code, 0, 0)
        self._sync()

    def move(self, x, y):
        """Moves the pointer to a point of the screen."""
        self._t.XTestFakeMotionEvent(self._dpy, -1, int(x), int(y), 0)
        self._sync()

    def click(self, button=1):
        self._t.XTestFakeButtonEvent(self._dpy, button, 1, 0)
        self._t.XTestFakeButtonEvent(self._dpy, button, 0, 0)
        self._sync()

    def viewable(self, window):
        """Whether the window exists and is mapped, its parents too."""
        attributes = _XWindowAttributes()
        if not self._x.XGetWindowAttributes(self._dpy, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == _IS_VIEWABLE

    def grab(self, x, y, width, height):
        """The pixels of a part of the screen: (bytes, bytes per line, bytes per pixel)."""
        image = self._x.XGetImage(self._dpy, self._root, x, y, width, height, _ALL_PLANES,
                                  _ZPIXMAP)
        if not image:
            return b"", 0, 4
        img = image.contents
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        stride, channels = img.bytes_per_line, img.bits_per_pixel // 8
        # XDestroyImage is a macro: free the pixels and the structure as it does for a
        # client-side image.
        self._x.XFree(img.data)
        self._x.XFree(image)
        return data, stride, channels
