"""A file manager's side of an X drag and drop (the XDND protocol, version
5), enough to drop one folder on a window: the source window owns the
XdndSelection and serves it as text/uri-list; the target gets XdndEnter,
XdndPosition and XdndDrop at a point on the screen, and answers with
XdndStatus and XdndFinished. Wine's X11 driver is such a target and turns
the drop into WM_DROPFILES for a window that accepts files.
"""
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol

VERSION = 5


def _atom(d, name):
    return d.intern_atom(name)


def _client_message(d, target, source, kind, data):
    ev = protocol.event.ClientMessage(window=target, client_type=_atom(d, kind),
                                      data=(32, [source.id] + data + [0] * (4 - len(data))))
    target.send_event(ev, event_mask=0)
    d.flush()


def drop(display_name, target_id, path, x, y, timeout=20):
    """Drops `path` (a local folder or file) on the X window `target_id` at
    root coordinates (x, y). Returns (accepted, finished, log): whether the
    target said it would take the drop, whether it said it was done, and
    the protocol messages seen."""
    d = display.Display(display_name)
    try:
        root = d.screen().root
        source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        target = d.create_resource_object("window", target_id)
        uri_list = _atom(d, "text/uri-list")
        selection = _atom(d, "XdndSelection")
        source.set_selection_owner(selection, X.CurrentTime)
        payload = ("file://" + urllib.parse.quote(path) + "\r\n").encode("utf-8")
        log = []
        aware = target.get_full_property(_atom(d, "XdndAware"), Xatom.ATOM)
        log.append("XdndAware %s" % (list(aware.value) if aware else None))

        _client_message(d, target, source, "XdndEnter", [VERSION << 24, uri_list, 0, 0])
        sent_position = sent_drop = False
        accepted = finished = False
        deadline = time.time() + timeout
        started = time.time()
        while time.time() < deadline and not finished:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionRequest:
                    # The target asks for the data (Wine does so already on
                    # XdndEnter, for every type offered).
                    name = d.get_atom_name(ev.target)
                    log.append("SelectionRequest %s" % name)
                    prop = ev.property or ev.target
                    if ev.target == uri_list:
                        ev.requestor.change_property(prop, uri_list, 8, payload)
                    else:
                        prop = X.NONE
                    notify = protocol.event.SelectionNotify(time=ev.time, requestor=ev.requestor,
                                                            selection=ev.selection, target=ev.target, property=prop)
                    ev.requestor.send_event(notify)
                    d.flush()
                elif ev.type == X.ClientMessage:
                    kind = d.get_atom_name(ev.client_type)
                    fmt, data = ev.data
                    log.append("%s %s" % (kind, list(data)))
                    if kind == "XdndStatus":
                        accepted = bool(data[1] & 1)
                        if not sent_drop:
                            _client_message(d, target, source, "XdndDrop", [0, X.CurrentTime])
                            sent_drop = True
                    elif kind == "XdndFinished":
                        finished = True
            if not sent_position and time.time() - started > 0.5:
                _client_message(d, target, source, "XdndPosition",
                                [0, (x << 16) | y, X.CurrentTime, _atom(d, "XdndActionCopy")])
                sent_position = True
            time.sleep(0.05)
        if not finished:
            _client_message(d, target, source, "XdndLeave", [0])
        return accepted, finished, log
    finally:
        d.close()
