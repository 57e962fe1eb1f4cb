# Keys of every kind in dicts and sets: strings whose hashes collide, the same text built at run time and
# written in the source, numbers equal across types, str subclasses with their own equality, big integers.

# Many strings of one length: their hashes collide often, so probes pass over keys with the same hash.
keys = ["k%04d" % i for i in range(1500)]
d = {}
s = set()
for i, k in enumerate(keys):
    d[k] = i
    s.add(k)
bad = 0
for i in range(1500):
    k = "k" + ("%04d" % i)  # a new str record with the same text
    if d[k] != i or k not in s:
        bad += 1
for i in range(1500, 1800):
    k = "k%04d" % i
    if k in d or k in s or d.get(k) is not None:
        bad += 1
print(len(d), len(s), bad)

# The same text as a source literal and as a string built at run time.
lit = {"alpha": 1, "beta": 2}
print(lit["al" + "pha".lower()], "".join(["be", "ta"]) in lit, ("gam" + "ma") in lit)
t = {"al" + "pha".lower(), "x" * 3}
print("alpha" in t, "xxx" in t, "xx" in t)

# Removal and re-insertion of colliding strings.
for i in range(0, 1500, 3):
    del d["k%04d" % i]
    s.discard("k%04d" % i)
print(len(d), len(s), sum(1 for i in range(1500) if ("k%04d" % i in d) != (i % 3 != 0)))
for i in range(0, 1500, 6):
    d["k%04d" % i] = -i
print(len(d), d["k0006"], d["k0007"], d.get("k0003"))

# Numbers equal across types find each other.
n = {1: "one", 2.0: "two", 10**20: "big"}
print(n[1.0], n[True], n[2], n[10**20], (10**20 + 1) in n, 3 in n)
print(1.0 in {1}, True in {1}, 2 in {2.0}, 0 in {False}, 5 in {5.5})
print(sorted({1, 1.0, True, 2, 2.0}))

# A str subclass with its own equality and hash is asked, not compared by its bytes.
class Folded(str):
    def __eq__(self, other):
        return str.lower(self) == str.lower(other)

    def __hash__(self):
        return hash(str.lower(self))

f = {Folded("Key"): 1}
print(f.get("key"), f.get(Folded("KEY")), Folded("kEy") in f, Folded("Key") in {"key"})
print({"Key": 1}.get(Folded("KEY")), Folded("abc") == "ABC")

# Strings that are not keys of the same length and different bytes.
g = {"ab": 1, "ba": 2, "aa": 3}
print(g["ab"], g["ba"], g["aa"], "bb" in g, "a" in g, "abc" in g)
