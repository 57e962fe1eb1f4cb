N = 7500  # board size: 200
# A calculator: expressions of integers, + - * // % and parentheses are generated from random trees whose
# value is known, printed as text, then tokenized, parsed by recursive descent and evaluated.

seed = 12345


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 8) % n


def gen(depth):
    # Returns (text, value).
    if depth == 0 or rand(4) == 0:
        v = rand(1000)
        return str(v), v
    a, va = gen(depth - 1)
    b, vb = gen(depth - 1)
    op = "+-*/%"[rand(5)]
    if op == "+":
        return "(" + a + " + " + b + ")", va + vb
    if op == "-":
        return "(" + a + " - " + b + ")", va - vb
    if op == "*":
        return a + " * " + b if rand(2) else "(" + a + "*" + b + ")", va * vb
    if vb == 0:
        return "(" + a + " + " + b + ")", va + vb
    if op == "/":
        return "(" + a + " // (" + b + "))", va // vb
    return "(" + a + " % (" + b + "))", va % vb


def tokenize(text):
    tokens = []
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if ch == " ":
            i += 1
        elif ch.isdigit():
            j = i
            while j < n and text[j].isdigit():
                j += 1
            tokens.append(int(text[i:j]))
            i = j
        elif text.startswith("//", i):
            tokens.append("//")
            i += 2
        elif ch in "+-*%()":
            tokens.append(ch)
            i += 1
        else:
            raise SyntaxError("bad character " + ch)
    tokens.append(None)
    return tokens


class Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.at = 0

    def peek(self):
        return self.tokens[self.at]

    def take(self):
        t = self.tokens[self.at]
        self.at += 1
        return t

    def expr(self):
        v = self.term()
        while self.peek() in ("+", "-"):
            v = v + self.term() if self.take() == "+" else v - self.term()
        return v

    def term(self):
        v = self.factor()
        while self.peek() in ("*", "//", "%"):
            op = self.take()
            w = self.factor()
            v = v * w if op == "*" else v // w if op == "//" else v % w
        return v

    def factor(self):
        t = self.take()
        if t == "(":
            v = self.expr()
            if self.take() != ")":
                raise SyntaxError("missing )")
            return v
        if t == "-":
            return -self.factor()
        if isinstance(t, int):
            return t
        raise SyntaxError("unexpected %r" % (t,))


checksum = 0
for _ in range(N):
    text, value = gen(6)
    got = Parser(tokenize(text)).expr()
    if got != value:
        raise AssertionError("calc: %s = %d, not %d" % (text, got, value))
    checksum = (checksum * 31 + got) % 1000000007
print("calc", N, checksum)
