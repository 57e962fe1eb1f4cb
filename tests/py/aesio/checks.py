# The checks of aesio.AES and its messages, the mode constants, and what a failed check leaves behind.
import aesio

KEY = bytes(range(16))
IV = bytes(range(16, 32))


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


print(aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR, aesio.block_size, aesio.key_size)
for n in (0, 15, 17, 23, 25, 31, 33, 16, 24, 32):
    attempt("key %d" % n, lambda: aesio.AES(bytes(n)))
attempt("key str", lambda: aesio.AES("0123456789abcdef"))
for mode in (0, 3, 5, 7, aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR):
    attempt("mode %d" % mode, lambda: aesio.AES(KEY, mode))
attempt("IV 15", lambda: aesio.AES(KEY, aesio.MODE_CBC, bytes(15)))
attempt("IV 17", lambda: aesio.AES(KEY, aesio.MODE_CBC, IV=bytearray(17)))
attempt("IV not a buffer", lambda: aesio.AES(KEY, aesio.MODE_CBC, IV=5))
attempt("keywords", lambda: aesio.AES(key=KEY, mode=aesio.MODE_CTR, IV=IV, counter=3, segment_size=128))

ecb = aesio.AES(KEY)
for n in (0, 15, 17, 32):
    attempt("ECB %d" % n, lambda: ecb.encrypt_into(bytes(n), bytearray(n)))
attempt("ECB decrypt 32", lambda: ecb.decrypt_into(bytes(32), bytearray(32)))
attempt("lengths", lambda: ecb.encrypt_into(bytes(16), bytearray(32)))
attempt("dest read-only", lambda: ecb.encrypt_into(bytes(16), bytes(16)))
attempt("src not a buffer", lambda: ecb.encrypt_into(16, bytearray(16)))
cbc = aesio.AES(KEY, aesio.MODE_CBC, IV)
for n in (0, 8, 24, 48):
    attempt("CBC %d" % n, lambda: cbc.encrypt_into(bytes(n), bytearray(n)))
ctr = aesio.AES(KEY, aesio.MODE_CTR, IV)
for n in (0, 1, 15, 33):
    attempt("CTR %d" % n, lambda: ctr.decrypt_into(bytes(n), bytearray(n)))

# The mode property: read, set to each mode, refused values leave it as it was.
m = aesio.AES(KEY, aesio.MODE_CBC, IV)
print("mode", m.mode)
m.mode = aesio.MODE_CTR
print("mode", m.mode)
attempt("set mode 4", lambda: setattr(m, "mode", 4))
print("mode", m.mode)

# A refused rekey leaves key and IV unchanged: the cipher still gives the old key's output.
def ctr_out(cipher):
    out = bytearray(16)
    cipher.encrypt_into(bytes(16), out)
    return out


a = aesio.AES(KEY, aesio.MODE_CTR, IV)
b = aesio.AES(KEY, aesio.MODE_CTR, IV)
attempt("rekey 20", lambda: a.rekey(bytes(20)))
attempt("rekey IV 8", lambda: a.rekey(bytes(32), bytes(8)))
print("unchanged", ctr_out(a) == ctr_out(b))
# rekey without an IV resets the counter block to zero; with one, to that IV.
a.rekey(KEY)
zero = aesio.AES(KEY, aesio.MODE_CTR)
print("rekey zero IV", ctr_out(a) == ctr_out(zero))
a.rekey(KEY, IV)
print("rekey with IV", ctr_out(a) == ctr_out(aesio.AES(KEY, aesio.MODE_CTR, IV)))
a.rekey(key=bytes(24), IV=IV)
print("rekey by keyword", ctr_out(a) == ctr_out(aesio.AES(bytes(24), aesio.MODE_CTR, IV)))
attempt("rekey no key", lambda: a.rekey())

# CTR starts a fresh keystream block with every call: 20 bytes at once differ from 10 and then 10, whose
# second half uses the first 10 bytes of the next counter block's keystream.
one = bytearray(20)
aesio.AES(KEY, aesio.MODE_CTR, IV).encrypt_into(bytes(20), one)
split = aesio.AES(KEY, aesio.MODE_CTR, IV)
first, second = bytearray(10), bytearray(10)
split.encrypt_into(bytes(10), first)
split.encrypt_into(bytes(10), second)
print("split differs", one != first + second, one[:10] == first, one[16:20] == second[:4])
# The counter block carries as one 128-bit big-endian number.
wrap = aesio.AES(KEY, aesio.MODE_CTR, b"\x00" * 15 + b"\xff")
two = bytearray(32)
wrap.encrypt_into(bytes(32), two)
nxt = bytearray(16)
aesio.AES(KEY, aesio.MODE_CTR, b"\x00" * 14 + b"\x01\x00").encrypt_into(bytes(16), nxt)
print("carry", two[16:] == nxt)
full = aesio.AES(KEY, aesio.MODE_CTR, b"\xff" * 16)
full.encrypt_into(bytes(32), two)
print("wrap", two[16:] == ctr_out(aesio.AES(KEY, aesio.MODE_CTR)))
