# compile, eval and exec: namespaces, code objects, modes, and the namespaces restored after an exception.
x = 10
print(eval("x + 1"), eval("x", {"x": 3}), eval("x * y", {"x": 2}, {"y": 5}))
g = {}
print(exec("a = 1\nb = a + 1", g), g["a"], g["b"])
exec("def f(n):\n    return n * k", g)
g["k"] = 3
print(g["f"](4))

# A third argument becomes the local namespace; lookups fall back to the globals given.
gl, lo = {"base": 100}, {}
exec("r = base + 1", gl, lo)
print(lo, "r" in gl)

# Without namespaces the caller's are used.
exec("x = 99")
print(x)

# Code objects: each mode, evaluated repeatedly in different namespaces.
c = compile("p + q", "<expr>", "eval")
print(type(c).__name__, eval(c, {"p": 1, "q": 2}), eval(c, {"p": "a", "q": "b"}))
c = compile("total = sum(items)", "<stmt>", "exec")
ns = {"items": [1, 2, 3]}
exec(c, ns)
print(ns["total"])
c = compile(b"w = 'from bytes'", "<bytes>", "exec")
exec(c, ns)
print(ns["w"])
print(eval(b"1 + 1"))

# An exception inside leaves the caller's namespaces in place.
before = globals()
for src in ["raise KeyError('k')", "undefined_name", "1 / 0"]:
    try:
        exec(src, {})
    except Exception as e:
        print(type(e).__name__, globals() is before, "src" in globals())
try:
    eval(compile("missing", "<c>", "eval"), {})
except NameError:
    print("NameError", globals() is before)

def inner():
    local_v = 5
    return eval("local_v + 1", {"local_v": 1}), eval("x")
print(inner())

for bad in [lambda: compile("1", "f", "nope"), lambda: eval("1", 5), lambda: eval("1", {}, []),
            lambda: exec("x=", {})]:
    try:
        bad()
    except Exception as e:
        print(type(e).__name__, str(e) if type(e) is not SyntaxError else "")
