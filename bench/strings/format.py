# Formatting: % with numbers and strings, str.format with specs, f-strings, repr.
total = 0
for rep in range(900):
    for i in range(200):
        a = "%d:%5s|%-4x|%08.3f" % (i, "ab", i * 7, i / 8)
        b = "{:>6}|{:^7}|{:,}|{:#x}|{:.2f}".format(i, "mid", i * 1000, i, i / 3)
        c = f"{i:04d}-{a[:3]}-{i * 2.5:.1f}"
        d = repr("q'%d" % i)
        total += len(a) + len(b) + len(c) + len(d)
print(total)
