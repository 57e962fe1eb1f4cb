# strip family, replace, center, lower/upper and the character-class predicates.
# Expected output from CPython, except: center puts an odd surplus on the right; case changes and the
# character classes know only ASCII ("É" and "é" are no letters).
s = "  \t hi there \n "
print(repr(s.strip()), repr(s.lstrip()), repr(s.rstrip()), repr(s.strip(None)))
print(repr("xxhixx".strip("x")), repr("xyhiyx".strip("xy")), repr("xxhi".lstrip("x")), repr("hixx".rstrip("x")))
print(repr("aaa".strip("a")), repr("".strip()), repr("   ".strip()), repr("abc".strip("")), repr("é x é".strip("é ")))
t = "abc"
print(t.strip() is t, t.lstrip("x") is t, t.replace("x", "y") is t, t.replace("a", "b", 0) is t, t.center(2) is t)
rcases = [
    ("abc", "", "-"), ("abc", "", "-", 2), ("abc", "", "-", 0), ("", "", "x"), ("aaa", "a", "b", 2), ("aaa", "a", "b"),
    ("aaa", "a", "b", -1), ("aaa", "aa", "b"), ("abcabc", "bc", "XYZ"), ("abc", "abcd", "x"), ("abc", "b", ""),
    ("héllo", "é", "e"), ("héllo", "", "."), ("aaaa", "a", "bb", 3), ("abc", "abc", ""),
]
for c in rcases:
    print(c, repr(c[0].replace(*c[1:])))
for w in (0, 1, 2, 3, 4, 5, 6, 7, -1):
    print(w, repr("ab".center(w)), repr("abc".center(w)))
print("Hello, World! 123".lower(), "Hello, World! 123".upper(), "ÉéAa".lower(), "ÉéAa".upper())
preds = ("isspace", "isalpha", "isdigit", "isupper", "islower")
for v in ("", " \t\n", "abc", "ABC", "aBc", "123", "a1", "A1!", "a1!", "é", "Éa", "1", " a", "\x0b\x0c\r"):
    print(repr(v), [getattr(v, p)() for p in preds])
print(b"  x ".strip(), b"xx".strip(b"x"), b"AbC".lower(), b"AbC".upper(), b"ab".center(4), b"a1".isalpha())
print(b"aXa".replace(b"a", b"bb"), b"abc".replace(b"", b"."), b"12".isdigit(), b" ".isspace(), b"AB".isupper())
