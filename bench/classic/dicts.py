N = 450  # board size: 3
# Dictionary work: word counts over generated text, dicts built from pairs and comprehensions, updates,
# deletions, lookups that miss, keys of ints, strings and tuples, and iteration over items; each round checks
# its totals against the same figures computed with lists.

# A round's text: 1500 words at desktop sizes, 500 at the board size: a round of 1500 words needs about as much
# as the board's whole arena.
WORDS = 1500 if N > 10 else 500
SYLLABLES = ["ka", "lo", "mi", "ne", "su", "ta", "ro", "vi", "ze", "pu", "da", "ri"]


def words(n, seed):
    out = []
    for i in range(n):
        seed = (seed * 69069 + 1) & 0xFFFFFFFF
        out.append(SYLLABLES[seed % 12] + SYLLABLES[(seed >> 8) % 12] + SYLLABLES[(seed >> 16) % 3])
    return out


def one_round(r):
    text = words(WORDS, r)
    counts = {}
    for w in text:
        counts[w] = counts.get(w, 0) + 1
    if sum(counts.values()) != len(text) or len(counts) != len(set(text)):
        raise AssertionError("dicts: counts")
    by_index = {i: w for i, w in enumerate(text)}
    pairs = dict(zip(text, range(len(text))))
    for i in range(0, len(text), 3):
        del by_index[i]
    misses = 0
    for i in range(len(text)):
        if i not in by_index:
            misses += 1
    grid = {}
    for x in range(30):
        for y in range(30):
            grid[(x, y)] = x * y
    diag = sum(grid[(i, i)] for i in range(30))
    merged = dict(counts)
    merged.update({w: -1 for w in text[:100]})
    top = max(counts.items(), key=lambda kv: (kv[1], kv[0]))
    last_of = []
    for w in pairs:
        last_of.append(pairs[w])
    if misses != (len(text) + 2) // 3 or diag != sum(i * i for i in range(30)):
        raise AssertionError("dicts: misses %d" % misses)
    if max(last_of) >= len(text) or text[pairs[top[0]]] != top[0]:
        raise AssertionError("dicts: pairs")
    return len(counts) + top[1] + sum(1 for v in merged.values() if v < 0) + len(by_index)


total = 0
for r in range(N):
    total += one_round(r)
print("dicts", N, total)
