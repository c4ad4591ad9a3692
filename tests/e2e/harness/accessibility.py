"""Reading the program's windows the way a screen reader does, through AT-SPI.

pyatspi reads the bus address from the environment when it is imported, so
open_desktop imports it once the desktop's buses exist; until then atspi
stands in for it and refuses every use.
"""


class _Pyatspi:
    """pyatspi, once open_desktop has imported it."""

    module = None

    def __getattr__(self, name):
        if self.module is None:
            raise RuntimeError(f"pyatspi.{name} before open_desktop imported pyatspi")
        return getattr(self.module, name)


atspi = _Pyatspi()


def states(accessible):
    return accessible.getState()


def extents(accessible):
    box = accessible.queryComponent().getExtents(atspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def do_action(accessible, name):
    """Runs the action called name of accessible."""
    action = accessible.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if name not in names:
        raise LookupError(f"{accessible.name!r} has no action {name!r}: {names}")
    if not action.doAction(names.index(name)):
        raise RuntimeError(f"{accessible.name!r} refused its action {name!r}")


class ListView:
    def __init__(self, accessible):
        self.accessible = accessible
        self.items = list(accessible)

    def texts(self):
        return [item.name for item in self.items]

    def selected(self):
        return [item.name for item in self.items if states(item).contains(atspi.STATE_SELECTED)]

    def item(self, text):
        for item in self.items:
            if item.name == text:
                return item
        raise LookupError(f"no entry {text!r} in {self.accessible.name!r}: {self.texts()}")


class Screen:
    """One reading of the program's windows."""

    def __init__(self, application):
        self.window = None
        self.dialogs = []
        for top in application:
            role = top.getRole()
            if role in (atspi.ROLE_ALERT, atspi.ROLE_DIALOG):
                self.dialogs.append(top)
            elif top.name == "Mercavela":
                self.window = top
        if self.window is None:
            raise LookupError("the window is not there")
        self.lists, self.buttons, self.labels, self.texts = {}, {}, [], {}
        for child in self.window:
            role = child.getRole()
            if role == atspi.ROLE_LIST:
                self.lists[child.name] = ListView(child)
            elif role == atspi.ROLE_PUSH_BUTTON:
                self.buttons[child.name] = child
            elif role == atspi.ROLE_LABEL:
                self.labels.append(child)
            elif role == atspi.ROLE_TEXT:
                self.texts[child.name] = child

    market = property(lambda self: self.lists["Marktplatz"])
    cargo = property(lambda self: self.lists["Laderaum"])
    ports = property(lambda self: self.lists["Zielhafen"])

    @property
    def quantity_box(self):
        return self.texts["Menge"]

    @property
    def quantity(self):
        return self.quantity_box.queryText().getText(0, -1)

    @property
    def port_label(self):
        matches = [label for label in self.labels if label.description == "Aktueller Hafen"]
        if len(matches) != 1:
            raise LookupError(f"{len(matches)} labels describe the current port")
        return matches[0].name

    def game(self):
        """Everything the player can read about the game, selections included."""
        return {
            "market": self.market.texts(), "market selected": self.market.selected(),
            "cargo": self.cargo.texts(), "cargo selected": self.cargo.selected(),
            "ports": self.ports.texts(), "ports selected": self.ports.selected(),
            "quantity": self.quantity, "port": self.port_label,
        }


class Dialog:
    def __init__(self, accessible):
        self.accessible = accessible
        self.title = accessible.name
        self.labels, self.buttons, self.images = [], [], []
        self._collect(accessible)

    def _collect(self, parent):
        for child in parent:
            role = child.getRole()
            if role == atspi.ROLE_LABEL:
                self.labels.append(child)
            elif role == atspi.ROLE_PUSH_BUTTON:
                self.buttons.append(child)
            elif role in (atspi.ROLE_IMAGE, atspi.ROLE_ICON):
                self.images.append(child)
            else:
                self._collect(child)

    def button(self, text):
        return next(button for button in self.buttons if button.name == text)
