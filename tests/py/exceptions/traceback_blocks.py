# traceback entries name the block the exception passed: lambdas, comprehensions, generators, methods
import traceback

def show(f):
    try:
        f()
    except Exception as e:
        traceback.print_exception(e)

show(lambda: 1 // 0)
show(lambda: [1 // x for x in [1, 0]])
def gen():
    yield 1
    raise KeyError("in generator")
show(lambda: list(gen()))
class K:
    def method(self):
        return self.missing
show(lambda: K().method())
def outer():
    def inner():
        raise ValueError
    inner()
show(outer)
