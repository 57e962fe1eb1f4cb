#!/usr/bin/env python3
"""Generates the built-in interned strings and the compressed messages of the firmware.

It scans the firmware sources for HV_QSTR_<name> (interned strings) and HV_ERROR_TEXT("...") (message
literals) and writes into the output directory:

  qstrdefs.generated.h             the qstr numbers (enum), included everywhere
  qstrdata.generated.h             the two constant pools, included by py/qstr.cpp only
  compressed_messages.generated.h  declarations of the message records and the compile-time lookup
                                   from message text to record (the texts are used at compile time only)
  compressed_messages_data.generated.h
                                   the code tables and the compressed records, included by translate.cpp

The text of HV_QSTR_<name> is <name> itself unless <name> is the spelled-out form of a text listed in the
fixed static pool below or in the extra list (py/qstrdefs.txt), where characters that cannot appear in an
identifier are spelled out (_lt_ for "<", _space_ for " ", _0x0a_ for "\\n" and so on).

Messages are compressed with a canonical Huffman code over characters, references to interned strings
(symbol 1 followed by an 11-bit qstr number) and a dictionary of up to 85 frequent fragments (symbols
0x80 + n). Every message is decoded again here with the firmware's algorithm and compared with its text.
A message that cannot be compressed fails the build with its text and where it was found.

Outputs are rewritten only when their contents change, so an unchanged set of names rebuilds nothing.
"""

import argparse
import ast
import collections
import heapq
import os
import re
import sys

# The static pool: numbers 0 .. 216 in this fixed order (compiled-module files refer to them by number).
# Entry 0 is the null string.
STATIC_POOL = [
    None, '', '__dir__', '\n', ' ', '*', '/', '<module>', '_', '__call__', '__class__', '__delitem__',
    '__enter__', '__exit__', '__getattr__', '__getitem__', '__hash__', '__init__', '__int__', '__iter__',
    '__len__', '__main__', '__module__', '__name__', '__new__', '__next__', '__qualname__', '__repr__',
    '__setitem__', '__str__', 'ArithmeticError', 'AssertionError', 'AttributeError', 'BaseException',
    'EOFError', 'Ellipsis', 'Exception', 'GeneratorExit', 'ImportError', 'IndentationError', 'IndexError',
    'KeyError', 'KeyboardInterrupt', 'LookupError', 'MemoryError', 'NameError', 'NoneType',
    'NotImplementedError', 'OSError', 'OverflowError', 'RuntimeError', 'StopIteration', 'SyntaxError',
    'SystemExit', 'TypeError', 'ValueError', 'ZeroDivisionError', 'abs', 'all', 'any', 'append', 'args',
    'bool', 'builtins', 'bytearray', 'bytecode', 'bytes', 'callable', 'chr', 'classmethod', 'clear', 'close',
    'const', 'copy', 'count', 'dict', 'dir', 'divmod', 'end', 'endswith', 'eval', 'exec', 'extend', 'find',
    'format', 'from_bytes', 'get', 'getattr', 'globals', 'hasattr', 'hash', 'id', 'index', 'insert', 'int',
    'isalpha', 'isdigit', 'isinstance', 'islower', 'isspace', 'issubclass', 'isupper', 'items', 'iter',
    'join', 'key', 'keys', 'len', 'list', 'little', 'locals', 'lower', 'lstrip', 'main', 'map', 'halvyn',
    'next', 'object', 'open', 'ord', 'pop', 'popitem', 'pow', 'print', 'range', 'read', 'readinto',
    'readline', 'remove', 'replace', 'repr', 'reverse', 'rfind', 'rindex', 'round', 'rsplit', 'rstrip',
    'self', 'send', 'sep', 'set', 'setattr', 'setdefault', 'sort', 'sorted', 'split', 'start', 'startswith',
    'staticmethod', 'step', 'stop', 'str', 'strip', 'sum', 'super', 'throw', 'to_bytes', 'tuple', 'type',
    'update', 'upper', 'utf-8', 'value', 'values', 'write', 'zip', '<dictcomp>', '<genexpr>', '<lambda>',
    '<listcomp>', '<setcomp>', '__abs__', '__add__', '__and__', '__bool__', '__complex__', '__contains__',
    '__delete__', '__divmod__', '__eq__', '__float__', '__floordiv__', '__ge__', '__get__', '__gt__',
    '__iadd__', '__invert__', '__isub__', '__le__', '__lshift__', '__lt__', '__matmul__', '__mod__',
    '__mul__', '__ne__', '__neg__', '__or__', '__pos__', '__pow__', '__radd__', '__rand__', '__rfloordiv__',
    '__rlshift__', '__rmatmul__', '__rmod__', '__rmul__', '__ror__', '__rpow__', '__rrshift__', '__rshift__',
    '__rsub__', '__rtruediv__', '__rxor__', '__set__', '__sub__', '__truediv__', '__xor__',
]
assert len(STATIC_POOL) == 217

