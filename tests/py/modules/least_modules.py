# The modules whose contents are not specified further: each imports, answers its name and is the same
# object on every import; a file of the same name does not shadow one.
names = ["bitmapfilter", "gifio", "jpegio", "epaperdisplay", "framebufferio", "sharpdisplay", "audiomp3",
         "audiofilters", "audiofreeverb"]
for name in names:
    m = __import__(name)
    print(m.__name__, __import__(name) is m)
import gifio, audiomp3 as mp3
from jpegio import __name__ as jpeg_name
print(gifio.__name__, mp3.__name__, jpeg_name)

with open("/sharpdisplay.py", "w") as f:
    f.write("print('never loaded')\nSHADOW = 1\n")
import sharpdisplay
print(sharpdisplay.__name__, hasattr(sharpdisplay, "SHADOW"))
