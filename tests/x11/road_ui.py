#!/usr/bin/python3
# Reads the running program's accessible tree (AT-SPI) for the road test.
#   road_ui.py find NAME [ROLE]  prints "x y width height" (screen pixels) of the first showing control
#                          (of that role: "push button", "check box") whose accessible name is
#                          NAME (or contains TEXT, for "~TEXT"), or, with a ROLE, that a label
#                          called so labels: the
#                          part of it on screen, not scrolled away or cut off by its window;
#                          exits 1 when there is none
#   road_ui.py checked NAME  exits 0 when a control called NAME is on screen and checked
#   road_ui.py text NAME [ROLE]  prints the text held by the first showing control called NAME
#                          (a text field or an output view); exits 1 when there is none
#   road_ui.py names       prints every showing control as "role<TAB>name<TAB>x y w h" (or "hidden")
import sys

import pyatspi

APP = "Halvex"


def showing(obj):
    try:
        return obj.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def extents(obj):
    box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def clipped(clip, box):
    """The part of box inside clip (both x, y, w, h), or None."""
    if clip is None:
        return box
    x = max(clip[0], box[0])
    y = max(clip[1], box[1])
    right = min(clip[0] + clip[2], box[0] + box[2])
    bottom = min(clip[1] + clip[3], box[1] + box[3])
    if right <= x or bottom <= y:
        return None
    return x, y, right - x, bottom - y


def walk(obj, clip=None, depth=0):
    """Showing controls below obj, each with the part of it that its ancestors leave on screen
    (None when nothing is). Scroll areas report their whole content, so a control counts only
    where it lies inside every ancestor. clip None: no ancestor box yet."""
    if obj is None or depth > 60:
        return
    try:
        count = obj.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
            if child is None or not showing(child):
                continue
            box = extents(child)
        except Exception:
            continue
        visible = clipped(clip, box) if clip != "hidden" else None
        yield child, visible
        yield from walk(child, visible if visible is not None else "hidden", depth + 1)


def controls():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != APP:
            continue
        yield from walk(app)


def labels_of(obj):
    """Names of the labels that label obj. A list's name is its current text on this platform, so
    the list is found by its label's name."""
    names = []
    try:
        for relation in obj.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    except Exception:
        pass
    return names


def matching(wanted, role):
    """Showing controls (with their visible part) called or labelled wanted, of that role when one
    is given."""
    def fits(name):
        return name == wanted or (wanted.startswith("~") and wanted[1:] in (name or ""))

    for obj, visible in controls():
        if not visible or (role is not None and obj.getRoleName() != role):
            continue
        if fits(obj.name) or (role is not None and any(fits(name) for name in labels_of(obj))):
            yield obj, visible


def main():
    if len(sys.argv) >= 3 and sys.argv[1] in ("find", "text"):
        role = sys.argv[3] if len(sys.argv) > 3 else None
        for obj, visible in matching(sys.argv[2], role):
            if sys.argv[1] == "find":
                print(*visible)
                return 0
            try:
                text = obj.queryText()
                sys.stdout.write(text.getText(0, text.characterCount))
            except NotImplementedError:
                # A list (the console's output) holds its text in its rows, one item each.
                rows = [obj.getChildAtIndex(i) for i in range(obj.childCount)]
                sys.stdout.write("\n".join(row.name for row in rows if row is not None and row.name))
            return 0
        return 1
    if len(sys.argv) >= 3 and sys.argv[1] == "checked":
        for obj, visible in controls():
            if obj.name == sys.argv[2] and visible and obj.getState().contains(pyatspi.STATE_CHECKED):
                return 0
        return 1
    if len(sys.argv) == 2 and sys.argv[1] == "names":
        for obj, visible in controls():
            where = " ".join(map(str, visible)) if visible else "hidden"
            print(f"{obj.getRoleName()}\t{obj.name}\t{where}")
        return 0
    print(__doc__ or "usage: road_ui.py find NAME | names", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
