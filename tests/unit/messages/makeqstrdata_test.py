#!/usr/bin/env python3
"""Tests of the interned-string and message generator on made-up sources.

The generated tables are read back from the C headers and every message is expanded with a decoder
written here from the stored format (not the generator's own), so a compressor and decoder that agree on
a wrong format are caught.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1) if len(sys.argv) > 1 else None


def c_unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c == '\\':
            e = body[i + 1]
            if e == 'x':
                j = i + 2
                while j < len(body) and body[j] in '0123456789abcdefABCDEF':
                    j += 1
                out.append(int(body[i + 2:j], 16))
                i = j
                continue
            out.append({'n': 10, 'r': 13, 't': 9, '"': 34, '\\': 92}[e])
            i += 2
        else:
            out.append(ord(c))
            i += 1
    return bytes(out)


STR = r'"((?:[^"\\]|\\.)*)"'


def read_tables(outdir):
    with open(os.path.join(outdir, 'compressed_messages_data.generated.h')) as f:
        data = f.read()

    def array(name):
        m = re.search(r'\b%s\[\d+\] = \{([^}]*)\}' % name, data)
        return [int(x) for x in m.group(1).split(',') if x.strip()]

    records = {}
    for m in re.finditer(r'hv_msg_(\d+) = \{\{(\d+)\}, \{([^}]*)\}\}', data):
        records[int(m.group(1))] = bytes([int(m.group(2))] + [int(x) for x in m.group(3).split(',') if x.strip()])
    with open(os.path.join(outdir, 'compressed_messages.generated.h')) as f:
        decl = f.read()
    texts = {int(m.group(2)): c_unescape(m.group(1)) for m in re.finditer(r'\{' + STR + r', &hv_msg_(\d+)\}', decl)}
    with open(os.path.join(outdir, 'qstrdata.generated.h')) as f:
        qdata = f.read()
    qstrs = [c_unescape(m.group(1)) for m in re.finditer(r'^        ' + STR + ',$', qdata, re.M)]
    return array('lengths'), array('values'), bytes(array('words')), array('wlencount'), records, texts, qstrs


def expand(record, lengths, values, words, wlencount, qstrs, kinds):
    """Expands one record following the stored format; `kinds` collects the symbol kinds met."""
    n = record[0]
    state = {'byte': 1, 'mask': 0x80}

    def bit():
        b = record[state['byte']] & state['mask'] if state['byte'] < len(record) else 0
        state['mask'] >>= 1
        if state['mask'] == 0:
            state['mask'] = 0x80
            state['byte'] += 1
        return 1 if b else 0

    out = bytearray()

    def emit(sym, depth):
        if sym == 1:
            q = 0
            for _ in range(11):
                q = q * 2 + bit()
            out.extend(qstrs[q])
            kinds.add('qstr')
        elif 0x80 <= sym <= 0xD4:
            w = sym - 0x80
            size, pos = 2, 0
            for count in wlencount:
                if w < count:
                    for b in words[pos + w * size:pos + (w + 1) * size]:
                        emit(b, depth + 1)
                    kinds.add('word%d' % size)
                    return
                w -= count
                pos += count * size
                size += 1
            raise AssertionError('dictionary entry out of range')
        else:
            out.append(sym)

    while len(out) < n:
        code = limit = searched = 0
        bits = 0
        while True:
            code = code * 2 + bit()
            bits += 1
            if code < limit:
                break
            assert bits < 13, 'code longer than 13 bits'
            limit = limit * 2 + lengths[bits]
            searched += lengths[bits]
        emit(values[code + searched - limit], 0)
    return bytes(out)


class Generator(unittest.TestCase):
    def run_generator(self, sources, extra_qstrs=()):
        tmp = tempfile.mkdtemp()
        paths = []
        for i, src in enumerate(sources):
            p = os.path.join(tmp, 'src%d.cpp' % i)
            with open(p, 'w') as f:
                f.write(src)
            paths.append(p)
        defs = os.path.join(tmp, 'qstrdefs.txt')
        with open(defs, 'w') as f:
            f.write('# extra\n' + ''.join('"%s"\n' % q for q in extra_qstrs))
        out = os.path.join(tmp, 'genhdr')
        proc = subprocess.run([sys.executable, GENERATOR, '--out', out, '--qstrdefs', defs] + paths,
                              capture_output=True, text=True)
        return proc, out, paths

    def test_every_message_round_trips_with_references_and_dictionary(self):
        # As written inside the C literals.
        msgs = ['%q must be of type %q, not %q', "can't convert %s to int", 'soft reboot\\r\\n',
                'Traceback (most recent call last):\\r\\n', 'a \\"quoted\\" \\\\ backslash',
                'NotImplementedError raised by staticmethod', '100%% done', '']
        # An 11-byte fragment repeated in many messages earns a dictionary entry of the longest length.
        msgs += ['zyxwvutsrqp item %d' % i for i in range(40)]
        msgs += ['error number %d in the flash cache' % i for i in range(30)]
        src = '\n'.join('f(HV_ERROR_TEXT("%s"));' % m for m in msgs)
        src += '\n// HV_ERROR_TEXT("only in a comment")\nconst char *s = "HV_ERROR_TEXT(\\"in a string\\")";\n'
        src += 'g(HV_ERROR_TEXT("split " "across" " literals"));\nq(HV_QSTR_staticmethod, HV_QSTR__lt_stdin_gt_);\n'
        proc, out, _ = self.run_generator([src], extra_qstrs=['<stdin>'])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn('bytes of flash', proc.stdout)
        lengths, values, words, wlencount, records, texts, qstrs = read_tables(out)
        self.assertEqual(len(lengths), 13)
        self.assertEqual(lengths[0], 0)
        self.assertEqual(len(values), sum(lengths))
        self.assertLessEqual(sum(wlencount), 85)
        self.assertEqual(len(words), sum(c * (i + 2) for i, c in enumerate(wlencount)))
        kinds = set()
        for n, rec in records.items():
            self.assertEqual(expand(rec, lengths, values, words, wlencount, qstrs, kinds), texts[n])
        got = set(texts.values())
        self.assertIn(b'split across literals', got)
        self.assertNotIn(b'only in a comment', got)
        self.assertIn(b'soft reboot\r\n', got)
        self.assertIn(b'a "quoted" \\ backslash', got)
        self.assertEqual(len(got), len(msgs) + 1)
        self.assertIn('qstr', kinds)       # "staticmethod" and "NotImplementedError" are interned strings
        self.assertIn('word11', kinds)     # the longest dictionary entries decode too
        self.assertEqual(qstrs[217:], sorted(qstrs[217:]))
        self.assertIn(b'<stdin>', qstrs)

    def test_unchanged_outputs_are_not_rewritten(self):
        src = 'f(HV_ERROR_TEXT("one message")); q(HV_QSTR_foo);'
        proc, out, paths = self.run_generator([src])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        stamp = {f: os.stat(os.path.join(out, f)).st_mtime_ns for f in os.listdir(out)}
        proc = subprocess.run([sys.executable, GENERATOR, '--out', out] + paths, capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for f, t in stamp.items():
            self.assertEqual(os.stat(os.path.join(out, f)).st_mtime_ns, t, f)

    def test_a_message_that_cannot_be_compressed_fails_the_build_naming_it(self):
        for bad, why in [('caf\\xc3\\xa9 au lait', '0xc3'), ('x' * 300, 'longer than 255')]:
            src = 'int a;\nf(HV_ERROR_TEXT("fine"));\ng(HV_ERROR_TEXT("%s"));\n' % bad
            proc, _, paths = self.run_generator([src])
            self.assertNotEqual(proc.returncode, 0)
            self.assertIn(paths[0] + ':3', proc.stderr)
            self.assertIn(why, proc.stderr)

    def test_a_spelled_name_needs_its_text_listed(self):
        proc, _, paths = self.run_generator(['int a;\nq(HV_QSTR__dot_py, HV_QSTR___lt__);\n'])
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn(paths[0] + ':2: HV_QSTR__dot_py', proc.stderr)
        proc, out, _ = self.run_generator(['q(HV_QSTR__dot_py, HV_QSTR___lt__);\n'], extra_qstrs=['.py'])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(os.path.join(out, 'qstrdefs.generated.h')) as f:
            defs = f.read()
        self.assertIn('HV_QSTR__dot_py = ', defs)
        *_, qstrs = read_tables(out)
        self.assertIn(b'.py', qstrs)


if __name__ == '__main__':
    unittest.main()
