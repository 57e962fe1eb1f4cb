# Methods on text: split and join, find and count, replace, strip, case changes, code-point indexing.
text = " ".join("word%d, héllo wörld; " % i for i in range(60))
total = 0
for rep in range(4000):
    words = text.split()
    total += len(words)
    total += len(text.split(","))
    total += text.find("word59") + text.count("o") + text.rfind("é")
    total += len(text.replace("wörld", "earth"))
    total += len(text.upper()) + len(text.strip(" ;"))
    n = 0
    for w in words:
        if w.startswith("word") and w.endswith(","):
            n += 1
    total += n
    for k in range(0, 200, 13):
        total += ord(text[k])
print(total)
