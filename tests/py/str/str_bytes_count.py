# Widths and precisions count bytes, and numbers formatted without a type use "g".
# Expected output written by hand (CPython counts characters and writes floats without a type by repr).
print("%c|%3c|%-3c|" % (233, 8364, 65), "{:c}{:c}{:>3c}|".format(233, 0x1F600, 97), b"%c" % 233)
print("%5s|%-5s|%.2s|" % ("é", "€", "éa"), "{:>5}|{:<4}|{:^6}|{:.4}|".format("é", "€", "ü", "éé"))
print(repr("é".center(4)), repr("€".center(4)), repr("éé".center(3)))
print("{:10}|{:10}|{:<6}|{}".format(1.0, 1.5, 2.0, 2.0))
