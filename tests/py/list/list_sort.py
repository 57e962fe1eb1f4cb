# sort with key and reverse; the sort is not stable, so the cases have distinct keys
import_count = [0]

def counted_len(s):
    import_count[0] += 1
    return len(s)

cases = [
    [],
    [1],
    [2, 1],
    [3, 1, 2],
    [5, 4, 3, 2, 1],
    [1, 2, 3, 4, 5],
    [4, 4, 4, 4],
    [3, -1, 2.5, 0, 10, -7, 8, 1.25],
    ["pear", "apple", "fig", "banana"],
    [(2, "b"), (1, "z"), (2, "a"), (0, "q")],
    [[3], [1, 2], [], [1]],
    list(range(50, 0, -3)) + list(range(0, 50, 7)),
    [(i * 37) % 101 for i in range(101)],
]
for c in cases:
    a = list(c)
    a.sort()
    b = list(c)
    b.sort(reverse=True)
    print(a == sorted(c), a)
    print(b == sorted(c, reverse=True), b)

words = ["ccc", "a", "bbbb", "dd"]
words.sort(key=len)
print(words)
words.sort(key=len, reverse=True)
print(words)
w = ["ccc", "a", "bbbb", "dd"]
w.sort(key=counted_len)
print(w, import_count[0] > len(w))  # the key is called again for every comparison

nums = [5, -3, 2, -8, 1]
nums.sort(key=lambda v: v * v)
print(nums)
nums.sort(key=lambda v: -v, reverse=True)
print(nums)
nums.sort(key=None)
print(nums)

# equal keys: only the multiset of items is certain
pairs = [(1, "b"), (1, "a"), (0, "c")]
pairs.sort(key=lambda t: t[0])
print(pairs[0], sorted(pairs[1:]))

# many equal keys keep every item
many = [(i % 3, i) for i in range(30)]
many.sort(key=lambda t: t[0])
print([t[0] for t in many] == sorted(t[0] for t in many), sorted(many) == sorted((i % 3, i) for i in range(30)))

for label, f in [
    ("positional", lambda: [1, 2].sort(None)),
    ("unknown kw", lambda: [1, 2].sort(cmp=None)),
    ("mixed types", lambda: [1, "a", 2].sort()),
    ("key raises", lambda: [1, 2].sort(key=lambda v: 1 // 0)),
    ("sorted positional key", lambda: sorted([2, 1], len)),
]:
    try:
        f()
        print(label, "no error")
    except Exception as e:
        print(label, type(e).__name__)

print(sorted("bca"), sorted((3, 1, 2), reverse=True), sorted({3: 1, 1: 2}), sorted([1, 2, 3], key=lambda v: -v))

# the list looks empty while it is sorted; a key function that changes it gets ValueError and the sorted items
lst = [3, 1, 2]
def appending_key(v):
    lst.append(v)
    return v
try:
    lst.sort(key=appending_key)
except ValueError as e:
    print("ValueError", e)
print(lst)
seen = set()
l2 = [5, 4, 3, 2, 1]
def watching_key(v):
    seen.add(len(l2))
    return v
l2.sort(key=watching_key)
print(l2, seen)
grown = [False]
l4 = list(range(50, 0, -1))
def growing_key(v):
    if not grown[0]:
        grown[0] = True
        l4.extend(range(100))
    return v
try:
    l4.sort(key=growing_key)
except ValueError as e:
    print("ValueError", e, len(l4), l4[:3])
l3 = [3, 2, 1]
def raising_key(v):
    if v == 1:
        raise KeyError(v)
    return v
try:
    l3.sort(key=raising_key)
except KeyError:
    print("KeyError", sorted(l3), len(l3))
