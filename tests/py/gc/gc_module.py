import gc

print(gc.isenabled())
gc.disable()
print(gc.isenabled())
gc.enable()
print(gc.isenabled())
print(gc.collect())
# With automatic collection off nothing is freed behind our back, so the counts only grow.
gc.disable()
used = gc.mem_alloc()
free = gc.mem_free()
print(type(used).__name__, type(free).__name__, used > 0, free > 0)
keep = [0] * 1000
print(gc.mem_alloc() >= used + 4000)
gc.enable()
