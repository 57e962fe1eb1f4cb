# supervisor.reload() stops the running program at its next check point; nothing after it runs.
import supervisor

print('before')
supervisor.reload()
n = 0
while True:
    n += 1
print('not reached', n)
