# exit: 1
# Every error a user of the Bluetooth module can make, with its message.
import _bleio

ad = _bleio.adapter


def attempt(f):
    try:
        f()
        print("ok")
    except Exception as e:
        print(type(e).__name__, e, e.args if isinstance(e, OSError) else "")


attempt(lambda: _bleio.Address(b"12345"))
attempt(lambda: _bleio.Address(b"123456", 4))
attempt(lambda: _bleio.Address(b"123456", -1))
attempt(lambda: _bleio.Address(12))
attempt(lambda: _bleio.UUID(0x10000))
attempt(lambda: _bleio.UUID(-1))
attempt(lambda: _bleio.UUID("6E400001-B5A3-F393-E0A9-E50E24DCCA9"))
attempt(lambda: _bleio.UUID("6E400001xB5A3-F393-E0A9-E50E24DCCA9E"))
attempt(lambda: _bleio.UUID("6E400001-B5A3-F393-E0A9-E50E24DCCAGE"))
attempt(lambda: _bleio.UUID(b"x" * 15))
attempt(lambda: _bleio.UUID(1.5))
attempt(lambda: _bleio.UUID(1, 2))
attempt(lambda: _bleio.UUID(0x180F).pack_into(bytearray(1)))
attempt(lambda: _bleio.set_adapter(ad))
attempt(lambda: ad.address)
attempt(lambda: setattr(ad, "address", None))
attempt(lambda: ad.erase_bonding())
attempt(lambda: setattr(ad, "name", 5))
for cls in (_bleio.Service, _bleio.Characteristic, _bleio.Descriptor, _bleio.CharacteristicBuffer,
            _bleio.PacketBuffer):
    attempt(cls)

# advertising
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", interval=0.01))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", interval=10.5))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", timeout=-1))
attempt(lambda: ad.start_advertising(bytes(32), scan_response=b""))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", connectable=False,
                                     directed_to=_bleio.Address(bytes(6))))
attempt(lambda: ad.start_advertising(bytes(32)))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", scan_response=bytes(32)))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", timeout=5))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", anonymous=True))
attempt(lambda: ad.start_advertising(b"\x05\x09ab"))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06", scan_response=b"\x02\x09"))
attempt(lambda: ad.start_advertising(b"\x02\x01\x06\x00\x03"))
attempt(lambda: ad.start_advertising(b"\x1e\xff" + bytes(29)))
print(ad.advertising)
attempt(lambda: ad.start_advertising(b"\x02\x01\x06"))
ad.stop_advertising()
print(ad.advertising)

# scanning
attempt(lambda: ad.start_scan(interval=0.002))
attempt(lambda: ad.start_scan(interval=41))
attempt(lambda: ad.start_scan(timeout=0.05))
attempt(lambda: ad.start_scan(timeout=-1))
attempt(lambda: ad.start_scan(timeout=70000))
attempt(lambda: ad.start_scan(timeout=float("nan")))
attempt(lambda: ad.start_scan(window=0.2))
attempt(lambda: ad.start_scan(buffer_size=0))
attempt(lambda: ad.start_scan(interval="x"))
# a built-in name's text is not on the heap: the scan callbacks could not be sure to find it there
attempt(lambda: ad.start_scan("active"))

# connecting
nobody = _bleio.Address(b"\x01\x02\x03\x04\x05\xc6")
attempt(lambda: ad.connect(nobody))
attempt(lambda: ad.connect(b"123456", timeout=1))
attempt(lambda: ad.connect(nobody, timeout=70000))
attempt(lambda: ad.connect(nobody, timeout=-1))
attempt(lambda: ad.connect(nobody, timeout=float("nan")))
# an uncaught one shows the module's name
ad.connect(nobody, timeout=0.3)
