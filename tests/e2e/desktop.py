"""Starting the desktop program in a private session and driving it through the
accessibility tree (AT-SPI): controls are found by role and name, buttons are
pressed through their actions, list rows are read through the table interface."""

import os
import subprocess
import tempfile
import time

import pyatspi

APP_NAME = "Velmo Audio Converter"
KEY_HOME, KEY_DOWN, KEY_ESCAPE = 0xFF50, 0xFF54, 0xFF1B


class Timeout(Exception):
    pass


def wait_for(what, predicate, timeout=60.0, interval=0.1):
    """Polls until predicate() returns something true and returns it."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except (SystemExit, KeyboardInterrupt):
            raise
        except Exception:  # the tree changes under our feet while windows come and go
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Timeout("timed out waiting for " + what)
        time.sleep(interval)


def make_tone(path, seconds, frequency=440, extra=()):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"sine=frequency={frequency}:duration={seconds}", *extra, path], check=True)


def keep_update_check_local(data_folder):
    """Points the update check after start-up at a closed local port: a test never goes online."""
    os.makedirs(data_folder, exist_ok=True)
    path = os.path.join(data_folder, "advanced.ini")
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as ini:
            ini.write("[update]\nurl=https://127.0.0.1:1\n")


class Program:
    """The real velmo-audio-converter, started with its own settings folder."""

    def __init__(self, executable, arguments=(), home=None, config=None, main_window=True):
        self.home = home or tempfile.mkdtemp(prefix="velmo-e2e-")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        keep_update_check_local(os.path.join(self.home, "config", "VelmoAudio"))
        env = dict(os.environ,
                   QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1",
                   XDG_CONFIG_HOME=config or os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=runtime,
                   LC_ALL="C.UTF-8")
        self.process = subprocess.Popen([executable, *arguments], env=env)
        self.app = wait_for("the program on the accessibility bus", self._find_app)
        if main_window:
            self.frame = wait_for("the main window", lambda: find(self.app, "frame", APP_NAME, showing=True))

    def _find_app(self):
        if self.process.poll() is not None:
            raise SystemExit(f"the program ended early with status {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def window(self, name):
        """A shown top-level window (main window or dialog) of the program, by its caption."""
        for role in ("dialog", "alert", "frame", "window"):
            found = find(self.app, role, name, showing=True, depth=1)
            if found:
                return found
        return None

    def wait_window(self, name, timeout=60.0):
        return wait_for(f'the window "{name}"', lambda: self.window(name), timeout)

    def wait_gone(self, name, timeout=60.0):
        wait_for(f'the window "{name}" to close', lambda: self.window(name) is None, timeout)

    def end(self, timeout=20.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise


def states(node):
    return node.getState()


def is_showing(node):
    return states(node).contains(pyatspi.STATE_SHOWING)


def is_enabled(node):
    return states(node).contains(pyatspi.STATE_ENABLED)


def find_all(node, role=None, name=None, showing=None, depth=64):
    """Every descendant with the role name and accessible name given (None: any)."""
    found = []

    def visit(current, level):
        if current is None or level > depth:
            return
        for index in range(current.childCount):
            child = current.getChildAtIndex(index)
            if child is None:
                continue
            if ((role is None or child.getRoleName() == role) and (name is None or child.name == name)
                    and (showing is None or is_showing(child) == showing)):
                found.append(child)
            visit(child, level + 1)

    visit(node, 1)
    return found


def find(node, role=None, name=None, showing=None, depth=64):
    matches = find_all(node, role, name, showing, depth)
    return matches[0] if matches else None


def labels_of(node):
    """The texts of the labels that name a control (its "labelled by" relations)."""
    texts = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            texts += [relation.getTarget(index).name for index in range(relation.getNTargets())]
    return texts


def find_labelled(node, role, label):
    """The control beside the label given. A drop-down list is named by its
    current entry, not by its label, so this is how a test tells lists apart."""
    for candidate in find_all(node, role):
        if label in labels_of(candidate):
            return candidate
    return None


def press(node):
    """Runs the control's first action ("Press" for buttons, "Click" for menu items)."""
    action = node.queryAction()
    names = [action.getName(index).lower() for index in range(action.nActions)]
    for wanted in ("press", "click", "activate", "toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    action.doAction(0)


def menu_command(program, menu, item):
    """Chooses a menu bar item the way a keyboard user would, through the accessibility actions."""
    bar = find(program.frame, "menu bar")
    top = find(bar, "menu item", menu, depth=1)
    entry = wait_for(f"the menu item {menu} > {item}", lambda: find(top, "menu item", item))
    press(entry)


def click(node):
    x, y, width, height = extents(node)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")


def select_row(table, row):
    """Clicks a row of the list, as a user does before a command on it."""
    click(table.queryTable().getAccessibleAt(row, 1))
    wait_for(f"row {row} selected", lambda: table.queryTable().isRowSelected(row))


def table_rows(table):
    """The rows of a table or tree as lists of cell texts."""
    grid = table.queryTable()
    rows = []
    for row in range(grid.nRows):
        cells = []
        for column in range(grid.nColumns):
            cell = grid.getAccessibleAt(row, column)
            cells.append(cell.name if cell is not None else "")
        rows.append(cells)
    return rows


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return node.name


def set_text(node, value):
    node.queryEditableText().setTextContents(value)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def key(keysym):
    """Types one key into the window that has the keyboard focus."""
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    time.sleep(0.1)


def choose_entry(combo, position):
    """Moves a closed list to the entry with the keyboard, as a user does."""
    # A click gives the window and the list the keyboard focus and opens the
    # list; Escape closes it again without choosing.
    click(combo)
    time.sleep(0.3)
    key(KEY_ESCAPE)
    wait_for("the list focused", lambda: combo.getState().contains(pyatspi.STATE_FOCUSED), 10)
    key(KEY_HOME)
    for _ in range(position):
        key(KEY_DOWN)


def grab(node, output):
    """Saves what the node shows on the screen (without the pointer) as a picture."""
    x, y, width, height = extents(node)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                    "-video_size", f"{width}x{height}", "-i", f"{os.environ['DISPLAY']}+{x},{y}",
                    "-frames:v", "1", output], check=True)
    print("wrote", output, f"({width}x{height})")
