"""What the checks of the source tree share.

A check is a function of the tree's root that answers its faults, one text each; run(check)
is the whole program of a check: scripts/check-NAME.py [SOURCE_ROOT] (default: the folder
above scripts/) prints the faults and exits 1 when there is one, else 0.
"""

import os
import sys


def run(check, argv=None):
    argv = sys.argv if argv is None else argv
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(here, ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0
