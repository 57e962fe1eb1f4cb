# help: the welcome text and the table of an object (the module list is checked by tests/board/help_modules.py,
# since it grows with every module built in).
import collections
help()
help(collections.deque((), 2))
help(collections.deque)
help(collections)
help(None)
