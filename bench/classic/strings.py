N = 800  # board size: 20
# String work: building lines with join and formatting, splitting and joining, replace, find and count,
# case changes, stripping, slicing and reversing, tests of characters, and encoding to bytes and back;
# checked by lengths and a checksum that both sides compute alike.

WORDS = "the quick brown fox jumps over the lazy dog while seven wizards quietly box a sphinx".split()


def one_round(r):
    lines = []
    for i in range(60):
        ws = [WORDS[(i * 7 + j * 3 + r) % len(WORDS)] for j in range(8)]
        lines.append("%4d: %s | %-10s|%6.2f" % (i, " ".join(ws), ws[0].upper(), i / 4))
    text = "\n".join(lines)
    words = text.split()
    caps = text.upper().replace("THE", "A").replace(" | ", "/")
    found = 0
    at = caps.find("FOX")
    while at >= 0:
        found += 1
        at = caps.find("FOX", at + 1)
    if found != caps.count("FOX"):
        raise AssertionError("strings: find")
    stripped = [ln.strip().lstrip("0123456789:").rstrip("0123456789. ") for ln in lines]
    backwards = "".join("".join(reversed(s)) for s in stripped)
    letters = sum(1 for ch in backwards if ch.isalpha())
    encoded = text.encode()
    if encoded.decode() != text or len(encoded) != len(text):
        raise AssertionError("strings: encode")
    checksum = 0
    for i in range(0, len(caps), 7):
        checksum = (checksum * 131 + ord(caps[i])) & 0xFFFFFF
    parts = "-".join(w.lower() for w in words if w.isalpha()).split("-")
    return checksum + letters + len(parts) + text.startswith("   0") + caps.endswith("|")


total = 0
for r in range(N):
    total += one_round(r)
print("strings", N, total)
