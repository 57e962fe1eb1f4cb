# hashlib.new and the Hash object: names, digest sizes, digest leaving the hash running, the buffers update
# takes, and the errors a user meets.
import hashlib

ABC256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
AB256 = "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603"  # sha256(b"ab"), CPython's


def attempt(what, f):
    try:
        f()
        print(what, "returned")
    except Exception as e:
        print(what, type(e).__name__, e)


for name in ("sha1", "sha256"):
    h = hashlib.new(name)
    print(name, type(h).__name__, h.digest_size, len(h.digest()), type(h.digest()).__name__)

h = hashlib.new("sha256", b"ab")
first = h.digest()
print("digest twice", first == h.digest(), first.hex() == AB256)
h.update(b"c")
print("update after digest", h.digest().hex() == ABC256)
h = hashlib.new("sha256", data=bytearray(b"a"))
h.update(memoryview(b"xbcx")[1:3])
print("buffers", h.digest().hex() == ABC256)
print("data None", hashlib.new("sha256", None).digest() == hashlib.new("sha256").digest())
print("name keyword", hashlib.new(name="sha256", data=b"abc").digest().hex() == ABC256)

for name in ("md5", "SHA256", "sha-256", "sha224", "sha512", "", b"sha256", 256):
    attempt("new %r" % (name,), lambda: hashlib.new(name))
attempt("update int", lambda: hashlib.new("sha1").update(5))
attempt("data list", lambda: hashlib.new("sha1", [1, 2]))
attempt("set digest_size", lambda: setattr(hashlib.new("sha1"), "digest_size", 3))
attempt("no name", lambda: hashlib.new())
