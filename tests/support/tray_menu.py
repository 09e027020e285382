#!/usr/bin/python3
"""Lists and clicks the items of a tray icon's menu over D-Bus, as a panel does.

Usage: tray_menu.py list
       tray_menu.py click TITLE
       tray_menu.py activate [X Y]

Talks to the StatusNotifierItem registered with org.kde.StatusNotifierWatcher on the session bus
(the most recent one when there are several; --item SERVICE/PATH picks one) and to the menu it
exports (com.canonical.dbusmenu). Like a panel, it says the menu is about to open before reading
it, so the application can bring its items up to date.

list      one line per visible item, top to bottom, as the user reads it; a separator is "---",
          submenu items are indented by two spaces; after a tab come "disabled", "checked" and
          the shortcut (e.g. "Ctrl+Shift+V") where they apply.
click     triggers the item whose title is TITLE (as list prints it, searched in submenus too);
          exit status 1 when there is none or it is disabled.
activate  a left click on the icon at X Y (default 0 0).
Exit status 2: no item registered, or the bus does not answer.
"""
import sys

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def fail(message, status=2):
    print("tray_menu.py: " + message, file=sys.stderr)
    sys.exit(status)


def find_item(bus, chosen):
    if chosen:
        service, _, path = chosen.partition("/")
        return service, "/" + path
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES)
    if not items:
        fail("no StatusNotifierItem is registered")
    service, _, path = str(items[-1]).partition("/")
    return service, "/" + path


# dbusmenu marks a mnemonic with "_" and writes a literal one as "__".
def title(label):
    out, i = [], 0
    while i < len(label):
        if label[i] == "_":
            if label[i + 1:i + 2] == "_":
                out.append("_")
                i += 2
                continue
            i += 1
            continue
        out.append(label[i])
        i += 1
    return "".join(out)


def shortcut_text(shortcut):
    names = {"Control": "Ctrl", "Super": "Super", "Alt": "Alt", "Shift": "Shift"}
    return ", ".join("+".join(names.get(str(k), str(k)) for k in chord) for chord in shortcut)


def layout(menu, node_id=0):
    menu.AboutToShow(dbus.Int32(node_id), dbus_interface=MENU)
    _revision, root = menu.GetLayout(dbus.Int32(node_id), dbus.Int32(-1), dbus.Array([], signature="s"),
                                     dbus_interface=MENU)
    return root


def walk(menu, node, depth=0):
    """Yields (depth, id, properties) for every visible item below node, submenus opened first."""
    for child in node[2]:
        child_id, props = int(child[0]), child[1]
        if not props.get("visible", True):
            continue
        yield depth, child_id, props
        if props.get("children-display") == "submenu":
            yield from walk(menu, layout(menu, child_id), depth + 1)


def line(depth, props):
    if props.get("type") == "separator":
        return "  " * depth + "---"
    flags = []
    if not props.get("enabled", True):
        flags.append("disabled")
    if props.get("toggle-type") and int(props.get("toggle-state", 0)) == 1:
        flags.append("checked")
    if props.get("shortcut"):
        flags.append(shortcut_text(props["shortcut"]))
    return "  " * depth + "\t".join([title(str(props.get("label", "")))] + flags)


def main():
    args = sys.argv[1:]
    chosen = None
    if len(args) >= 2 and args[0] == "--item":
        chosen, args = args[1], args[2:]
    if not args or args[0] not in ("list", "click", "activate") or (args[0] == "click" and len(args) != 2):
        fail("usage: tray_menu.py [--item SERVICE/PATH] list | click TITLE | activate [X Y]")
    try:
        bus = dbus.SessionBus()
        service, path = find_item(bus, chosen)
        item = bus.get_object(service, path)
        if args[0] == "activate":
            x, y = (int(args[1]), int(args[2])) if len(args) == 3 else (0, 0)
            item.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM)
            return
        menu_path = item.Get(ITEM, "Menu", dbus_interface=PROPERTIES)
        menu = bus.get_object(service, menu_path)
        entries = list(walk(menu, layout(menu)))
        if args[0] == "list":
            for depth, _id, props in entries:
                print(line(depth, props))
            return
        for _depth, item_id, props in entries:
            if props.get("type") != "separator" and title(str(props.get("label", ""))) == args[1]:
                if not props.get("enabled", True):
                    fail("'%s' is disabled" % args[1], 1)
                menu.Event(dbus.Int32(item_id), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                           dbus_interface=MENU)
                return
        fail("no item titled '%s'" % args[1], 1)
    except dbus.exceptions.DBusException as error:
        fail(str(error))


if __name__ == "__main__":
    main()
