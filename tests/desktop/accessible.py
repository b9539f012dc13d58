"""The harness's reading of our windows' accessible trees (AT-SPI): a window's frame, a control found by its
accessible name, a text read from it. Only the system Python has python3-gi, so this stands beside harness.py,
which every suite imports."""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def accessible_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (app.get_name() or "").lower().startswith("kestrova"):
            return app
    return None


def find(node, predicate, depth=0):
    """The first accessible below node (depth first) for which predicate holds."""
    if node is None or depth > 60:
        return None
    try:
        if predicate(node):
            return node
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return None
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        found = find(child, predicate, depth + 1)
        if found is not None:
            return found
    return None


def text_of(node):
    return Atspi.Text.get_text(node, 0, -1) if "Text" in node.get_interfaces() else None


def named(name, role=None):
    """A control by its accessible name, or an element by the text it shows."""
    def match(node):
        if role is not None and node.get_role_name() != role:
            return False
        return node.get_name() == name or (role is None and text_of(node) == name)
    return match


def window_frame(title):
    """The accessible frame of one of our windows."""
    app = accessible_app()
    if app is None:
        return None
    for i in range(app.get_child_count()):
        frame = app.get_child_at_index(i)
        if frame is not None and frame.get_name() == title:
            return frame
    return None


def showing(node):
    return node is not None and node.get_state_set().contains(Atspi.StateType.SHOWING)
