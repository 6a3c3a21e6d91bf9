#!/usr/bin/python3
"""A screen reader's view of the running window, read over the desktop's
accessibility bus (AT-SPI) with pyatspi. scenarios.sh runs it inside the
session:

  a11y_client.py [--panel] <command>  reads the tray's panel instead of the main window
  a11y_client.py dump <file>          writes the tree, prints "named <n> of <m>"
  a11y_client.py tabs                 prints the page tabs, "*" before the selected one
  a11y_client.py choose <tab>         presses a page tab through its action
  a11y_client.py findings             prints each check box: state, name, value
  a11y_client.py toggle <n>           toggles the n-th finding through its action
  a11y_client.py find <role> <text>   succeeds when an object of that role names the text
  a11y_client.py act <name> <action>  does the action (Toggle, Press) on what is named so and offers it
  a11y_client.py state <name> <action>  prints "checked" or "unchecked", then "enabled" or "disabled",
                                      of what is named so and offers the action
  a11y_client.py reads <pattern>...   succeeds when, for each regular expression, something
                                      showing has a name it matches; prints those it misses

Fails (status 1) with a sentence when the window is not on the bus.
"""
import os
import re
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "kestrova"


def fail(message):
    print("a11y_client: " + message, file=sys.stderr)
    sys.exit(1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or "").lower() == APP:
            return app
    fail("no application named %s on the accessibility bus" % APP)


# Which window the commands read: the main one, or the tray's panel after --panel.
PANEL = False


def has_tabs(node):
    return any(n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST for n, _ in walk(node))


def window():
    app = application()
    seen = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is None:
            continue
        seen.append("%s %r%s" % (w.getRoleName(), w.name, "" if showing(w) else " (hidden)"))
        # Both windows carry the name; only the main one has the tabs. The
        # panel, a tool window, may come as a role of its own.
        roles = (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
        if (PANEL or w.getRole() in roles) and w.name == "Kestrova" and showing(w) and has_tabs(w) != PANEL:
            return w
    fail("no %s named Kestrova showing among: %s" % ("panel" if PANEL else "window", "; ".join(seen)))


def walk(node, depth=0, limit=4000):
    """Every object under `node` with its depth, in reading order."""
    stack = [(node, depth)]
    seen = 0
    while stack and seen < limit:
        n, d = stack.pop()
        seen += 1
        yield n, d
        try:
            kids = [n.getChildAtIndex(i) for i in range(n.childCount)]
        except Exception:
            kids = []
        for k in reversed(kids):
            if k is not None:
                stack.append((k, d + 1))


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        pass
    except Exception:
        pass
    return None


def describe(node):
    role = node.getRoleName()
    states = node.getState()
    flags = [name for s, name in ((pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_CHECKED, "checked"),
                               (pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_EXPANDED, "expanded"))
             if states.contains(s)]
    text = "%s %r" % (role, node.name or "")
    if node.description:
        text += " hint=%r" % node.description
    if flags:
        text += " [" + ",".join(flags) + "]"
    try:
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if names:
            text += " actions=" + "|".join(names)
    except NotImplementedError:
        pass
    except Exception:
        pass
    return text


def visible_tree():
    """The objects a sighted user could see: those showing, under a showing parent."""
    out = []
    for node, depth in walk(window()):
        if depth > 0 and not showing(node):
            continue
        out.append((node, depth))
    return out


def dump(path):
    tree = visible_tree()
    named = [n for n, _ in tree if (n.name or "").strip()]
    lines = ["  " * depth + describe(node) + "\n" for node, depth in tree]
    with open(path, "w") as f:
        f.writelines(lines)
    print("named %d of %d" % (len(named), len(tree)))


def page_tabs():
    for node, _ in walk(window()):
        if node.getRole() == pyatspi.ROLE_PAGE_TAB_LIST and showing(node):
            return [node.getChildAtIndex(i) for i in range(node.childCount)]
    fail("no page tab list")


def tabs():
    lines = []
    for tab in page_tabs():
        if tab.getRole() != pyatspi.ROLE_PAGE_TAB:
            fail("a child of the tab list is a %s" % tab.getRoleName())
        mark = "*" if tab.getState().contains(pyatspi.STATE_SELECTED) else " "
        lines.append(mark + tab.name)
    if lines:
        print("\n".join(lines))


def do_action(node):
    action = node.queryAction()
    if action.nActions < 1:
        fail("%s has no action" % describe(node))
    action.doAction(0)


def choose(name):
    for tab in page_tabs():
        if tab.name == name:
            do_action(tab)
            return
    fail("no page tab named %r" % name)


def check_boxes():
    return [n for n, _ in visible_tree() if n.getRole() == pyatspi.ROLE_CHECK_BOX]


def findings():
    lines = []
    for box in check_boxes():
        state = "x" if box.getState().contains(pyatspi.STATE_CHECKED) else " "
        value = value_of(box)
        lines.append("[%s] %s%s" % (state, box.name, "" if value is None else " (%s)" % value))
    if lines:
        print("\n".join(lines))


def toggle(index):
    boxes = check_boxes()
    if index >= len(boxes):
        fail("only %d check boxes" % len(boxes))
    do_action(boxes[index])


def find(role, text):
    for node, _ in visible_tree():
        if node.getRoleName() == role and text in (node.name or ""):
            print(node.name)
            return
    fail("no %s naming %r" % (role, text))


def actions_of(node):
    try:
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        return []


def named(name, action_name):
    """The first object showing that is named `name` and offers the action."""
    for node, _ in visible_tree():
        if node.name == name and action_name in actions_of(node):
            return node
    fail("nothing showing named %r offers %s" % (name, action_name))


def act(name, action_name):
    node = named(name, action_name)
    node.queryAction().doAction(actions_of(node).index(action_name))


def state(name, action_name):
    states = named(name, action_name).getState()
    print("checked" if states.contains(pyatspi.STATE_CHECKED) else "unchecked")
    print("enabled" if states.contains(pyatspi.STATE_ENABLED) else "disabled")


def reads(patterns):
    names = [n.name for n, _ in visible_tree() if (n.name or "").strip()]
    missing = [p for p in patterns if not any(re.search(p, name) for name in names)]
    for p in missing:
        print(p)
    if missing:
        sys.exit(1)


def run(argv):
    global PANEL
    if len(argv) > 1 and argv[1] == "--panel":
        PANEL = True
        argv = argv[:1] + argv[2:]
    if len(argv) < 2:
        fail(__doc__)
    command = argv[1]
    if command == "dump":
        dump(argv[2])
    elif command == "tabs":
        tabs()
    elif command == "choose":
        choose(argv[2])
    elif command == "findings":
        findings()
    elif command == "toggle":
        toggle(int(argv[2]))
    elif command == "find":
        find(argv[2], argv[3])
    elif command == "act":
        act(argv[2], argv[3])
    elif command == "state":
        state(argv[2], argv[3])
    elif command == "reads":
        reads(argv[2:])
    else:
        fail("unknown command " + command)


def main(argv):
    # The window is live: a row can be replaced while it is read, and its
    # object is then gone from the bus. A screen reader reads again; so does
    # this client. Every command prints only once its reading is whole.
    attempts = 5
    for attempt in range(attempts):
        try:
            run(argv)
            return
        except GLib.GError as e:
            if attempt == attempts - 1:
                fail("the window kept changing while read: %s" % e.message)
            time.sleep(0.3)


if __name__ == "__main__":
    try:
        main(sys.argv)
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader took what it needed (grep -q) and left.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
