# repr and its escapes, str() and conversion, concatenation, repetition, comparison and hashing.
# Expected output from CPython, except U+FFFE, which repr writes as it is (only U+FFFF is escaped there).
for s in ("abc", "it's", 'say "hi"', "both ' and \"", "back\\slash", "tab\tnl\ncr\r", "\x00\x01\x1f\x7f",
          "\x80\x9f\xa0\xa1\xad\xff", "é€😀", "\u2000\u200b\u200f\u2010\u2028\u2029\u2030", "\uffff\ufffe", "",
          "'", '"', "'\""):
    print(repr(s), str(s), len(repr(s)))
print(repr(["a", "b'"]), repr(("x",)), repr({"k": "v"}))
print(str(), str(12), str(-1.5), str(None), str([1, "a"]), str(b"x"), str("same"), str(True))
print(str(b"abc", "utf-8"), str(b"\xc3\xa9", "utf-8", "strict"), str(b"", "ascii"))
print("é".encode(), "é".encode("utf-8"), b"\xc3\xa9".decode(), b"abc".decode("utf-8"), "".encode())
print("ab" + "cd", "" + "x", "x" + "", "é" + "€")
print("ab" * 3, "ab" * 0, "ab" * -1, 2 * "xy", "" * 5, repr("-" * 10))
print(repr("" * 10**9), b"" * 999999999, "ab" * True)
s = "a"
s += "b"
s *= 2
print(s)
print("a" < "b", "abc" < "abd", "ab" < "abc", "b" > "abc", "a" <= "a", "a" >= "b", "é" > "z", "" < "a")
print("abc" == "abc", "abc" != "abd", "a" == 1, "1" == 1, "x" != None)
built = "".join(["ab", "c"])
print(built == "abc", hash(built) == hash("abc"), {"abc": 1}[built], built in {"abc"})
long1 = "x" * 300
long2 = "x" * 299 + "x"
print(long1 == long2, hash(long1) == hash(long2), {long1: 5}[long2])
print(sorted(["b", "a", "C", "é", ""]), min("hello"), max("hello"))
print(bool(""), bool("a"), not "", len("abc"))
print(isinstance("x", str), type("x") is str, type("x" * 300).__name__)
