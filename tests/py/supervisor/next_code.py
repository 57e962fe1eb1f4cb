# supervisor.set_next_code_file: argument checks, path checks and clearing the request.
import supervisor

with open('/other.py', 'w') as f:
    f.write('print("other")\n')

for bad in (42, 1.5, ['/other.py']):
    try:
        supervisor.set_next_code_file(bad)
    except TypeError as e:
        print('TypeError', e)
try:
    supervisor.set_next_code_file('/other.py', working_directory=3)
except TypeError as e:
    print('TypeError', e)

print(supervisor.set_next_code_file('/other.py'))
print(supervisor.set_next_code_file(b'/other.py', sticky_on_success=True, reload_on_error=True))
print(supervisor.set_next_code_file('/other.py', working_directory='/'))
print(supervisor.set_next_code_file('other.py', working_directory=b'/'))

for name in ('/missing.py', 'other.py\x00x'):
    try:
        supervisor.set_next_code_file(name)
    except ValueError as e:
        print('ValueError', e)
try:
    supervisor.set_next_code_file('/other.py', working_directory='/nowhere')
except ValueError as e:
    print('ValueError', e)
try:
    supervisor.set_next_code_file('/other.py', bogus=True)
except TypeError:
    print('TypeError for an unknown keyword')

# No name and no options clears the request; None alone does the same.
print(supervisor.set_next_code_file(''))
print(supervisor.set_next_code_file(None))
print(supervisor.set_next_code_file(filename='/other.py', sticky_on_reload=True))
try:
    supervisor.set_next_code_file()
except TypeError:
    print('TypeError without a file name')
print(supervisor.set_next_code_file(None))
