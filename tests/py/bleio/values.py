# Address, UUID, Attribute and the adapter's name as the Bluetooth module gives them. Expected values come
# from the Bluetooth base UUID (Core spec, Vol 3 Part B 2.5.1) and the module's documented rules.
import _bleio

a = _bleio.Address(b"\x01\x02\x03\x04\x05\xc6", _bleio.Address.RANDOM_STATIC)
print(a, a.type, a.address_bytes)
print(_bleio.Address(bytearray(6), address_type=0).type)
print(_bleio.Address.PUBLIC, _bleio.Address.RANDOM_STATIC, _bleio.Address.RANDOM_PRIVATE_RESOLVABLE,
      _bleio.Address.RANDOM_PRIVATE_NON_RESOLVABLE)

u = _bleio.UUID(0x180F)
print(u.size, hex(u.uuid16), u.uuid128.hex())
s = _bleio.UUID("6E400001-B5A3-F393-E0A9-E50E24DCCA9E")
print(s.size, s.uuid16, s.uuid128.hex())
# bytes 12-13 not zero: a 128-bit UUID keeps all 16 bytes
t = _bleio.UUID("0000180f-0000-1000-8000-00805f9b34fb")
print(t.size, t.uuid16, t.uuid128 == u.uuid128)
b = _bleio.UUID(bytes(range(16)))
print(b.size, b.uuid128 == bytes(range(16)))
buf = bytearray(20)
u.pack_into(buf)
s.pack_into(buf, 2)
print(buf.hex())

print(_bleio.Attribute.NO_ACCESS, _bleio.Attribute.OPEN, _bleio.Attribute.ENCRYPT_NO_MITM,
      _bleio.Attribute.ENCRYPT_WITH_MITM, _bleio.Attribute.LESC_ENCRYPT_WITH_MITM, _bleio.Attribute.SIGNED_NO_MITM,
      _bleio.Attribute.SIGNED_WITH_MITM)

ad = _bleio.adapter
print(ad.enabled, ad.advertising, ad.connected, ad.connections)
ad.name = "abcdefghijklmnopqrstuvwxyz0123456789ABCD"
print(ad.name)
ad.name = "short"
print(ad.name)
# 27 ASCII bytes and a two-byte character: the cut keeps whole characters
ad.name = "a" * 27 + "\u00e9z"
print(len(ad.name), ad.name == "a" * 27)
ad.enabled = False
print(ad.enabled, ad.connections)
ad.enabled = True
print(ad.enabled)
