# os.getenv reads settings.toml at the root of the drive.
import os

print(os.getenv('NAME'), os.getenv('NAME', 'fallback'))
with open('/settings.toml', 'w') as f:
    f.write('NAME = "board"\nNUMBER = 42\nESC = "a\\tb"\nBARE = some text  # comment\n'
            '[table]\nLATER = "hidden"\n')
print(repr(os.getenv('NAME')), repr(os.getenv('NUMBER')), repr(os.getenv('ESC')), repr(os.getenv('BARE')))
print(os.getenv('LATER', 'not found'), os.getenv(key='MISSING', default=7))
os.remove('/settings.toml')
print(os.getenv('NAME', 'no file'))
