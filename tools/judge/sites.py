"""Where the checks refuse: every call of refuse in the package, read from its source.

  python3 -I -B tools/judge refusal-sites

lists the calls, a line each, MODULE:LINE TAG (a tag made as the call runs,
f"lacks-{protection}", shown as lacks-*), and fails, naming it, on a call whose tag no
module registered, and on a registered tag that no call gives. The damage table counts what
it has seen refuse by these places, not by tags, which several calls may share.
"""

import ast
import fnmatch
import sys
from pathlib import Path


def sites():
    """Every call of refuse in the package, (MODULE:LINE, TAG), a made tag's parts as *;
    and the tags that its modules register, read from their source, so that nothing has to
    be imported (nor python3-debian and pefile installed) to tell."""
    found, registered = [], []
    for module in sorted(Path(__file__).resolve().parent.glob("*.py")):
        for node in ast.walk(ast.parse(module.read_text(encoding="utf-8"))):
            if not isinstance(node, ast.Call) or not isinstance(node.func, ast.Name):
                continue
            if node.func.id == "register" and node.args and isinstance(node.args[0], ast.Dict):
                registered += [key.value for key in node.args[0].keys if isinstance(key, ast.Constant)]
            if node.func.id == "refuse":
                tag = node.args[0]
                if isinstance(tag, ast.Constant):
                    shown = tag.value
                else:
                    shown = "".join(part.value if isinstance(part, ast.Constant) else "*"
                                    for part in getattr(tag, "values", []))
                found.append((f"{module.name}:{node.lineno}", shown))
    return found, registered


def main(argv):
    """The command: lists the calls, or says which tag is amiss."""
    if argv:
        print("usage: python3 -I -B tools/judge refusal-sites", file=sys.stderr if argv != ["--help"] else sys.stdout)
        return 0 if argv == ["--help"] else 2
    found, registered = sites()
    amiss = [f"{tag} is registered twice" for tag in sorted(set(registered)) if registered.count(tag) > 1]
    amiss += [f"{where}: {tag} is registered by no module" for where, tag in found
              if "*" not in tag and tag not in registered]
    patterns = [tag for _, tag in found]
    amiss += [f"{tag}: no call refuses with it" for tag in sorted(set(registered))
              if not any(fnmatch.fnmatchcase(tag, pattern) for pattern in patterns)]
    print("\n".join(f"{where} {tag}" for where, tag in found))
    for line in amiss:
        print(f"refusal-sites: {line}", file=sys.stderr)
    return 1 if amiss else 0
