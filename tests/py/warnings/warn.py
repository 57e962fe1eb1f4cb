# warnings.warn under each action simplefilter selects, and the checks of both functions.
import warnings


class MyWarning(Warning):
    pass


def attempt(what, f):
    try:
        f()
        print(what, "returned")
    except Exception as e:
        print(what, type(e).__name__, repr(e.args))


warnings.warn("x")
warnings.warn("second time too")
warnings.warn("mine", MyWarning)
warnings.warn(category=FutureWarning, message="by keyword")
attempt("category ValueError", lambda: warnings.warn("x", ValueError))
attempt("category instance", lambda: warnings.warn("x", Warning("y")))
attempt("category int", lambda: warnings.warn("x", 5))
attempt("message int", lambda: warnings.warn(5))
for action in ("default", "Error", "IGNORE", "", "module", "once", None, 1):
    attempt("simplefilter %r" % (action,), lambda: warnings.simplefilter(action))
warnings.warn("still printed")

warnings.simplefilter("error")
attempt("error", lambda: warnings.warn("x"))
attempt("error mine", lambda: warnings.warn("m", MyWarning))
try:
    warnings.warn("caught by its class", MyWarning)
except MyWarning as e:
    print("caught", type(e).__name__, e)
attempt("error checks first", lambda: warnings.warn("x", ValueError))

warnings.simplefilter("ignore")
warnings.warn("never printed")
warnings.warn("nor this", MyWarning)
attempt("ignore checks first", lambda: warnings.warn("x", ValueError))
print("ignored")

warnings.simplefilter("always")
warnings.warn("always")
warnings.warn("always")
