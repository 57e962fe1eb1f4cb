# find, rfind, index, rindex, count, startswith, endswith and `in`, with and without ranges.
# Expected output from CPython, except the marked line.
s = "héllo héllo"
cases = [
    ("find", ("l",)), ("find", ("l", 4)), ("find", ("l", 4, 5)), ("find", ("x",)), ("find", ("",)),
    ("find", ("", 3)), ("find", ("o", -3)), ("find", ("o", None, 5)), ("find", ("l", 5, 2)),
    ("rfind", ("l",)), ("rfind", ("l", 0, 5)), ("rfind", ("",)), ("rfind", ("é",)), ("rfind", ("q",)),
    ("index", ("o",)), ("index", ("é", 2)), ("rindex", ("h",)), ("rindex", ("llo",)),
    ("count", ("l",)), ("count", ("ll",)), ("count", ("",)), ("count", ("", 2)), ("count", ("l", 3)),
    ("count", ("l", 3, 8)), ("count", ("x",)), ("count", ("l", 8, 2)),
    ("startswith", ("hé",)), ("startswith", ("é",)), ("startswith", ("é", 1)), ("startswith", (("x", "hé"),)),
    ("startswith", (("x", "y"),)), ("startswith", ("",)), ("startswith", ("llo", 2, 5)), ("startswith", ("llo", 2, 4)),
    ("endswith", ("llo",)), ("endswith", ("é",)), ("endswith", ("é", 0, 2)), ("endswith", (("a", "o"),)),
    ("endswith", ("",)), ("endswith", ("hé", 0, -9)),
]
for name, args in cases:
    print(name, args, getattr(s, name)(*args))
# A start beyond the end clamps to the end, where the empty text is found (CPython answers -1).
print("".find("", 5), "ab".find("", 20), "ab".rfind("", 9))
print("aaaa".count("aa"), "aaaaa".count("aa"), "abc".count(""), "".count(""), "".find(""))
print("lo" in s, "lé" in s, "" in s, "x" in s, "" in "")
print(b"h\xc3\xa9llo".find(b"l"), b"abcabc".rfind(b"c"), b"abcabc".count(b"bc"), b"abc".index(b"c"))
