# Integers to and from bytes, and bit lengths.
print((255).to_bytes(1, "big"), (1).to_bytes(2, "little"), (0x0102).to_bytes(4, "big"))
print((-1).to_bytes(2, "little", signed=True), (-129).to_bytes(2, "big", signed=True))
print((2**64 + 5).to_bytes(9, "little"), (-(2**40)).to_bytes(6, "little", signed=True))
print((0).to_bytes(0, "big"), (2**40).to_bytes(length=6, byteorder="big"))
print(int.from_bytes(b"\x01\x00", "little"), int.from_bytes(b"\x01\x00", "big"))
print(int.from_bytes(b"\xff" * 12, "big"), int.from_bytes(b"\x00\x00\x40\x00\x00\x00", "big"))
print(int.from_bytes(b"", "big"), int.from_bytes(b"\x12\x34", "little"))
print((0).bit_length(), (-(2**30)).bit_length(), (2**40).bit_length(), (255).bit_length(), (-1).bit_length())
for args in [(256, 1, "big"), (-1, 1, "big"), (2**64, 8, "little"), (128, 1, "big", True), (-129, 1, "big", True)]:
    try:
        if len(args) == 4:
            args[0].to_bytes(args[1], args[2], signed=args[3])
        else:
            args[0].to_bytes(args[1], args[2])
        print(args, "ok")
    except OverflowError as e:
        print(args, "OverflowError:", e)
