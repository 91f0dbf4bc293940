"""The judging of a release: the checks of each kind of file, the judgement of a program
as its users meet it, and the readers of the formats that they share.

The shell that builds a release runs these through the commands of tools/ (release-checks,
writes-forty, unpack, supervise, pe-facts); each is a module here, and `python3 -I
tools/judge COMMAND ...` runs any of them (tools/judge/__main__.py).
"""