CONST_POOL_ALLOC = 10  # the `alloc` of both constant pools: the first run-time pool gets twice as many

# How characters that cannot appear in an identifier are spelled in HV_QSTR_ names.
SPELLED = {
    ' ': 'space', '!': 'bang', '"': 'dquote', '#': 'hash', '$': 'dollar', '%': 'percent', '&': 'amp',
    "'": 'squot', '(': 'paren_open', ')': 'paren_close', '*': 'star', '+': 'plus', ',': 'comma',
    '-': 'hyphen', '.': 'dot', '/': 'slash', ':': 'colon', ';': 'semicolon', '<': 'lt', '=': 'equals',
    '>': 'gt', '?': 'question', '@': 'at_sign', '[': 'bracket_open', '\\': 'backslash', ']': 'bracket_close',
    '^': 'caret', '`': 'backquote', '{': 'brace_open', '|': 'pipe', '}': 'brace_close', '~': 'tilde',
}

QSTR_REF_BITS = 11
DICT_FIRST = 0x80
DICT_MAX_ENTRIES = 85  # symbols 0x80 .. 0xD4
DICT_MIN_LEN, DICT_MAX_LEN = 2, 11
MAX_CODE_LEN = 13
MIN_CODE_LEN = 2


class BuildError(Exception):
    pass


def qstr_name(text):
    out = []
    for c in text:
        if c.isascii() and (c.isalnum() or c == '_'):
            out.append(c)
        elif c in SPELLED:
            out.append('_' + SPELLED[c] + '_')
        else:
            out.append('_0x%02x_' % ord(c))
    return ''.join(out)


def qstr_hash(data):
    h = 5381
    for b in data:
        h = ((h * 33) ^ b) & 0xFFFFFFFF
    h &= 0xFF
    return h or 1


def c_string(data):
    """A C string literal for bytes, safe against hex escapes running into following digits."""
    out = ['"']
    prev_hex = False
    for b in data:
        c = chr(b)
        if c == '"' or c == '\\':
            out.append('\\' + c)
            prev_hex = False
        elif 32 <= b < 127 and c != '?' and not (prev_hex and c in '0123456789abcdefABCDEF'):
            out.append(c)
            prev_hex = False
        else:
            out.append('\\x%02x' % b)
            prev_hex = True
            if b == ord('?'):
                prev_hex = False
    out.append('"')
    return ''.join(out)


# ---- Scanning the sources ----

