"""The ok/FAIL lines of the binder's Python checks: one line per check,
counted, flushed at once so a run that hangs still shows how far it got."""
import sys


class Checks:
    def __init__(self):
        self.count = 0
        self.failed = 0

    def ok(self, condition, what, detail=""):
        self.count += 1
        if condition:
            print("ok   %s" % what)
        else:
            self.failed += 1
            print("FAIL %s%s" % (what, (": " + detail) if detail else ""))
        sys.stdout.flush()
        return condition
