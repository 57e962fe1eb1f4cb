# Code-point indexing, slicing, length and iteration of UTF-8 text.
# Expected output from CPython.
s = "héllo wörld €!"
print(len(s), len(""), len("€"), len("a\u0000b"))
for i in (0, 1, 2, 7, 12, 13, -1, -2, -7, -14):
    print(i, s[i])
for a, b in ((1, 3), (0, 0), (2, 1), (-5, -1), (-100, 3), (3, 100), (None, 4), (7, None), (None, None), (20, 30)):
    print(a, b, repr(s[a:b]))
print(repr(s[::1]), repr(s[2::]), repr("abc"[1:]))
print([c for c in "aé€😀z"])
print(list(enumerate("añ")))
print("".join(list("añb")[i] for i in (2, 1, 0)))
t = "x" * 3 + "ü"
print(t[3], t[-1], t[3] == "ü", t[3] is t[-1])
print(len("😀"), "😀"[0] == "😀", "a😀b"[2])
print(ord("é"), chr(233) == "é")
print(s[True], "ab"[False])
