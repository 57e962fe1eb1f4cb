# split, rsplit, splitlines, partition, rpartition and join.
cases = [
    (" a  b ", ()), ("a b c", (None, 1)), ("  a b c  ", (None, 1)), ("a b c", (None, 0)), (" a b ", (None, 0)),
    ("", ()), ("   ", ()), ("a,b,,c", (",",)), ("a,b,c", (",", 1)), ("a,b,c", (",", 0)), ("a,b,c", (",", -1)),
    (",a,", (",",)), ("", (",",)), ("a--b--c", ("--",)), ("a--b--c", ("--", 1)), ("é€é", ("€",)),
    ("a\tb\nc\rd\x0be\x0cf g", ()),
]
for s, args in cases:
    print(repr(s), args, s.split(*args))
rcases = [
    ("a,b,c", (",", 1)), ("a,b,c", (",", 0)), ("a,b,c", (",", 5)), ("a,b,c", (",",)), ("a,b,c", (",", -1)),
    (",a,", (",", 1)), ("a--b--c", ("--", 1)), ("aaa", ("a", 2)), (" a b ", ()), ("a b", (None,)),
]
for s, args in rcases:
    print(repr(s), args, s.rsplit(*args))
for s in ("a\r\nb\n", "a\nb", "\n", "", "a\r\rb\n\nc", "one\rtwo\r\n", "x\n\r"):
    print(repr(s), s.splitlines(), s.splitlines(True), s.splitlines(keepends=True), s.splitlines(False))
for s, sep in (("a-b-c", "-"), ("abc", "-"), ("-abc-", "-"), ("a::b::c", "::"), ("héé", "é")):
    print(repr(s), s.partition(sep), s.rpartition(sep))
print(",".join(["a", "b", "c"]), "".join(("x", "y")), "-".join("abc"), repr(", ".join([])), "é".join(["a", "b"]))
print("+".join(x for x in ("1", "2")), "/".join({"k": 1}), "".join(["only"]))
print(b",".join([b"a", b"b"]), b"".join((b"x",)), b"ab".split(b"b"), b" a b ".split(), b"a\nb".splitlines())
print(b"k=v".partition(b"="), b"a,b,c".rsplit(b",", 1))
