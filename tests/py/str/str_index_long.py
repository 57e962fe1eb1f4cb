# Indexing, slicing and searching far into long texts, repeatedly, while other texts of the same length come and
# go: texts that are all ASCII, texts with one non-ASCII character early, late or at the very end, and three texts
# used in turn. Expected output from CPython.
import gc

WIDE = ("é", "€", "😀")


def text(n, at, wide):
    return "".join(wide if i == at else "abcdefghij"[i % 10] for i in range(n))


def probe(s, points):
    out = []
    for i in points:
        out.append(s[i])
        out.append(s[-1 - i])
    return "".join(out)


POINTS = (0, 63, 64, 65, 100, 127, 128, 129, 200, 255, 256, 257, 399, 511, 700, 998, 999)
for round_ in range(3):
    texts = [text(1000, at, WIDE[k % 3]) for k, at in enumerate((None, 5, 130, 600, 999))]
    for s in texts:
        print(probe(s, POINTS), probe(s, reversed(POINTS)), len(s))
        print(repr(s[120:140]), repr(s[595:605]), repr(s[990:]), repr(s[-20:-5]))
        print(s.find("j", 300), s.find("a", 700, 800), s.index("b", 990 if "é" not in s[990:] else 0), s.count("c", 64))
    # Three texts indexed in turn, each far in.
    a, b, c = text(800, None, "é"), text(800, 400, "€"), text(800, 700, "é")
    print("".join(x[i] for i in range(300, 800, 50) for x in (a, b, c)))
    # New texts of the same length after a collection, some with a non-ASCII character where the last one had none.
    for k in range(6):
        t = text(1000, None if k % 2 else 150 + k, "é")
        print(k, t[149:153], t[500], t[-1])
        if k % 2:
            gc.collect()
