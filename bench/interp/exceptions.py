N = 30000  # size: exceptions raised and caught
class Failure(Exception):
    pass
def check(i):
    if i % 2:
        raise Failure(i)
    return i
caught = 0
for i in range(N):
    try:
        try:
            check(i)
        finally:
            caught += 0
    except Failure:
        caught += 1
print(caught)
