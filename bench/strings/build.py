# String building: += in a loop, join of many parts, repetition, slicing and concatenation of bytes.
total = 0
for rep in range(1200):
    s = ""
    for i in range(300):
        s += "ab"
    parts = []
    for i in range(300):
        parts.append(str(i))
    j = ",".join(parts)
    r = "xyz" * 200
    b = b""
    for i in range(100):
        b = b + b"q"
    t = ""
    for k in range(0, len(j) - 4, 7):
        t = j[k:k + 4]
    total += len(s) + len(j) + len(r) + len(b) + len(t)
print(total)
