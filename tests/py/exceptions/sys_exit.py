# exit: 3
# sys.exit(n) ends the program with exit status n; finally blocks run on the way out
import sys
try:
    print("exiting")
    sys.exit(3)
finally:
    print("finally before exit")
print("not reached")
