# Errors of bytes construction, access and methods, with this system's messages.
# Expected output written by hand.
def attempt(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__ + ":", e)


attempt(lambda: bytes("x"))
attempt(lambda: bytes(-1))
attempt(lambda: bytes([256]))
attempt(lambda: bytes([-1]))
attempt(lambda: bytes(["a"]))
attempt(lambda: bytes(1, 2))
attempt(lambda: bytes([1], "utf-8"))
attempt(lambda: bytes(x=1))
attempt(lambda: bytes(None))
attempt(lambda: b"abc"[3])
attempt(lambda: b"abc"[-4])
attempt(lambda: b"abc"["x"])
attempt(lambda: b"abc"[::2])
attempt(lambda: bytes.fromhex("1"))
attempt(lambda: bytes.fromhex("0g"))
attempt(lambda: bytes.fromhex("0 1"))
attempt(lambda: bytes.fromhex("012"))
attempt(lambda: bytes.fromhex(5))
attempt(lambda: b"abc".find("a"))
attempt(lambda: b"a,b".split(","))
attempt(lambda: b"x".split(b""))
attempt(lambda: b",".join([b"a", "b"]))
attempt(lambda: b"abc".index(b"x"))
attempt(lambda: b"ab" + 1)
attempt(lambda: b"ab" < "ab")
attempt(lambda: b"\xff".decode())
attempt(lambda: b"%d" % b"x")
attempt(lambda: b"%s %s" % (b"x",))
attempt(lambda: b"ab" * (2**30))
attempt(lambda: "ab" * (2**30))
