# exit: 1
# an uncaught exception prints the traceback with the right lines and chained exceptions
def inner(n):
    if n == 0:
        raise ValueError("bottom")
    return inner(n - 1)

def outer():
    try:
        inner(2)
    except ValueError as e:
        raise RuntimeError("wrapped") from e

print("before")
outer()
print("not reached")
