# Integers from the bytes of other buffers.
print(int(bytearray(b" -7 ")), int.from_bytes(bytearray(b"\x12\x34"), "little"))
print(int.from_bytes(memoryview(b"\x00\x01\x00\x00\x00\x00"), "big"))
