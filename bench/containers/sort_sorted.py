# sorting input that is already in order, or all equal: the quicksort's worst case (the last item is the
# pivot, so every partition splits off one item), where the host's merge-based sort is linear
a = list(range(1000))
a.sort()
b = list(range(1000, 0, -1))
b.sort(reverse=True)
c = [7] * 1000
c.sort()
print(a[-1], b[0], c[0])
