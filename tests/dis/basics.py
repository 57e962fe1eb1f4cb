# Constants, names, operators, displays and assignment forms.
a = 47
b = 48
c = 100
d = -65
e = 2 ** 100
f = 1.5
g = 1.5
h = 0.0
i = -0.0
j = b'ab'
k = 'a string longer than ten bytes'
l = ...
m = None, True, False
n = (1, 2)
o = (1, n)
p = []
q = [a, b]
r = {}
s = {a: b, 'k': 1}
t = {a, b}
u = -a + ~b * (a @ b) // 3 % 4 ** 5 << 1 >> 2 & 3 | 4 ^ 5
v = not a
w = a < b <= c
x = a in t and b not in t or a is not b
y = a if b else c
z = x.attr[1:2][::3][a, b]
x.attr = 1
x[0] += 2
x.attr -= 3
a, b = b, a
a, *b, c = q
[a, (b, c)] = 1, (2, 3)
del a, x.attr, x[0]
a = b = c = 0
