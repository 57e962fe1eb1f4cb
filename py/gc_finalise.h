// Running the finaliser of an object that the collector found unreachable.
#pragma once

// Looks up __del__ on the object at `obj` (its first word is a non-null type pointer) and, if there is one,
// calls it with the object. An exception it raises is printed to the console and swallowed.
void gc_run_finaliser(void *obj);
