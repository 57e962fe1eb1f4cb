# Classes derived from str and bytes: methods run on the text inside and give plain str/bytes results.
# Expected output from CPython.
class S(str):
    def shout(self):
        return self.upper() + "!"


s = S("a,b c")
print(s, len(s), s.shout(), s + "d", s[1], "b" in s, s == "a,b c", repr(s), s[1:3])
print(s.split(","), s.split(), s.find("c"), s.count(","), s.replace(",", ";"), s.startswith("a"))
print(type(s.upper()).__name__, type(s.strip()).__name__, type(s.replace("x", "y")).__name__)
print("-".join([s, "x"]), s.partition(" "), "%s|%r" % (s, s), "{}|{:>7}".format(s, s), f"{s!r}")
print(isinstance(s, str), str(s) == "a,b c", s.encode())


class B(bytes):
    pass


b = B(b"xy")
print(b, b.hex(), b + b"z", b[0], b.upper(), b.find(b"y"), b"-".join([b, b"q"]), type(b.upper()).__name__)
