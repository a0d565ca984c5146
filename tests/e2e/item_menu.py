"""The lists' context menu driven as a keyboard user drives it: opened on the
focused row by a real key, read through AT-SPI, an entry chosen with the
arrow keys and Return (never an AT-SPI action: the entries open modal
dialogs, which would block the accessibility bus)."""
import time


def _showing_menu_items(program):
    pyatspi = program.session.pyatspi
    items = []
    for node in program.find_all("menu item"):
        try:
            state = node.getState()
            if state.contains(pyatspi.STATE_SHOWING):
                items.append(node)
        except Exception:
            continue
    return items


def _entry(program, node):
    state = node.getState()
    return (node.name, state.contains(program.session.pyatspi.STATE_SENSITIVE))


def shown_entries(program):
    """(name, enabled) of the open context menu's entries, in menu order."""
    return [_entry(program, node) for node in _showing_menu_items(program)]


def wait_menu(program, timeout=15):
    """The open context menu's entries, once it shows."""
    return program.wait_for(lambda: shown_entries(program), timeout, "the context menu")


def wait_menu_closed(program, timeout=15):
    program.wait_for(lambda: not _showing_menu_items(program), timeout, "the context menu to close")


def open_menu(program, row_table=None, key="Menu"):
    """Opens the context menu with a real key ("Menu" or "shift+F10"), on the
    focused row of `row_table` when given (the table gets the focus first,
    keeping its focused row), and returns its entries."""
    if row_table is not None:
        program.press(row_table, key)
    else:
        program.session.key(key)
    return wait_menu(program)


def _selected_name(program):
    pyatspi = program.session.pyatspi
    for node in _showing_menu_items(program):
        try:
            state = node.getState()
            if state.contains(pyatspi.STATE_SELECTED) or state.contains(pyatspi.STATE_FOCUSED):
                return node.name
        except Exception:
            continue
    return None


def choose(program, name, timeout=15):
    """Moves through the open menu with Down until `name` is the highlighted
    entry, then presses Return. The entry must be enabled (the arrows pass
    over disabled ones)."""
    entries = wait_menu(program)
    names = [n for n, _ in entries]
    if name not in names:
        raise AssertionError("no entry %r in the menu %r" % (name, names))
    if not dict(entries)[name]:
        raise AssertionError("entry %r is disabled" % name)
    deadline = time.time() + timeout
    presses = 0
    while time.time() < deadline and presses <= 2 * len(names):
        if _selected_name(program) == name:
            program.session.key("Return")
            wait_menu_closed(program)
            return
        program.session.key("Down")
        presses += 1
        time.sleep(0.1)
    raise AssertionError("entry %r never highlighted" % name)


def dismiss(program):
    """Closes the open menu without choosing anything."""
    program.session.key("Escape")
    wait_menu_closed(program)


def row_centre(table, row):
    """Screen position of the middle of a row's first cell (for a right-click)."""
    import pyatspi  # the session set the bus address before this runs
    cell = table.queryTable().getAccessibleAt(row, 0)
    x, y, width, height = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + width // 2, y + height // 2


def right_click_row(program, table, row):
    """A real right-click on a row, as a mouse user makes it; returns the
    entries of the menu it opens."""
    import subprocess
    x, y = row_centre(table, row)
    env = program.session.env
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env, check=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "click", "3"], env=env, check=True)
    return wait_menu(program)
