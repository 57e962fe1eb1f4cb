# index, count, remove and comparison re-read the list at every step: an __eq__ that empties the list
# (and fills the heap with other objects) ends the search instead of reading freed slots
class Clearing:
    def __eq__(self, other):
        target.clear()
        junk = [bytes(40) for i in range(50)]
        return False

def fresh():
    return [Clearing()] + list(range(200))

target = fresh()
try:
    print(target.index(-1))
except ValueError as e:
    print("index: ValueError", e)
target = fresh()
print("count:", target.count(-1), target)
target = fresh()
try:
    target.remove(-1)
except ValueError as e:
    print("remove: ValueError", e)
target = fresh()
print("==:", target == [0] + list(range(200)), target)
target = fresh()
other = [0] + list(range(200))
print("<:", other < target, target < other)
target = fresh()
print("in:", -1 in target)
print("still running")
