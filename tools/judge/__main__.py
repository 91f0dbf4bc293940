"""Runs one command of the judging: python3 -I -B tools/judge COMMAND [ARGUMENT ...], as the
commands of tools/ (release-checks, writes-forty, unpack, supervise, pe-facts, checks-server) do.

The folder that Python puts first on the path is this package's own, where a module could
stand for one of Python's; its parent takes its place, so that only `judge.NAME` is found.
"""

import importlib
import sys
from pathlib import Path

sys.path[0] = str(Path(__file__).resolve().parent.parent)

# Each command's module and function, the module imported alone: what one needs (pefile,
# python3-debian), another does not.
COMMANDS = {"release-checks": "checks.main", "writes-forty": "program.main", "unpack": "unpack.main",
            "supervise": "supervise.main", "pe-facts": "pe.main", "rebuild-verdict": "rebuild.main",
            "rebuild-published": "rebuild.main_published", "refusal-sites": "sites.main",
            "manifest-read": "manifest.main", "checks-server": "served.main"}

if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
    print(f"usage: python3 -I -B tools/judge {' | '.join(sorted(COMMANDS))} [ARGUMENT ...]", file=sys.stderr)
    sys.exit(2)
module, function = COMMANDS[sys.argv[1]].split(".")
sys.exit(getattr(importlib.import_module(f"judge.{module}"), function)(sys.argv[2:]))
