"""What the checks of the source tree share.

A check is a function of the tree's root that answers its faults, one text each; run(check)
is the whole program of a check: scripts/check-NAME.py [SOURCE_ROOT] (default: the folder
above scripts/) prints the faults and exits 1 when there is one, else 0. With a `name`, a
last line says how it went ("NAME: 2 fault(s)", "NAME: ROOT holds"). `options` maps a
flag (such as "--list") to a function of the root that runs instead of the check and
answers the exit code.
"""

import os
import sys


def run(check, argv=None, name=None, options=None):
    argv = sys.argv if argv is None else argv
    options = options or {}
    flags = [argument for argument in argv[1:] if argument in options]
    arguments = [argument for argument in argv[1:] if argument not in options]
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(arguments[0] if arguments else os.path.join(here, ".."))
    if flags:
        return options[flags[0]](root)
    faults = check(root)
    for fault in faults:
        print(fault)
    if name:
        print("%s: %d fault(s)" % (name, len(faults)) if faults else "%s: %s holds" % (name, root))
    return 1 if faults else 0
