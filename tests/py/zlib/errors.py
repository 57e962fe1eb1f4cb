# Damaged and mislabelled streams (gen_zlib_errors writes this file): ValueError with zlib's code,
# or the bytes the host inflated.
import zlib

TEXT = b'The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. The board inflates what the host deflated. '
CASES = [
    ('zlib checksum', 0, '789c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6bf8'),
    ('zlib header check', 0, '789d0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6b07'),
    ('zlib method', 0, '799c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6b07'),
    ('zlib window 16', 0, '889c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6b07'),
    ('zlib data', 0, '789c0bc9485548ca4f2c0000000000000000000000000000000000000000e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6b07'),
    ('zlib truncated', 0, '789c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4'),
    ('zlib header only', 0, '789c'),
    ('zlib no checksum', 0, '789c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00'),
    ('empty zlib', 0, ''),
    ('empty gzip', 31, ''),
    ('empty raw', -15, ''),
    ('gzip crc', 31, '1f8b08000000000002030bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00b83aa452b8060000'),
    ('gzip length', 31, '1f8b08000000000002030bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00b93aa452b9060000'),
    ('gzip magic', 31, '1e8b08000000000002030bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00b93aa452b8060000'),
    ('gzip truncated', 31, '1f8b08000000000002030bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00b93aa452b8'),
    ('zlib read as gzip', 31, '789c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6b07'),
    ('gzip read as zlib', 0, '1f8b08000000000002030bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00b93aa452b8060000'),
    ('raw read as zlib', 0, '0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00'),
    ('raw block type 3', -15, '07'),
    ('raw truncated', -15, '0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8'),
    ('raw stored length', -15, '010500000068656c6c6f'),
    ('raw distance too far', -15, '63004200'),
    ('zlib trailing bytes', 0, '789c0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a008a5b6b076a756e6b'),
    ('gzip second member', 31, '1f8b08000000000002030bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a00b93aa452b80600001f8b08000000000002032b4e4dcecf4b010069111fb606000000'),
    ('raw trailing bytes', -15, '0bc9485548ca4f2c4a51c8cc4bcb492c492d5628cf482c5128018a67e4179728a4a4828553f4144246958e2a1d553aaa7454e9a8d281560a0000ff'),
]

for title, wbits, stream in CASES:
    try:
        out = zlib.decompress(bytes.fromhex(stream), wbits)
        print("%s: %d bytes" % (title, len(out)), out == TEXT)
    except ValueError as e:
        print("%s: ValueError" % title, *e.args)