def strip_comments(src):
    """Removes // and /* */ comments, keeping string and character literals and line numbers."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if c == '/' and i + 1 < n and src[i + 1] == '/':
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif c == '/' and i + 1 < n and src[i + 1] == '*':
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * src.count('\n', i, j))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and src[j] != c and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            out.append(src[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


STRING_LIT = r'"(?:[^"\\\n]|\\.)*"'
RE_QSTR = re.compile(r'\bHV_QSTR_([A-Za-z0-9_]*)')
RE_MESSAGE = re.compile(r'\bHV_ERROR_TEXT\(\s*((?:' + STRING_LIT + r'\s*)+)\)')
RE_LIT = re.compile(STRING_LIT)


def unescape_c(lit, where):
    """The bytes of one C string literal (with its quotes)."""
    body = lit[1:-1]
    out = bytearray()
    i = 0
    simple = {'n': 10, 'r': 13, 't': 9, '0': 0, '\\': 92, '"': 34, "'": 39, 'a': 7, 'b': 8, 'f': 12, 'v': 11,
              '?': 63, 'e': 27}
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        e = body[i + 1]
        if e == 'x':
            j = i + 2
            while j < len(body) and body[j] in '0123456789abcdefABCDEF':
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in '01234567':
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in '01234567':
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        elif e in simple:
            out.append(simple[e])
            i += 2
        else:
            raise BuildError('%s: unsupported escape \\%s in message %s' % (where, e, lit))
    return bytes(out)


def scan_sources(paths):
    names = {}  # name -> first place it was found
    messages = collections.OrderedDict()  # bytes -> first place it was found
    for path in sorted(paths):
        try:
            with open(path, encoding='utf-8', errors='surrogateescape') as f:
                src = strip_comments(f.read())
        except FileNotFoundError:
            continue
        for m in RE_QSTR.finditer(src):
            names.setdefault(m.group(1), '%s:%d' % (path, src.count('\n', 0, m.start()) + 1))
        for m in RE_MESSAGE.finditer(src):
            line = src.count('\n', 0, m.start()) + 1
            where = '%s:%d' % (path, line)
            text = b''.join(unescape_c(lit, where) for lit in RE_LIT.findall(m.group(1)))
            messages.setdefault(text, where)
    return names, messages


def read_qstrdefs(path):
    texts = []
    if not path:
        return texts
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            try:
                value = ast.literal_eval(line)
            except (ValueError, SyntaxError):
                raise BuildError('%s:%d: expected a quoted string, got %s' % (path, n, line))
            if not isinstance(value, str):
                raise BuildError('%s:%d: expected a quoted string, got %s' % (path, n, line))
            texts.append(value)
    return texts


# ---- Interned strings ----

RE_SPELLED = re.compile(r'_(%s|0x[0-9a-f]{2})_' % '|'.join(sorted(set(SPELLED.values()), key=len, reverse=True)))


def build_qstrs(names, extra_texts):
    known = {}  # spelled name -> text
    for t in STATIC_POOL[1:] + extra_texts:
        known.setdefault(qstr_name(t), t)
    static_texts = set(STATIC_POOL[1:])
    main = set()
    for name, where in sorted(names.items()):
        text = known.get(name, name)
        # A name that spells characters must have its text listed, or it would silently intern the spelling
        # itself ("_dot_py" instead of ".py"). Special-method names (__lt__, __hash__) are plain names.
        if name not in known and RE_SPELLED.search(name) and not re.fullmatch(r'__[A-Za-z0-9]+__', name):
            raise BuildError('%s: HV_QSTR_%s spells out characters; list its text in qstrdefs.txt '
                             '(an identifier of that spelling is listed as itself)' % (where, name))
        if text not in static_texts:
            main.add(text)
    for t in extra_texts:
        if t not in static_texts:
            main.add(t)
    main = sorted(main, key=lambda t: t.encode('utf-8'))
    for t in main:
        if len(t.encode('utf-8')) > 255:
            raise BuildError('interned string longer than 255 bytes: %r' % t)
    return main


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def emit_qstrs(outdir, main):
    all_texts = STATIC_POOL + main
    lines = ['// Generated by tools/makeqstrdata.py: the numbers of the built-in interned strings.',
             '#pragma once', '', 'enum : qstr {', '    HV_QSTRnull = 0,']
    seen = set()
    for q, t in enumerate(all_texts[1:], 1):
        name = 'HV_QSTR_' + qstr_name(t)
        if name in seen:
            raise BuildError('two interned strings spell the same name %s' % name)
        seen.add(name)
        lines.append('    %s = %d,' % (name, q))
    lines += ['    HV_QSTRnumber_of = %d,' % len(all_texts),
              '    HV_QSTRnumber_of_static = %d,' % len(STATIC_POOL), '};', '']
    write_if_changed(os.path.join(outdir, 'qstrdefs.generated.h'), '\n'.join(lines))

    def pool(var, texts, first, prev, sorted_):
        data = [t.encode('utf-8') if t is not None else b'' for t in texts]
        hashes = [0 if t is None else qstr_hash(d) for t, d in zip(texts, data)]
        out = []
        out.append('static const qstr_hash_t %s_hashes[%d] = {%s};' % (var, len(texts),
                   ', '.join(str(h) for h in hashes)))
        out.append('static const qstr_len_t %s_lengths[%d] = {%s};' % (var, len(texts),
                   ', '.join(str(len(d)) for d in data)))
        out.append('const qstr_pool_t %s = {' % var)
        out.append('    %s, %d, %d, %d, %d,' % (prev, first, 1 if sorted_ else 0, CONST_POOL_ALLOC, len(texts)))
        out.append('    (qstr_hash_t *)%s_hashes, (qstr_len_t *)%s_lengths,' % (var, var))
        out.append('    {')
        for d in data:
            out.append('        %s,' % c_string(d))
        out.append('    },')
        out.append('};')
        size = sum(len(d) + 1 for d in data) + 6 * len(texts) + 24
        return out, size

    a, size_a = pool('hv_qstr_const_pool_static', STATIC_POOL, 0, 'nullptr', False)
    b, size_b = pool('hv_qstr_const_pool', main, len(STATIC_POOL), '&hv_qstr_const_pool_static', True)
    text = '\n'.join(['// Generated by tools/makeqstrdata.py: the constant pools of interned strings.', ''] +
                     a + [''] + b + [''])
    write_if_changed(os.path.join(outdir, 'qstrdata.generated.h'), text)
    return all_texts, size_a + size_b


# ---- Messages ----

def tokenize(text, qrefs):
    """Splits a message into a list of symbols: ints for qstr references (as ('q', n)) and str runs."""
    out = []
    i = 0
    run = []
    n = len(text)
    while i < n:
        best = None
        if (i == 0 or not is_word_char(text[i - 1])):
            for length in qrefs['lengths']:
                if i + length <= n and (i + length == n or not is_word_char(text[i + length])):
                    q = qrefs['map'].get(text[i:i + length])
                    if q is not None:
                        best = (length, q)
                        break
        if best:
            if run:
                out.append(''.join(run))
                run = []
            out.append(('q', best[1]))
            i += best[0]
        else:
            run.append(text[i])
            i += 1
    if run:
        out.append(''.join(run))
    return out


def is_word_char(c):
    return c.isalnum() or c == '_'


def choose_dictionary(token_lists):
    """Greedy choice of frequent fragments; answers the fragments and the messages with them replaced."""
    chosen = []
    # Each message becomes a list of items: str runs, ('q', n) and ('w', fragment).
    msgs = [list(t) for t in token_lists]
    while len(chosen) < DICT_MAX_ENTRIES:
        counts = collections.Counter()
        for m in msgs:
            for item in m:
                if isinstance(item, str):
                    L = len(item)
                    for a in range(L):
                        for ln in range(DICT_MIN_LEN, min(DICT_MAX_LEN, L - a) + 1):
                            counts[item[a:a + ln]] += 1
        # Saving estimate: each use saves about (len - 1) symbols; storing the entry costs len bytes.
        scored = []
        for frag, cnt in counts.items():
            if cnt < 2:
                continue
            gain = cnt * (len(frag) - 1) * 5 - len(frag) * 8 - 8
            if gain > 0:
                scored.append((gain, frag))
        if not scored:
            break
        scored.sort(key=lambda x: (-x[0], x[1]))
        picked = []
        for gain, frag in scored:
            if len(picked) >= min(8, DICT_MAX_ENTRIES - len(chosen)):
                break
            if any(frag in p or p in frag for p in picked):
                continue
            picked.append(frag)
        for frag in picked:
            chosen.append(frag)
            new_msgs = []
            for m in msgs:
                nm = []
                for item in m:
                    if isinstance(item, str) and frag in item:
                        parts = item.split(frag)
                        for k, p in enumerate(parts):
                            if p:
                                nm.append(p)
                            if k < len(parts) - 1:
                                nm.append(('w', frag))
                    else:
                        nm.append(item)
                new_msgs.append(nm)
            msgs = new_msgs
    return chosen, msgs


def huffman_lengths(freqs):
    """Code lengths (2 .. 13 bits) for symbol frequencies, by Huffman's algorithm with flattening."""
    freqs = dict(freqs)
    while True:
        heap = [(f, i, (s,)) for i, (s, f) in enumerate(sorted(freqs.items()))]
        heapq.heapify(heap)
        depth = {s: 0 for s in freqs}
        counter = len(heap)
        if len(heap) == 1:
            depth = {s: MIN_CODE_LEN for s in freqs}
        while len(heap) > 1:
            f1, _, s1 = heapq.heappop(heap)
            f2, _, s2 = heapq.heappop(heap)
            for s in s1 + s2:
                depth[s] += 1
            heapq.heappush(heap, (f1 + f2, counter, s1 + s2))
            counter += 1
        if max(depth.values()) <= MAX_CODE_LEN:
            # No 1-bit codes: lengthening codes keeps the code prefix-free.
            return {s: max(d, MIN_CODE_LEN) for s, d in depth.items()}
        freqs = {s: f // 2 + 1 for s, f in freqs.items()}


def canonical(lengths):
    """values (symbols in canonical order), the lengths table and the code of each symbol."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    counts = [0] * MAX_CODE_LEN
    for s in order:
        counts[lengths[s] - 1] += 1
    codes = {}
    prev_len = lengths[order[0]]
    code = 0
    first = True
    for s in order:
        L = lengths[s]
        if first:
            code = 0
            first = False
        else:
            code = (code + 1) << (L - prev_len)
        codes[s] = (code, L)
        prev_len = L
    return order, counts, codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.cur = 0
        self.n = 0

    def write(self, value, bits):
        for k in range(bits - 1, -1, -1):
            self.cur = (self.cur << 1) | ((value >> k) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.cur)
                self.cur = 0
                self.n = 0

    def finish(self):
        if self.n:
            self.out.append(self.cur << (8 - self.n))
        return bytes(self.out)


def decode(record, lengths_table, values, words, wlencount, qstr_texts):
    """The firmware's expansion algorithm, used to check every compressed message."""
    L = record[0]
    pos = [1, 0x80]
    out = bytearray()

    def bit():
        b = record[pos[0]] & pos[1] if pos[0] < len(record) else 0
        pos[1] >>= 1
        if pos[1] == 0:
            pos[1] = 0x80
            pos[0] += 1
        return 1 if b else 0

    def emit(sym):
        if sym == 1:
            q = 0
            for _ in range(QSTR_REF_BITS):
                q = (q << 1) | bit()
            out.extend(qstr_texts[q].encode('utf-8'))
        elif 0x80 <= sym <= 0xD4:
            w = sym - 0x80
            n = 2
            p = 0
            for cnt in wlencount:
                if w < cnt:
                    for b in words[p + w * n:p + w * n + n]:
                        emit(b)
                    return
                w -= cnt
                p += cnt * n
                n += 1
            raise BuildError('dictionary reference out of range')
        else:
            out.append(sym)

    guard = 0
    while len(out) < L:
        code = bits = limit = searched = 0
        while True:
            code = (code << 1) | bit()
            bits += 1
            if code < limit:
                break
            if bits >= MAX_CODE_LEN:
                raise BuildError('bad code')
            limit = (limit << 1) + lengths_table[bits]
            searched += lengths_table[bits]
        emit(values[code + searched - limit])
        guard += 1
        if guard > 1000:
            raise BuildError('decoder did not terminate')
    return bytes(out[:L]) if len(out) >= L else bytes(out)


def compress_messages(messages, qstr_texts):
    for text, where in messages.items():
        if len(text) > 255:
            raise BuildError('%s: message longer than 255 bytes cannot be compressed: %r' % (where, text))
        for b in text:
            if b >= 0x80 or b < 2:
                raise BuildError('%s: message with a byte 0x%02x that the compressed form cannot hold: %r'
                                 % (where, b, text))
    texts = [t.decode('ascii') for t in messages]
    qmap = {}
    for q, t in enumerate(qstr_texts):
        if t and q < (1 << QSTR_REF_BITS) and len(t) >= 4 and t.isascii():
            qmap.setdefault(t, q)
    qrefs = {'map': qmap, 'lengths': sorted({len(t) for t in qmap}, reverse=True)}
    token_lists = [tokenize(t, qrefs) for t in texts]
    words, items = choose_dictionary(token_lists)
    words.sort(key=lambda w: (len(w), w))
    wlencount = [0] * (DICT_MAX_LEN - DICT_MIN_LEN + 1)
    for w in words:
        wlencount[len(w) - DICT_MIN_LEN] += 1
    word_symbol = {w: DICT_FIRST + i for i, w in enumerate(words)}
    # Symbol streams.
    streams = []
    for m in items:
        syms = []
        for item in m:
            if isinstance(item, str):
                syms.extend(ord(c) for c in item)
            elif item[0] == 'q':
                syms.append((1, item[1]))
            else:
                syms.append(word_symbol[item[1]])
        streams.append(syms)
    freqs = collections.Counter()
    for syms in streams:
        for s in syms:
            freqs[s[0] if isinstance(s, tuple) else s] += 1
    if not freqs:
        freqs[ord(' ')] = 1
    if len(freqs) < 2:
        freqs[ord('?') if ord(' ') in freqs else ord(' ')] += 1
    lengths = huffman_lengths(freqs)
    values, counts, codes = canonical(lengths)
    words_bytes = ''.join(words).encode('ascii')
    records = []
    for text, syms in zip(messages, streams):
        bw = BitWriter()
        for s in syms:
            if isinstance(s, tuple):
                c, L = codes[1]
                bw.write(c, L)
                bw.write(s[1], QSTR_REF_BITS)
            else:
                c, L = codes[s]
                bw.write(c, L)
        rec = bytes([len(text)]) + bw.finish()
        back = decode(rec, counts, values, words_bytes, wlencount, qstr_texts)
        if back != text:
            raise BuildError('%s: message does not expand back to its text: %r gave %r'
                             % (messages[text], text, back))
        records.append(rec)
    return records, counts, values, words_bytes, wlencount


def emit_messages(outdir, messages, records, counts, values, words, wlencount):
    texts = list(messages)
    order = sorted(range(len(texts)), key=lambda i: texts[i])
    decl = ['// Generated by tools/makeqstrdata.py: the compressed messages.',
            '// HV_ERROR_TEXT("text") resolves at compile time to the record of that text; the table of texts',
            '// below is only evaluated by the compiler and does not reach the firmware image.',
            '#pragma once', '',
            'template <size_t N> struct hv_compressed_message_t : compressed_string_t {',
            '    uint8_t tail[N];',
            '};', '']
    for i, rec in enumerate(records):
        decl.append('extern const hv_compressed_message_t<%d> hv_msg_%d;' % (len(rec) - 1, i))
    decl += ['', 'struct hv_message_entry_t {', '    const char *text;', '    hv_rom_error_text_t msg;', '};',
             '// Sorted by text (unsigned bytes), for the binary search below.',
             'inline constexpr hv_message_entry_t hv_message_table[] = {']
    for i in order:
        decl.append('    {%s, &hv_msg_%d},' % (c_string(texts[i]), i))
    decl += ['};',
             'inline constexpr size_t hv_message_count = %d;' % len(texts),
             '',
             '// Never defined: a message literal the build did not collect cannot be evaluated.',
             'hv_rom_error_text_t message_not_compressed_by_the_build(const char *text);',
             '',
             'consteval int hv_message_compare(const char *a, const char *b) {',
             '    while (*a != 0 && *a == *b) {',
             '        ++a;',
             '        ++b;',
             '    }',
             '    return (int)(unsigned char)*a - (int)(unsigned char)*b;',
             '}',
             '',
             'consteval hv_rom_error_text_t hv_error_text_lookup(const char *text) {',
             '    size_t lo = 0, hi = hv_message_count;',
             '    while (lo < hi) {',
             '        size_t mid = (lo + hi) / 2;',
             '        int c = hv_message_compare(text, hv_message_table[mid].text);',
             '        if (c == 0) {',
             '            return hv_message_table[mid].msg;',
             '        }',
             '        if (c < 0) {',
             '            hi = mid;',
             '        } else {',
             '            lo = mid + 1;',
             '        }',
             '    }',
             '    return message_not_compressed_by_the_build(text);',
             '}', '']
    write_if_changed(os.path.join(outdir, 'compressed_messages.generated.h'), '\n'.join(decl))

    data = ['// Generated by tools/makeqstrdata.py: the code tables and the compressed messages.', '',
            '// Codes of each length 1 .. 13 bits (index 0 is never read).',
            'static const uint8_t lengths[%d] = {%s};' % (len(counts), ', '.join(str(c) for c in counts)),
            '// The symbols in canonical code order.',
            'static const mchar_t values[%d] = {%s};' % (len(values), ', '.join(str(v) for v in values)),
            '// The dictionary: entries grouped by length, shortest first.',
            'static const char words[%d] = {%s};' % (max(1, len(words)),
                                                   ', '.join(str(b) for b in words) or '0'),
            '// Entries of length 2, 3, ... 11.',
            'static const uint8_t wlencount[%d] = {%s};' % (len(wlencount), ', '.join(str(c) for c in wlencount)),
            '']
    for i, rec in enumerate(records):
        data.append('const hv_compressed_message_t<%d> hv_msg_%d = {{%d}, {%s}};'
                    % (len(rec) - 1, i, rec[0], ', '.join(str(b) for b in rec[1:])))
    data.append('')
    write_if_changed(os.path.join(outdir, 'compressed_messages_data.generated.h'), '\n'.join(data))
    table_bytes = len(counts) + len(values) + len(words) + len(wlencount)
    return sum(len(r) for r in records), table_bytes


def source_paths(sources):
    """The paths of the command line's sources, where @file stands for the paths it lists (one a line)."""
    paths = []
    for s in sources:
        if s.startswith('@'):
            with open(s[1:], encoding='utf-8') as f:
                paths.extend(p.strip() for p in f.read().replace(';', '\n').splitlines() if p.strip())
        else:
            paths.append(s)
    return paths


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', required=True, help='output directory (genhdr)')
    ap.add_argument('--qstrdefs', help='file of extra interned strings, one quoted string a line')
    ap.add_argument('sources', nargs='*', help='source files, or @file with one path a line')
    args = ap.parse_args()
    paths = source_paths(args.sources)
    os.makedirs(args.out, exist_ok=True)
    try:
        names, messages = scan_sources(paths)
        main_pool = build_qstrs(names, read_qstrdefs(args.qstrdefs))
        qstr_texts, pool_bytes = emit_qstrs(args.out, main_pool)
        if len(qstr_texts) > 65535:
            raise BuildError('too many interned strings for a 16-bit type name: %d' % len(qstr_texts))
        records, counts, values, words, wlencount = compress_messages(messages, qstr_texts)
        msg_bytes, table_bytes = emit_messages(args.out, messages, records, counts, values, words, wlencount)
    except BuildError as e:
        print('makeqstrdata: error: %s' % e, file=sys.stderr)
        return 1
    plain = sum(len(t) for t in messages)
    print('makeqstrdata: %d interned strings, %d bytes of flash; %d messages, %d bytes compressed + %d bytes '
          'of code tables (%d bytes as plain text)'
          % (len(qstr_texts), pool_bytes, len(messages), msg_bytes, table_bytes, plain))
    return 0


if __name__ == '__main__':
    sys.exit(main())
