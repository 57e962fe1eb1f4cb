// Strings and bytes: storage and construction, conversion between the two, the shared binary operator,
// bytes subscription and iteration, printing, and the methods common to str, bytes and bytearray.
//
// Every method works on bytes; only indices, lengths and counts are code points for str (through
// str_index_to_ptr and the UTF-8 walkers). Results have the type of the object the method was called on;
// a bytearray counts as bytes for the kind checks of arguments.
#include "py/objstr.h"

#include <string.h>

#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/unicode.h"

// The shared bytes value of length zero. bytes_make_new without arguments, empty_like and empty
// slices hand it back instead of allocating, which is sound only because bytes are immutable.
const hv_obj_str_t hv_const_empty_bytes_obj = {{&hv_type_bytes}, 5, 0, (const uint8_t *)""};

namespace {

// The str or bytes record inside an instance of a user class derived from one (methods then run on it and
// give plain str or bytes results); any other value unchanged.
hv_obj_t native(hv_obj_t o) {
    // The null test has to come before the type is read, and the flag test keeps the two
    // base-class casts below away from built-in values. Small integers and interned strings fail
    // hv_obj_is_obj, so they go straight to the final return.
    if (hv_obj_is_obj(o) && o != HV_OBJ_NULL && (((const hv_obj_base_t *)o)->type->flags & TYPEFLAG_USER_CLASS)) {
        // str is tried first and bytes only when that cast gives null. An instance derived from
        // neither falls through and comes back as it was, so callers can detect "no native record"
        // by comparing the result with the argument.
        hv_obj_t n = hv_obj_cast_to_native_base(o, HV_OBJ_FROM_PTR(&hv_type_str));
        if (n == HV_OBJ_NULL) {
            n = hv_obj_cast_to_native_base(o, HV_OBJ_FROM_PTR(&hv_type_bytes));
        }
        if (n != HV_OBJ_NULL) {
            return n;
        }
    }
    return o;
}

// The type of a value, settled in line for the interned strings and records the methods mostly see.
inline const hv_obj_type_t *type_of(hv_obj_t o) {
    if (hv_obj_is_qstr(o)) {
        return &hv_type_str;
    }
    if (hv_obj_is_obj(o) && o != HV_OBJ_NULL) {
        return ((const hv_obj_base_t *)o)->type;
    }
    return hv_obj_get_type(o);
}

inline bool is_bytearray(hv_const_obj_t o) { return hv_obj_is_type(o, &hv_type_bytearray); }

inline bool is_bytes_kind(hv_const_obj_t o) { return hv_obj_is_bytes_kind(o); }

// Decides whether an argument may be mixed with self. A str self accepts only str; any other self
// accepts bytes and bytearray alike, so a bytearray needle is fine for a bytes haystack, while a
// str needle is refused.
inline bool same_kind(hv_obj_t self_in, hv_obj_t arg) {
    if (hv_obj_is_str(self_in) && hv_obj_is_str(arg)) {
        return true;  // the usual case, settled without looking for native values
    }
    self_in = native(self_in);
    arg = native(arg);
    return hv_obj_is_str(self_in) ? hv_obj_is_str(arg) : is_bytes_kind(arg);
}

// The bytes of an interned string or of a str or bytes record; false for any other value.
inline bool text_data(hv_obj_t o, const uint8_t **data, size_t *len) {
    // An interned string is a word and not a pointer to a record, so it has to be recognised
    // before anything below treats the value as an object.
    if (hv_obj_is_qstr(o)) {
        *data = qstr_data(hv_obj_qstr_value(o), len);
        return true;
    }
    if (hv_obj_is_type(o, &hv_type_str) || hv_obj_is_type(o, &hv_type_bytes)) {
        const hv_obj_str_t *s = (const hv_obj_str_t *)o;
        *len = s->len;
        *data = s->data;
        return true;
    }
    return false;
}

// Data of any value the methods run on: a string word or record directly, a bytearray through its buffer. Kept out
// of line: every method calls it, and one copy of it is cheaper in code than its fast path in each.
__attribute__((noinline)) const uint8_t *get_data(hv_obj_t o, size_t *len) {
    // Tries the cheap cases first: the value itself, then the native record inside a user-class
    // instance, then a bytearray's buffer. The pointer returned is borrowed from the value, so it
    // must not be written through, and for a bytearray it holds only as long as its buffer stays
    // put.
    const uint8_t *data;
    if (text_data(o, &data, len)) {
        return data;
    }
    o = native(o);
    if (text_data(o, &data, len)) {
        return data;
    }
    hv_buffer_info_t bi;
    if (is_bytearray(o) && hv_get_buffer(o, &bi, HV_BUFFER_READ)) {
        *len = bi.len;
        return (const uint8_t *)bi.buf;
    }
    hv_raise_bad_implicit_conversion(o);
}

// Data of a method argument that must be of the same kind as self (out of line like get_data).
__attribute__((noinline)) const uint8_t *get_arg_data(hv_obj_t self_in, hv_obj_t arg, size_t *len) {
    // The kind check comes before the data is fetched, because get_data alone would accept a bytes
    // argument for a str method.
    if (!same_kind(self_in, arg)) {
        hv_raise_bad_implicit_conversion(arg);
    }
    return get_data(arg, len);
}

inline qstr_hash_t hash_of(const uint8_t *data, size_t len) { return qstr_compute_hash(data, len); }

// The hash a new record of the text starts with. A text that could be interned has its hash computed on the way
// (the search for the interned string computes it); a longer one is left at 0, not computed yet, until something
// asks for it (hv_obj_str_get_hash): long texts are mostly printed, searched or cut, and hashing them costs
// several times what copying them does.
struct TextHash {
    size_t stored = 0;
};

// The interned word of the text, or null when it is not interned (texts over 255 bytes never are); `hash`
// gets the hash a new record of the text starts with.
hv_obj_t find_interned(const uint8_t *data, size_t len, TextHash *hash) {
    // Returning early spares long texts both the hash and the table search. The 0 stored here
    // means "not computed yet", which hv_obj_str_get_hash and hv_obj_str_equal both rely on.
    if (len > QSTR_MAX_LEN) {
        hash->stored = 0;
        return HV_OBJ_NULL;
    }
    // One wide hash serves two purposes: it drives the table search, and its reduced form becomes
    // the hash of the record the caller creates when the search finds nothing. The text is
    // therefore hashed once and not twice.
    uint32_t wide = qstr_compute_wide_hash(data, len);
    hash->stored = qstr_hash_of_wide(wide);
    qstr q = qstr_find_strn_hashed((const char *)data, len, wide);
    return q == HV_QSTRnull ? HV_OBJ_NULL : hv_obj_new_qstr(q);
}

inline TextHash hash_for_record(const uint8_t *data, size_t len) {
    return TextHash{len > QSTR_MAX_LEN ? 0 : size_t(hash_of(data, len))};
}

// Builds a record with its own copy of the text. The buffer is one byte longer than the text to
// hold a closing zero, which is not counted in len. With null data nothing is copied and the hash
// argument is ignored, leaving the contents to the caller.
hv_obj_t new_record_hashed(const hv_obj_type_t *type, const uint8_t *data, size_t len, TextHash hash) {
    hv_obj_str_t *o = hv_obj_malloc(hv_obj_str_t, type);
    uint8_t *p = (uint8_t *)m_malloc_without_collect(len + 1);
    if (data != nullptr) {
        memcpy(p, data, len);
        o->hash = hash.stored;
    }
    p[len] = 0;
    o->len = len;
    o->data = p;
    return HV_OBJ_FROM_PTR(o);
}

// Unlike new_str_trusted, this never looks for an interned string, so the result is a fresh record
// each time. Null data must skip the hashing, as there are no bytes to read.
hv_obj_t new_record(const hv_obj_type_t *type, const uint8_t *data, size_t len) {
    return new_record_hashed(type, data, len, data == nullptr ? TextHash{} : hash_for_record(data, len));
}

// A str of bytes known to be valid UTF-8 (parts of a str cut at character boundaries). Out of line like get_data.
__attribute__((noinline)) hv_obj_t new_str_trusted(const uint8_t *data, size_t len) {
    // Equal short texts collapse into the interned word when one exists, so no record is allocated
    // for them. No UTF-8 check is made: a caller that cuts inside a character would create an
    // invalid str.
    TextHash hash;
    hv_obj_t q = find_interned(data, len, &hash);
    return q != HV_OBJ_NULL ? q : new_record_hashed(&hv_type_str, data, len, hash);
}

// A result of the type of `self_in` from bytes known to keep a str valid.
hv_obj_t new_like(hv_obj_t self_in, const uint8_t *data, size_t len) {
    // Reducing self to its native value first means that methods of a derived class give plain str
    // or bytes. The str branch skips the UTF-8 check that hv_obj_new_str_of_type would make
    // through hv_obj_new_str.
    self_in = native(self_in);
    if (hv_obj_is_str(self_in)) {
        return new_str_trusted(data, len);
    }
    return hv_obj_new_str_of_type(hv_obj_get_type(self_in), data, len);
}

// str and bytes have a shared empty value to return. A bytearray can be changed by whoever
// receives it, so it needs a new object each time.
hv_obj_t empty_like(hv_obj_t self_in) {
    self_in = native(self_in);
    if (hv_obj_is_str(self_in)) {
        return hv_obj_new_qstr(HV_QSTR_);
    }
    if (hv_obj_is_type(self_in, &hv_type_bytes)) {
        return hv_const_empty_bytes;
    }
    return hv_obj_new_str_of_type(hv_obj_get_type(self_in), nullptr, 0);
}

// A result buffer of exactly `total` bytes (MemoryError for a size that does not fit).
void init_exact(vstr_t *vstr, uint64_t total) { vstr_init_len(vstr, total >= SIZE_MAX ? SIZE_MAX : (size_t)total); }

// Hands the filled buffer over to the result, after which the caller must not use the vstr's
// contents. For a str the bytes are taken as valid UTF-8 without a check, so callers may only
// assemble them from whole characters.
hv_obj_t finish_like(hv_obj_t self_in, vstr_t *vstr) {
    self_in = native(self_in);
    if (hv_obj_is_str(self_in)) {
        return hv_obj_new_str_from_utf8_vstr(vstr);
    }
    return hv_obj_new_str_type_from_vstr(hv_obj_get_type(self_in), vstr);
}

// Immutable values may be handed back as the result of an operation that changes nothing.
inline bool is_immutable(hv_obj_t o) { return native(o) == o && !is_bytearray(o); }

// The result of an operation that changes nothing: the value itself, or a copy of a mutable one.
hv_obj_t unchanged(hv_obj_t self_in) {
    // A derived-class instance fails this test as well as a bytearray, since native gives back a
    // different value for it. It is therefore copied into a plain str or bytes and never returned
    // as the derived object.
    if (is_immutable(self_in)) {
        return self_in;
    }
    size_t len;
    const uint8_t *data = get_data(self_in, &len);
    return new_like(self_in, data, len);
}

// The first (forward) or last occurrence of needle in haystack, or null. An empty needle occurs at the
// start (forward) or at the end.
const uint8_t *find_subbytes(const uint8_t *hay, size_t hlen, const uint8_t *needle, size_t nlen, bool forward) {
    // This test must come first: the code below computes hay + hlen - nlen, which would lie before
    // the haystack for a needle that is too long.
    if (nlen > hlen) {
        return nullptr;
    }
    if (nlen == 0) {
        return forward ? hay : hay + hlen;
    }
    if (forward) {
        const uint8_t *p = hay;
        // The last position where the needle still fits. For "aab" and "ab" it is offset 1: memchr
        // stops at offset 0, memcmp rejects "aa", p moves to 1 and matches. Limiting memchr to
        // last - p + 1 bytes keeps memcmp from reading past the end.
        const uint8_t *last = hay + hlen - nlen;
        while (p <= last) {
            p = (const uint8_t *)memchr(p, needle[0], (size_t)(last - p) + 1);
            if (p == nullptr) {
                return nullptr;
            }
            if (memcmp(p, needle, nlen) == 0) {
                return p;
            }
            p++;
        }
        return nullptr;
    }
    // The backward search starts at the last fitting position. The test against hay sits before
    // the decrement, so p never moves in front of the buffer. The first-byte test spares most
    // positions a memcmp call.
    for (const uint8_t *p = hay + hlen - nlen;; p--) {
        if (*p == needle[0] && memcmp(p, needle, nlen) == 0) {
            return p;
        }
        if (p == hay) {
            return nullptr;
        }
    }
}

// ---- Constructors ----

hv_obj_t bytes_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    if (n_kw != 0) {
        hv_arg_error_unimpl_kw();
    }
    hv_arg_check_num(n_args, 0, 0, 3, false);
    if (n_args == 0) {
        return hv_const_empty_bytes;
    }
    hv_obj_t x = args[0];
    // Strings are handled before the integer, buffer and iterator cases, because a str also offers
    // a buffer and would otherwise be converted without the second argument being demanded.
    if (hv_obj_is_str(native(x))) {
        x = native(x);
        if (n_args < 2) {
            hv_raise_TypeError(HV_ERROR_TEXT("string argument without an encoding"));
        }
        // Share the text and its hash.
        hv_obj_str_t *o = hv_obj_malloc(hv_obj_str_t, &hv_type_bytes);
        size_t len;
        o->data = get_data(x, &len);
        o->len = len;
        // hv_obj_str_get_hash reads the value as an interned word or a plain record, which is why
        // x was replaced by its native value above. Asking for the hash here computes it if the
        // source had not done so yet.
        o->hash = hv_obj_str_get_hash(x);
        return HV_OBJ_FROM_PTR(o);
    }
    if (n_args > 1) {
        hv_raise_TypeError(HV_ERROR_TEXT("wrong number of arguments"));
    }
    // An integer is a length and not a value: bytes(3) gives three zero bytes, while the single
    // byte 3 is written bytes([3]).
    if (hv_obj_is_small_int(x)) {
        hv_int_t n = hv_obj_small_int_value(x);
        if (n < 0) {
            hv_raise_type(&hv_type_ValueError);
        }
        return hv_obj_new_bytes_of_zeros((size_t)n);
    }
    hv_obj_t dest[2];
    // An object's own __bytes__ takes precedence over its buffer and over iteration. Its result is
    // returned as it is, without a check of its type.
    hv_load_method_maybe(x, HV_QSTR___bytes__, dest);
    if (dest[0] != HV_OBJ_NULL) {
        return hv_call_method_n_kw(0, 0, dest);
    }
    hv_buffer_info_t bi;
    if (hv_get_buffer(x, &bi, HV_BUFFER_READ)) {
        return hv_obj_new_bytes((const uint8_t *)bi.buf, bi.len);
    }
    hv_obj_t len_in = hv_obj_len_maybe(x);
    // Only a starting capacity, not a limit: vstr_add_byte appends whatever number of items the
    // iteration yields. Objects that report no length start at 16.
    size_t alloc = len_in == HV_OBJ_NULL ? 16 : (size_t)hv_obj_small_int_value(len_in) / 2;
    vstr_t vstr;
    vstr_init(&vstr, alloc);
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = hv_getiter(x, &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_int_t v = hv_obj_get_int(item);
        // Both bounds are checked before the cast to uint8_t, which would otherwise turn 256 into
        // 0 and -1 into 255 without a word.
        if (v < 0 || v > 255) {
            hv_raise_ValueError(HV_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, (uint8_t)v);
    }
    return hv_obj_new_bytes_from_vstr(&vstr);
}

// ---- Printing ----

void str_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    size_t len;
    const uint8_t *data = get_data(self_in, &len);
    // Raw output writes the bytes unchanged, JSON output writes a quoted JSON string, and the
    // remaining kinds give the literal form with its b prefix.
    if (kind == PRINT_RAW) {
        hv_print_strn(print, (const char *)data, len, 0, 0, 0);
    } else if (kind == PRINT_JSON) {
        hv_str_print_json(print, data, len);
    } else {
        hv_print_str(print, "b");
        hv_str_print_quoted(print, data, len, true);
    }
}

// ---- bytes subscription and iteration ----

hv_obj_t bytes_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    // The sentinel marks a read. Anything else is a store or a delete, which is answered with null
    // to say that the operation is not supported.
    if (value != HV_OBJ_SENTINEL) {
        return HV_OBJ_NULL;  // immutable
    }
    size_t len;
    const uint8_t *data = get_data(self_in, &len);
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        hv_obj_slice_indices(index, (hv_int_t)len, &s);
        if (s.step != 1) {
            hv_raise_NotImplementedError(HV_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // Checked before the subtraction below, since a stop in front of the start would turn into
        // a huge size_t. For b"abcde"[1:3] the bounds are 1 and 3, so two bytes are copied from
        // offset 1.
        if (s.stop <= s.start) {
            return hv_const_empty_bytes;
        }
        return hv_obj_new_bytes(data + s.start, (size_t)(s.stop - s.start));
    }
    size_t i = hv_get_index(hv_obj_get_type(self_in), len, index, false);
    return hv_obj_new_small_int(data[i]);
}

// The iterator's state, laid over the buffer that the caller of bytes_getiter supplies. It keeps
// the bytes object in str, so the object stays referenced during the loop, and cur is the offset
// of the next byte to give out.
typedef struct hv_obj_str8_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_t str;
    size_t cur;
} hv_obj_str8_it_t;
static_assert(sizeof(hv_obj_str8_it_t) <= sizeof(hv_obj_iter_buf_t), "the iterator lives in the caller's buffer");

hv_obj_t bytes_it_iternext(hv_obj_t self_in) {
    hv_obj_str8_it_t *self = (hv_obj_str8_it_t *)self_in;
    const hv_obj_str_t *s = (const hv_obj_str_t *)self->str;
    // The length is compared before each read, so an empty value stops at once and a finished
    // iterator keeps reporting the end if it is called again.
    if (self->cur >= s->len) {
        return HV_OBJ_STOP_ITERATION;
    }
    return hv_obj_new_small_int(s->data[self->cur++]);
}

// Nothing is allocated: the iterator is written into iter_buf and is valid only as long as that
// storage is. The polymorphic iterator type finds the step function in the iternext field.
hv_obj_t bytes_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    hv_obj_str8_it_t *o = (hv_obj_str8_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = bytes_it_iternext;
    o->str = self_in;
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

// ---- Methods ----

// The range [*start, *end) of self given by optional start/end arguments (None = open).
void get_range(hv_obj_t self_in, const uint8_t *data, size_t len, size_t n_args, const hv_obj_t *args, size_t at,
    const uint8_t **start, const uint8_t **end) {
    // The native type matters for the index conversion: a derived str must be indexed by code
    // points like str itself. The two ends are resolved independently, so start may come out
    // behind end, and each caller has to test for that before subtracting.
    const hv_obj_type_t *type = type_of(native(self_in));
    *start = data;
    *end = data + len;
    if (n_args > at && args[at] != hv_const_none) {
        *start = str_index_to_ptr(type, data, len, args[at], true);
    }
    if (n_args > at + 1 && args[at + 1] != hv_const_none) {
        *end = str_index_to_ptr(type, data, len, args[at + 1], true);
    }
}

// Position of p as a result of find-style methods: code points for str, bytes otherwise.
hv_obj_t position(hv_obj_t self_in, const uint8_t *data, size_t len, const uint8_t *p) {
    // Searches work on byte pointers, but a str result must count characters. In "éa" the letter a
    // is at byte offset 2, because é takes two bytes, and the result is 1; for the same bytes in a
    // bytes object it is 2.
    size_t i = hv_obj_is_str(native(self_in)) ? str_char_index_of(data, len, p) : (size_t)(p - data);
    return hv_obj_new_small_int((hv_int_t)i);
}

hv_obj_t str_finder(size_t n_args, const hv_obj_t *args, bool forward, bool is_index) {
    size_t len, nlen;
    const uint8_t *data = get_data(args[0], &len);
    const uint8_t *needle = get_arg_data(args[0], args[1], &nlen);
    const uint8_t *start, *end;
    get_range(args[0], data, len, n_args, args, 2, &start, &end);
    // A reversed range has no match, not even for an empty needle: "abc".find("", 2, 1) gives -1.
    // The test also keeps the negative difference from becoming a huge length.
    const uint8_t *p = end < start ? nullptr : find_subbytes(start, (size_t)(end - start), needle, nlen, forward);
    if (p == nullptr) {
        if (is_index) {
            hv_raise_ValueError(HV_ERROR_TEXT("substring not found"));
        }
        return hv_obj_new_small_int(-1);
    }
    return position(args[0], data, len, p);
}

hv_obj_t str_find(size_t n_args, const hv_obj_t *args) { return str_finder(n_args, args, true, false); }
hv_obj_t str_rfind(size_t n_args, const hv_obj_t *args) { return str_finder(n_args, args, false, false); }
hv_obj_t str_index(size_t n_args, const hv_obj_t *args) { return str_finder(n_args, args, true, true); }
hv_obj_t str_rindex(size_t n_args, const hv_obj_t *args) { return str_finder(n_args, args, false, true); }
// The argument limits include self: two to four means self and the needle, then an optional start
// and end, which get_range reads from positions 2 and 3.
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);

hv_obj_t str_count(size_t n_args, const hv_obj_t *args) {
    size_t len, nlen;
    const uint8_t *data = get_data(args[0], &len);
    const uint8_t *needle = get_arg_data(args[0], args[1], &nlen);
    const uint8_t *start, *end;
    get_range(args[0], data, len, n_args, args, 2, &start, &end);
    if (end < start) {
        return hv_obj_new_small_int(0);
    }
    size_t range = (size_t)(end - start);
    // An empty needle fits before every character and at the end, so a range of three characters
    // gives 4. It needs its own branch, as the loop below would never advance with a needle of
    // length 0.
    if (nlen == 0) {
        size_t n = hv_obj_is_str(native(args[0])) ? utf8_charlen(start, range) : range;
        return hv_obj_new_small_int((hv_int_t)n + 1);
    }
    // Non-overlapping: after a match the search goes on behind it. A needle that is valid UTF-8 never
    // matches inside a character, so searching byte by byte moves on exactly as by code points would.
    hv_int_t n = 0;
    const uint8_t *p = start;
    while ((p = find_subbytes(p, (size_t)(end - p), needle, nlen, true)) != nullptr) {
        n++;
        p += nlen;
    }
    return hv_obj_new_small_int(n);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);

hv_obj_t str_join(hv_obj_t self_in, hv_obj_t arg) {
    size_t sep_len;
    const uint8_t *sep = get_data(self_in, &sep_len);
    size_t n;
    hv_obj_t *items;
    // The items are walked twice, once to measure and once to copy, so a generator or other
    // iterable has to be turned into a list first. Lists and tuples are used in place.
    if (!hv_obj_is_type(arg, &hv_type_list) && !hv_obj_is_type(arg, &hv_type_tuple)) {
        arg = hv_call_function_1(HV_OBJ_FROM_PTR(&hv_type_list), arg);
    }
    hv_obj_get_array(arg, &n, &items);
    // The first items' bytes are kept from the measuring pass for the copying pass (nothing between the two can
    // change the items or move their bytes); later ones are looked up again.
    constexpr size_t KEPT = 32;
    struct {
        const uint8_t *data;
        size_t len;
    } kept[KEPT];
    // Measuring adds one separator before every item but the first: joining "a", "b" and "c" with
    // ", " gives 3 + 2 * 2 = 7 bytes. The kind check runs for every item here, so the copying pass
    // can do without it.
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        if (!same_kind(self_in, items[i])) {
            hv_raise_TypeError(HV_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t l;
        const uint8_t *d = get_data(items[i], &l);
        if (i < KEPT) {
            kept[i] = {d, l};
        }
        total += l + (i > 0 ? sep_len : 0);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, total);
    uint8_t *out = (uint8_t *)vstr.buf;
    // This pass must write exactly the bytes that were counted above, because out advances without
    // a bounds check. Items from index 32 on were not kept and have their data looked up again.
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            memcpy(out, sep, sep_len);
            out += sep_len;
        }
        size_t l = i < KEPT ? kept[i].len : 0;
        const uint8_t *d = i < KEPT ? kept[i].data : get_data(items[i], &l);
        memcpy(out, d, l);
        out += l;
    }
    return finish_like(self_in, &vstr);
}
HV_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);

inline bool is_ws(uint8_t c) { return unichar_isspace(c); }

// Maxsplit argument at args[2]: negative (all) when absent.
hv_int_t get_maxsplit(size_t n_args, const hv_obj_t *args) { return n_args > 2 ? hv_obj_get_int(args[2]) : -1; }

hv_obj_t str_split(size_t n_args, const hv_obj_t *args) {
    hv_obj_t self_in = args[0];
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    const uint8_t *top = s + len;
    hv_int_t maxsplit = get_maxsplit(n_args, args);
    hv_obj_t res = hv_obj_new_list(0, nullptr);
    // An absent separator and None both select whitespace mode. It gives no empty items, so an
    // empty or all-blank text yields an empty list, whereas the separator mode below yields a list
    // with one empty item for an empty text.
    if (n_args < 2 || args[1] == hv_const_none) {
        // Runs of whitespace separate; after maxsplit splits the rest is the last item.
        while (s < top && is_ws(*s)) {
            s++;
        }
        hv_int_t splits = 0;
        while (s < top) {
            // The limit is tested after blanks have been skipped, so the rest starts at a word but
            // keeps its trailing blanks: " a  b c " with a limit of 1 gives "a" and "b c ".
            if (maxsplit >= 0 && splits == maxsplit) {
                hv_obj_list_append(res, new_like(self_in, s, (size_t)(top - s)));
                break;
            }
            const uint8_t *q = s;
            while (q < top && !is_ws(*q)) {
                q++;
            }
            hv_obj_list_append(res, new_like(self_in, s, (size_t)(q - s)));
            splits++;
            s = q;
            while (s < top && is_ws(*s)) {
                s++;
            }
        }
        return res;
    }
    size_t sep_len;
    const uint8_t *sep = get_arg_data(self_in, args[1], &sep_len);
    // An empty separator would be found at s every time without moving it, so with no split limit
    // the loop below would never end.
    if (sep_len == 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("empty separator"));
    }
    hv_int_t splits = 0;
    while (maxsplit < 0 || splits < maxsplit) {
        const uint8_t *p = find_subbytes(s, (size_t)(top - s), sep, sep_len, true);
        if (p == nullptr) {
            break;
        }
        // Adjacent separators give empty items: "a,,b" splits into "a", "" and "b". Whatever
        // follows the last separator is added after the loop, even when it is empty.
        hv_obj_list_append(res, new_like(self_in, s, (size_t)(p - s)));
        s = p + sep_len;
        splits++;
    }
    hv_obj_list_append(res, new_like(self_in, s, (size_t)(top - s)));
    return res;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_split_obj, 1, 3, str_split);

hv_obj_t str_rsplit(size_t n_args, const hv_obj_t *args) {
    hv_int_t maxsplit = get_maxsplit(n_args, args);
    bool sep_none = n_args < 2 || args[1] == hv_const_none;
    if (maxsplit < 0) {
        return str_split(n_args, args);
    }
    if (sep_none) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("rsplit(None,n)"));
    }
    hv_obj_t self_in = args[0];
    size_t len, sep_len;
    const uint8_t *s = get_data(self_in, &len);
    const uint8_t *sep = get_arg_data(self_in, args[1], &sep_len);
    if (sep_len == 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("empty separator"));
    }
    // Collected from the right, then put in order.
    hv_obj_t res = hv_obj_new_list(0, nullptr);
    const uint8_t *top = s + len;
    hv_int_t splits = 0;
    // Each round searches backward in what is left and moves top down to the match. For "a,b,c"
    // with a limit of 1, "c" is added, top moves to the second comma, and the rest "a,b" follows
    // after the loop.
    while (splits < maxsplit) {
        const uint8_t *p = find_subbytes(s, (size_t)(top - s), sep, sep_len, false);
        if (p == nullptr) {
            break;
        }
        hv_obj_list_append(res, new_like(self_in, p + sep_len, (size_t)(top - (p + sep_len))));
        top = p;
        splits++;
    }
    hv_obj_list_append(res, new_like(self_in, s, (size_t)(top - s)));
    size_t n;
    hv_obj_t *items;
    hv_obj_list_get(res, &n, &items);
    // Reverses the list in place by swapping from both ends; with an odd count the middle item
    // stays where it is. Without this the pieces would appear from right to left.
    for (size_t i = 0; i < n / 2; i++) {
        hv_obj_t t = items[i];
        items[i] = items[n - 1 - i];
        items[n - 1 - i] = t;
    }
    return res;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rsplit_obj, 1, 3, str_rsplit);

hv_obj_t str_splitlines(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    static const hv_arg_t allowed[] = {
        {HV_QSTR_keepends, HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t vals[1];
    // self is left out of the parsed arguments, hence the shift by one in both the count and the
    // pointer.
    hv_arg_parse_all(n_args - 1, args + 1, kwargs, 1, allowed, vals);
    bool keepends = vals[0].u_bool;
    hv_obj_t self_in = args[0];
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    const uint8_t *top = s + len;
    hv_obj_t res = hv_obj_new_list(0, nullptr);
    while (s < top) {
        const uint8_t *q = s;
        while (q < top && *q != '\n' && *q != '\r') {
            q++;
        }
        const uint8_t *next = q;
        // A carriage return followed by a line feed is one line end, so "a\r\nb\n" gives "a" and
        // "b". Since the outer loop stops at the end of the text, a final line end adds no empty
        // item.
        if (q < top) {
            next = q + 1;
            if (*q == '\r' && next < top && *next == '\n') {
                next++;
            }
        }
        hv_obj_list_append(res, new_like(self_in, s, (size_t)((keepends ? next : q) - s)));
        s = next;
    }
    return res;
}
HV_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, str_splitlines);

// Does `prefix` sit at the start (or end) of [start, end)? Tuple elements are taken without a kind check.
bool affix_matches(const uint8_t *start, const uint8_t *end, hv_obj_t prefix, bool at_end) {
    size_t plen;
    const uint8_t *p = get_data(prefix, &plen);
    // Both tests protect the comparison: the range may be reversed, and end - plen may only be
    // formed when the prefix fits into the range. An empty prefix matches any range that is not
    // reversed.
    if (end < start || plen > (size_t)(end - start)) {
        return false;
    }
    return memcmp(at_end ? end - plen : start, p, plen) == 0;
}

hv_obj_t str_affix(size_t n_args, const hv_obj_t *args, bool at_end) {
    size_t len;
    const uint8_t *data = get_data(args[0], &len);
    const uint8_t *start, *end;
    get_range(args[0], data, len, n_args, args, 2, &start, &end);
    // With a tuple, one matching element is enough and the search stops there, so later elements
    // are not looked at. An empty tuple gives False.
    if (hv_obj_is_type(args[1], &hv_type_tuple)) {
        size_t n;
        hv_obj_t *items;
        hv_obj_get_array(args[1], &n, &items);
        for (size_t i = 0; i < n; i++) {
            if (affix_matches(start, end, items[i], at_end)) {
                return hv_const_true;
            }
        }
        return hv_const_false;
    }
    if (!same_kind(args[0], args[1])) {
        hv_raise_bad_implicit_conversion(args[1]);
    }
    return hv_obj_new_bool(affix_matches(start, end, args[1], at_end));
}

hv_obj_t str_startswith(size_t n_args, const hv_obj_t *args) { return str_affix(n_args, args, false); }
hv_obj_t str_endswith(size_t n_args, const hv_obj_t *args) { return str_affix(n_args, args, true); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);

// Whether [a, b) of the valid UTF-8 text s[0, len) begins and ends at character boundaries, which is exactly when
// that part is valid UTF-8 itself.
inline bool cuts_at_characters(const uint8_t *s, size_t len, size_t a, size_t b) {
    // A cut at len is at the end of the text and needs no look at a byte. At any other place the
    // byte after the cut must start a character and not continue one.
    return (a == len || !utf8_is_continuation(s[a])) && (b == len || !utf8_is_continuation(s[b]));
}

// The values are bit flags: STRIP_BOTH is STRIP_LEFT | STRIP_RIGHT, so str_uni_strip can test each
// side on its own.
enum strip_kind_t { STRIP_LEFT = 1, STRIP_RIGHT = 2, STRIP_BOTH = 3 };

hv_obj_t str_uni_strip(int kind, size_t n_args, const hv_obj_t *args) {
    static const uint8_t whitespace[] = " \t\n\r\v\f";
    hv_obj_t self_in = args[0];
    const uint8_t *chars = whitespace;
    // The terminating zero of the array is left out; otherwise zero bytes would be stripped as
    // whitespace.
    size_t chars_len = sizeof(whitespace) - 1;
    if (n_args > 1 && args[1] != hv_const_none) {
        chars = get_arg_data(self_in, args[1], &chars_len);
    }
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    size_t a = 0, b = len;
    if (kind & STRIP_LEFT) {
        // The characters to strip are a set of bytes, not a prefix: stripping "ab" from "abbax"
        // leaves "x". An empty set matches nothing. The right-hand loop stops at a, so the two
        // ends cannot cross when everything is stripped.
        while (a < b && memchr(chars, s[a], chars_len) != nullptr) {
            a++;
        }
    }
    if (kind & STRIP_RIGHT) {
        while (b > a && memchr(chars, s[b - 1], chars_len) != nullptr) {
            b--;
        }
    }
    // This test has to precede the one for an empty result, so that an empty input counts as
    // unchanged.
    if (a == 0 && b == len) {
        return unchanged(self_in);
    }
    if (a == b) {
        return empty_like(self_in);
    }
    // For "é" (C3 A9) with "è" (C3 A8) as the set, C3 is removed from the left and A9 stays. The
    // cut at 1 falls on a continuation byte, so the error is raised before new_like, which does
    // not check.
    if (hv_obj_is_str(native(self_in)) && !cuts_at_characters(s, len, a, b)) {
        // Stripping bytes of multi-byte characters cut one: the text left is not valid UTF-8.
        hv_raise_type(&hv_type_UnicodeError);
    }
    return new_like(self_in, s + a, b - a);
}

hv_obj_t str_strip(size_t n_args, const hv_obj_t *args) { return str_uni_strip(STRIP_BOTH, n_args, args); }
hv_obj_t str_lstrip(size_t n_args, const hv_obj_t *args) { return str_uni_strip(STRIP_LEFT, n_args, args); }
hv_obj_t str_rstrip(size_t n_args, const hv_obj_t *args) { return str_uni_strip(STRIP_RIGHT, n_args, args); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);

HV_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, hv_obj_str_format);

hv_obj_t str_replace(size_t n_args, const hv_obj_t *args) {
    hv_obj_t self_in = args[0];
    hv_int_t max = n_args > 3 ? hv_obj_get_int(args[3]) : -1;
    size_t len, olen, nlen;
    const uint8_t *s = get_data(self_in, &len);
    const uint8_t *old = get_arg_data(self_in, args[1], &olen);
    const uint8_t *rep = get_arg_data(self_in, args[2], &nlen);
    // A limit of 0 or a search text longer than self means no replacement, so the copying is
    // skipped. An empty search text passes this test even for an empty self.
    if (max == 0 || olen > len) {
        return unchanged(self_in);
    }
    const uint8_t *top = s + len;
    bool by_char = hv_obj_is_str(native(self_in));
    vstr_t vstr;
    if (olen == 0) {
        // `rep` goes before every code point (byte) and at the end.
        size_t slots = (by_char ? utf8_charlen(s, len) : len) + 1;
        // A negative limit means all slots. For "ab" and "-" there are three slots, giving "-a-b-"
        // with 2 + 3 * 1 = 5 bytes; a limit of 1 gives "-ab".
        size_t n = max < 0 || (size_t)max > slots ? slots : (size_t)max;
        init_exact(&vstr, (uint64_t)len + (uint64_t)n * nlen);
        uint8_t *out = (uint8_t *)vstr.buf;
        const uint8_t *p = s;
        for (size_t i = 0; i < n; i++) {
            memcpy(out, rep, nlen);
            out += nlen;
            if (p < top) {
                // Copies one whole character after each replacement: for a str the continuation
                // bytes go along with their leading byte, so rep never lands inside a character.
                // In the last slot p is at top and nothing is left to copy.
                const uint8_t *q = p + 1;
                while (by_char && q < top && utf8_is_continuation(*q)) {
                    q++;
                }
                memcpy(out, p, (size_t)(q - p));
                out += q - p;
                p = q;
            }
        }
        memcpy(out, p, (size_t)(top - p));
        return finish_like(self_in, &vstr);
    }
    // Measure, then copy into one exact allocation.
    size_t n = 0;
    for (const uint8_t *p = s;
         (max < 0 || n < (size_t)max) && (p = find_subbytes(p, (size_t)(top - p), old, olen, true)) != nullptr;
         p += olen) {
        n++;
    }
    if (n == 0) {
        return unchanged(self_in);
    }
    // The n matches do not overlap, so n * olen is at most len and the subtraction cannot go below
    // zero. Replacing "X" by "yz" in "aXbX" gives 4 - 2 + 4 = 6 bytes, "ayzbyz".
    init_exact(&vstr, (uint64_t)len - (uint64_t)n * olen + (uint64_t)n * nlen);
    uint8_t *out = (uint8_t *)vstr.buf;
    const uint8_t *p = s;
    for (size_t i = 0; i < n; i++) {
        // Repeats the search of the counting loop with the same starting points, so each of the n
        // matches is found again and q needs no null test.
        const uint8_t *q = find_subbytes(p, (size_t)(top - p), old, olen, true);
        memcpy(out, p, (size_t)(q - p));
        out += q - p;
        memcpy(out, rep, nlen);
        out += nlen;
        p = q + olen;
    }
    memcpy(out, p, (size_t)(top - p));
    return finish_like(self_in, &vstr);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);

hv_obj_t str_partitioner(hv_obj_t self_in, hv_obj_t arg, bool forward) {
    size_t len, sep_len;
    const uint8_t *s = get_data(self_in, &len);
    const uint8_t *sep = get_arg_data(self_in, arg, &sep_len);
    if (sep_len == 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("empty separator"));
    }
    hv_obj_t empty = empty_like(self_in);
    // All three places start as the same empty value. When the separator is missing, the text goes
    // first for partition and last for rpartition: "abc" gives ("abc", "", "") or ("", "", "abc").
    hv_obj_t result[3] = {empty, empty, empty};
    const uint8_t *p = find_subbytes(s, len, sep, sep_len, forward);
    if (p == nullptr) {
        result[forward ? 0 : 2] = unchanged(self_in);
    } else {
        result[0] = new_like(self_in, s, (size_t)(p - s));
        result[1] = new_like(self_in, sep, sep_len);
        result[2] = new_like(self_in, p + sep_len, (size_t)(s + len - (p + sep_len)));
    }
    return hv_obj_new_tuple(3, result);
}

hv_obj_t str_partition(hv_obj_t self_in, hv_obj_t arg) { return str_partitioner(self_in, arg, true); }
hv_obj_t str_rpartition(hv_obj_t self_in, hv_obj_t arg) { return str_partitioner(self_in, arg, false); }
HV_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);
HV_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);

hv_obj_t str_center(hv_obj_t self_in, hv_obj_t width_in) {
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    hv_int_t width = hv_obj_get_int(width_in);
    // The sign is tested before the cast, since a negative width would become a huge size_t. A
    // text that already fills the width is returned without padding.
    if (width <= 0 || len >= (size_t)width) {
        return unchanged(self_in);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, (size_t)width);
    memset(vstr.buf, ' ', (size_t)width);
    memcpy(vstr.buf + ((size_t)width - len) / 2, s, len);
    return finish_like(self_in, &vstr);
}
HV_DEFINE_CONST_FUN_OBJ_2(str_center_obj, str_center);

template <unichar (*op)(unichar)>
hv_obj_t str_caseconv(hv_obj_t self_in) {
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    for (size_t i = 0; i < len; i++) {
        // Each byte is mapped to one byte, so the result has the length of the source. finish_like
        // does not check the result, so op has to leave the bytes of multi-byte characters alone
        // for a str to stay valid.
        vstr.buf[i] = (char)op(s[i]);
    }
    return finish_like(self_in, &vstr);
}

hv_obj_t str_lower(hv_obj_t self_in) { return str_caseconv<unichar_tolower>(self_in); }
hv_obj_t str_upper(hv_obj_t self_in) { return str_caseconv<unichar_toupper>(self_in); }
HV_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);
HV_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);

// True when not empty and every byte is in the class.
template <bool (*f)(unichar)>
hv_obj_t str_all_in_class(hv_obj_t self_in) {
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    if (len == 0) {
        return hv_const_false;
    }
    for (size_t i = 0; i < len; i++) {
        if (!f(s[i])) {
            return hv_const_false;
        }
    }
    return hv_const_true;
}

// True when there is a letter and every letter is of the case; other bytes are ignored.
hv_obj_t str_letters_of_case(hv_obj_t self_in, bool upper) {
    size_t len;
    const uint8_t *s = get_data(self_in, &len);
    // Remembers whether a letter was seen at all: "A1" counts as upper case because the digit is
    // ignored, but "1" alone gives False for both cases.
    bool letter = false;
    for (size_t i = 0; i < len; i++) {
        if (unichar_isalpha(s[i])) {
            if (unichar_isupper(s[i]) != upper) {
                return hv_const_false;
            }
            letter = true;
        }
    }
    return hv_obj_new_bool(letter);
}

hv_obj_t str_isspace(hv_obj_t self_in) { return str_all_in_class<unichar_isspace>(self_in); }
hv_obj_t str_isalpha(hv_obj_t self_in) { return str_all_in_class<unichar_isalpha>(self_in); }
hv_obj_t str_isdigit(hv_obj_t self_in) { return str_all_in_class<unichar_isdigit>(self_in); }
hv_obj_t str_isupper(hv_obj_t self_in) { return str_letters_of_case(self_in, true); }
hv_obj_t str_islower(hv_obj_t self_in) { return str_letters_of_case(self_in, false); }
HV_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);
HV_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);
HV_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);
HV_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);
HV_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);

hv_obj_t str_encode(size_t n_args, const hv_obj_t *args) {
    // A second argument is always supplied, because bytes_make_new raises an error for a string
    // that comes without one. The result shares the text of the string and does not copy it.
    hv_obj_t new_args[2] = {native(args[0]), n_args > 1 ? args[1] : hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)};
    return bytes_make_new(&hv_type_bytes, 2, 0, new_args);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_encode_obj, 1, 3, str_encode);

hv_obj_t bytes_decode(size_t n_args, const hv_obj_t *args) {
    hv_obj_t new_args[2] = {native(args[0]), n_args > 1 ? args[1] : hv_obj_new_qstr(HV_QSTR_utf_hyphen_8)};
    return hv_obj_str_make_new(&hv_type_str, 2, 0, new_args);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_decode_obj, 1, 3, bytes_decode);

hv_obj_t bytes_hex(size_t n_args, const hv_obj_t *args) {
    static const char digits[] = "0123456789abcdef";
    size_t len;
    const uint8_t *s = get_data(args[0], &len);
    char sep = 0;
    if (n_args > 1) {
        size_t sep_len;
        const char *sep_data = hv_obj_str_get_data(args[1], &sep_len);
        // Only the first byte of the separator is used. An empty separator leaves sep at 0, which
        // means no separator here and in the size computed below.
        if (sep_len > 0) {
            sep = sep_data[0];
        }
    }
    if (len == 0) {
        return hv_obj_new_qstr(HV_QSTR_);
    }
    vstr_t vstr;
    // Two digits per byte plus a separator between neighbours: three bytes with ":" take 3 * 2 + 2
    // = 8 characters, as in "01:02:ff". The empty input was returned above, so len - 1 cannot
    // wrap.
    vstr_init_len(&vstr, len * 2 + (sep != 0 ? len - 1 : 0));
    char *out = vstr.buf;
    for (size_t i = 0; i < len; i++) {
        if (sep != 0 && i > 0) {
            *out++ = sep;
        }
        *out++ = digits[s[i] >> 4];
        *out++ = digits[s[i] & 15];
    }
    // Goes through the checking constructor, as the separator byte comes from the caller and need
    // not form valid UTF-8.
    return hv_obj_new_str_from_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, bytes_hex);

hv_obj_t bytes_fromhex(hv_obj_t type_in, hv_obj_t data_in) {
    hv_buffer_info_t bi;
    hv_get_buffer_raise(data_in, &bi, HV_BUFFER_READ);
    const uint8_t *p = (const uint8_t *)bi.buf;
    const uint8_t *top = p + bi.len;
    vstr_t vstr;
    vstr_init(&vstr, bi.len / 2);
    while (p < top) {
        // Whitespace may stand between pairs but not inside one: "1f 0A" gives the bytes 1F and
        // 0A, while "1 f" raises the error.
        if (unichar_isspace(*p)) {
            p++;
            continue;
        }
        // The length is tested first, so p[1] is not read when a single digit is left at the end;
        // an odd digit is an error.
        if (top - p < 2 || !unichar_isxdigit(p[0]) || !unichar_isxdigit(p[1])) {
            hv_raise_ValueError(HV_ERROR_TEXT("non-hex digit"));
        }
        vstr_add_byte(&vstr, (uint8_t)(unichar_xdigit_value(p[0]) << 4 | unichar_xdigit_value(p[1])));
        p += 2;
    }
    // type_in is the class that fromhex was called on, so the same function serves bytes and
    // bytearray.
    return hv_obj_new_str_type_from_vstr((const hv_obj_type_t *)type_in, &vstr);
}
HV_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
const hv_obj_static_class_method_t bytes_fromhex_obj = {{&hv_type_classmethod}, HV_ROM_PTR(&bytes_fromhex_fun_obj)};

// The shared method table. Keep the runs in place: bytearray sees every entry, bytes from `hex` on, str
// from `find` on.
const hv_rom_map_elem_t str_bytes_methods_table[] = {
    {HV_ROM_QSTR(HV_QSTR_append), HV_ROM_PTR(&hv_obj_array_append_obj)},
    {HV_ROM_QSTR(HV_QSTR_extend), HV_ROM_PTR(&hv_obj_array_extend_obj)},
    // bytes
    {HV_ROM_QSTR(HV_QSTR_hex), HV_ROM_PTR(&bytes_hex_obj)},
    {HV_ROM_QSTR(HV_QSTR_fromhex), HV_ROM_PTR(&bytes_fromhex_obj)},
    {HV_ROM_QSTR(HV_QSTR_decode), HV_ROM_PTR(&bytes_decode_obj)},
    // common
    {HV_ROM_QSTR(HV_QSTR_find), HV_ROM_PTR(&str_find_obj)},
    {HV_ROM_QSTR(HV_QSTR_rfind), HV_ROM_PTR(&str_rfind_obj)},
    {HV_ROM_QSTR(HV_QSTR_index), HV_ROM_PTR(&str_index_obj)},
    {HV_ROM_QSTR(HV_QSTR_rindex), HV_ROM_PTR(&str_rindex_obj)},
    {HV_ROM_QSTR(HV_QSTR_join), HV_ROM_PTR(&str_join_obj)},
    {HV_ROM_QSTR(HV_QSTR_split), HV_ROM_PTR(&str_split_obj)},
    {HV_ROM_QSTR(HV_QSTR_splitlines), HV_ROM_PTR(&str_splitlines_obj)},
    {HV_ROM_QSTR(HV_QSTR_rsplit), HV_ROM_PTR(&str_rsplit_obj)},
    {HV_ROM_QSTR(HV_QSTR_startswith), HV_ROM_PTR(&str_startswith_obj)},
    {HV_ROM_QSTR(HV_QSTR_endswith), HV_ROM_PTR(&str_endswith_obj)},
    {HV_ROM_QSTR(HV_QSTR_strip), HV_ROM_PTR(&str_strip_obj)},
    {HV_ROM_QSTR(HV_QSTR_lstrip), HV_ROM_PTR(&str_lstrip_obj)},
    {HV_ROM_QSTR(HV_QSTR_rstrip), HV_ROM_PTR(&str_rstrip_obj)},
    {HV_ROM_QSTR(HV_QSTR_format), HV_ROM_PTR(&str_format_obj)},
    {HV_ROM_QSTR(HV_QSTR_replace), HV_ROM_PTR(&str_replace_obj)},
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&str_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_partition), HV_ROM_PTR(&str_partition_obj)},
    {HV_ROM_QSTR(HV_QSTR_rpartition), HV_ROM_PTR(&str_rpartition_obj)},
    {HV_ROM_QSTR(HV_QSTR_center), HV_ROM_PTR(&str_center_obj)},
    {HV_ROM_QSTR(HV_QSTR_lower), HV_ROM_PTR(&str_lower_obj)},
    {HV_ROM_QSTR(HV_QSTR_upper), HV_ROM_PTR(&str_upper_obj)},
    {HV_ROM_QSTR(HV_QSTR_isspace), HV_ROM_PTR(&str_isspace_obj)},
    {HV_ROM_QSTR(HV_QSTR_isalpha), HV_ROM_PTR(&str_isalpha_obj)},
    {HV_ROM_QSTR(HV_QSTR_isdigit), HV_ROM_PTR(&str_isdigit_obj)},
    {HV_ROM_QSTR(HV_QSTR_isupper), HV_ROM_PTR(&str_isupper_obj)},
    {HV_ROM_QSTR(HV_QSTR_islower), HV_ROM_PTR(&str_islower_obj)},
    // str
    {HV_ROM_QSTR(HV_QSTR_encode), HV_ROM_PTR(&str_encode_obj)},
};
constexpr size_t N_METHODS = sizeof(str_bytes_methods_table) / sizeof(str_bytes_methods_table[0]);
// Offsets of the runs in the table above: append and extend come before the bytes run, and hex,
// fromhex and decode before the common one. They must be adjusted together with any entry added to
// or removed from those first five.
constexpr size_t BYTES_FROM = 2, COMMON_FROM = 5;

}  // namespace

// Makes a read-only dictionary over a slice of the shared table, so the three types need no
// separate copies of the common entries.
#define STR_METHODS_DICT(name, first, count) \
    const hv_obj_dict_t name = { \
        {&hv_type_dict}, {HV_MAP_FIXED_HEADER(count), .table = (hv_map_elem_t *)&str_bytes_methods_table[first]}}
// The - 1 here and in the bytes dictionary leaves out the last entry, encode, which only str has;
// a new common method must therefore be placed before it. With 32 entries the counts are 31 for
// bytearray, 29 for bytes and 27 for str.
STR_METHODS_DICT(hv_obj_bytearray_locals_dict, 0, N_METHODS - 1);
STR_METHODS_DICT(hv_obj_bytes_locals_dict, BYTES_FROM, N_METHODS - 1 - BYTES_FROM);
STR_METHODS_DICT(hv_obj_str_locals_dict, COMMON_FROM, N_METHODS - COMMON_FROM);

HV_DEFINE_CONST_OBJ_TYPE(hv_type_str, HV_QSTR_str, TYPEFLAG_JSON, make_new, hv_obj_str_make_new, print, uni_print,
    unary_op, uni_unary_op, binary_op, hv_obj_str_binary_op, subscr, str_subscr, iter, str_getiter, buffer,
    hv_obj_str_get_buffer, locals_dict, &hv_obj_str_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_bytes, HV_QSTR_bytes, 0, make_new, bytes_make_new, print, str_print, binary_op,
    hv_obj_str_binary_op, subscr, bytes_subscr, iter, bytes_getiter, buffer, hv_obj_str_get_buffer, locals_dict,
    &hv_obj_bytes_locals_dict);

// ---- Construction ----

hv_obj_t hv_obj_new_str(const char *data, size_t len) {
    // The entry point for text of unknown origin: it is checked once here, after which
    // new_str_trusted can rely on it.
    if (!utf8_check((const uint8_t *)data, len)) {
        hv_raise_type(&hv_type_UnicodeError);
    }
    return new_str_trusted((const uint8_t *)data, len);
}

hv_obj_t hv_obj_new_str_from_cstr(const char *str) { return hv_obj_new_str(str, strlen(str)); }

// Gives a new record even when the text is interned, and does not check for UTF-8; that is up to
// the caller.
hv_obj_t hv_obj_new_str_copy(const hv_obj_type_t *type, const uint8_t *data, size_t len) {
    return new_record(type, data, len);
}

hv_obj_t hv_obj_new_str_via_qstr(const char *data, size_t len) { return hv_obj_new_qstr(qstr_from_strn(data, len)); }

// Turns a vstr into an object, taking over its heap buffer where possible. On a normal return the
// vstr is empty in every branch, so the caller must not use its contents again. For a str the
// bytes must already be valid UTF-8.
hv_obj_t hv_obj_new_str_type_from_vstr(const hv_obj_type_t *type, vstr_t *vstr) {
    size_t len = vstr->len;
    if (type == &hv_type_bytearray) {
        // A fixed buffer is storage the vstr does not own, so it has to be copied. A heap buffer
        // is detached from the vstr first and then becomes the bytearray's own storage.
        char *buf = vstr->fixed_buf ? nullptr : vstr->buf;
        if (buf == nullptr) {
            hv_obj_t o = hv_obj_new_bytearray(len, vstr->buf);
            vstr_clear(vstr);
            return o;
        }
        vstr->buf = nullptr;
        vstr->alloc = vstr->len = 0;
        return hv_obj_new_bytearray_by_ref(len, buf);
    }
    TextHash hash;
    if (type == &hv_type_str) {
        hv_obj_t q = find_interned((const uint8_t *)vstr->buf, len, &hash);
        // An interned string already holds this text, so the buffer is released and no record is
        // made.
        if (q != HV_OBJ_NULL) {
            vstr_clear(vstr);
            return q;
        }
    } else {
        hash = hash_for_record((const uint8_t *)vstr->buf, len);
    }
    if (vstr->fixed_buf || vstr->buf == nullptr) {
        hv_obj_t o = new_record_hashed(type, (const uint8_t *)vstr->buf, len, hash);
        vstr_clear(vstr);
        return o;
    }
    char *buf = vstr->buf;
    // Brings the buffer to the exact size of the text plus its closing zero. This drops spare
    // capacity left from growing, and makes room for the zero when the buffer was exactly full.
    if (vstr->alloc != len + 1) {
        buf = (char *)m_realloc(buf, len + 1);
    }
    buf[len] = 0;
    // The buffer stays the vstr's until the record holds it, so a failed allocation here frees nothing twice.
    vstr->buf = buf;
    vstr->alloc = len + 1;
    hv_obj_str_t *o = hv_obj_malloc(hv_obj_str_t, type);
    o->data = (const uint8_t *)buf;
    o->len = len;
    o->hash = hash.stored;
    // From here on the record owns the buffer. Emptying the vstr keeps a later vstr_clear from
    // freeing the text under it.
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_new_str_from_vstr(vstr_t *vstr) {
    if (!utf8_check((const uint8_t *)vstr->buf, vstr->len)) {
        // The buffer is released before raising, because control does not come back here and the
        // caller has handed the vstr over.
        vstr_clear(vstr);
        hv_raise_type(&hv_type_UnicodeError);
    }
    return hv_obj_new_str_type_from_vstr(&hv_type_str, vstr);
}

// For buffers whose contents are known to be valid, such as the results that finish_like passes
// on; it differs from hv_obj_new_str_from_vstr only in leaving out the check.
hv_obj_t hv_obj_new_str_from_utf8_vstr(vstr_t *vstr) { return hv_obj_new_str_type_from_vstr(&hv_type_str, vstr); }

hv_obj_t hv_obj_new_bytes_from_vstr(vstr_t *vstr) { return hv_obj_new_str_type_from_vstr(&hv_type_bytes, vstr); }

hv_obj_t hv_obj_new_bytes(const uint8_t *data, size_t len) { return new_record(&hv_type_bytes, data, len); }

hv_obj_t hv_obj_new_bytes_of_zeros(size_t len) {
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    memset(vstr.buf, 0, len);
    return hv_obj_new_bytes_from_vstr(&vstr);
}

// Chooses the constructor by type: a str is checked for UTF-8 and may come back interned, a
// bytearray gets its own storage, and other types get a new record.
hv_obj_t hv_obj_new_str_of_type(const hv_obj_type_t *type, const uint8_t *data, size_t len) {
    if (type == &hv_type_str) {
        return hv_obj_new_str((const char *)data, len);
    }
    if (type == &hv_type_bytearray) {
        return hv_obj_new_bytearray(len, data);
    }
    return new_record(type, data, len);
}

// ---- Access ----

bool hv_obj_is_bytes_kind(hv_const_obj_t o) { return hv_obj_is_type(o, &hv_type_bytes) || is_bytearray(o); }

void hv_raise_bad_implicit_conversion(hv_obj_t self_in) {
    // The target named in the message is the opposite kind: a str argument is reported as not
    // convertible to bytes, and every other value as not convertible to str.
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
        (qstr)hv_obj_get_type_qstr(self_in), hv_obj_is_str(self_in) ? HV_QSTR_bytes : HV_QSTR_str);
}

const char *hv_obj_str_get_data(hv_obj_t self_in, size_t *len) {
    const uint8_t *data;
    if (text_data(self_in, &data, len)) {
        return (const char *)data;
    }
    if (hv_obj_is_obj(self_in) && self_in != HV_OBJ_NULL) {
        const hv_obj_type_t *t = hv_obj_get_type(self_in);
        // Having this operator in its slot identifies a type whose objects are laid out as
        // hv_obj_str_t. A type may therefore use hv_obj_str_binary_op only if it has that layout,
        // or the two reads below would hit other fields.
        if (HV_OBJ_TYPE_GET_SLOT_OR_NULL(t, binary_op) == hv_obj_str_binary_op) {
            const hv_obj_str_t *s = (const hv_obj_str_t *)self_in;
            *len = s->len;
            return (const char *)s->data;
        }
    }
    hv_obj_t n = native(self_in);
    // Recurses only when native found a different value, so a value that is no string at all
    // reaches the error and does not loop.
    if (n != self_in) {
        return hv_obj_str_get_data(n, len);
    }
    hv_raise_bad_implicit_conversion(self_in);
}

// The length is dropped, so a text containing a zero byte looks shorter to code that reads up to
// the terminator.
const char *hv_obj_str_get_str(hv_obj_t self_in) {
    size_t len;
    return hv_obj_str_get_data(self_in, &len);
}

qstr hv_obj_str_get_qstr(hv_obj_t self_in) {
    if (hv_obj_is_qstr(self_in)) {
        return hv_obj_qstr_value(self_in);
    }
    size_t len;
    const char *d = hv_obj_str_get_data(self_in, &len);
    return qstr_from_strn(d, len);
}

hv_obj_t hv_obj_str_intern_checked(hv_obj_t obj) { return hv_obj_new_qstr(hv_obj_str_get_qstr(obj)); }

size_t hv_obj_str_get_hash(hv_obj_t self_in) {
    if (hv_obj_is_qstr(self_in)) {
        return qstr_hash(hv_obj_qstr_value(self_in));
    }
    hv_obj_str_t *s = (hv_obj_str_t *)self_in;
    // Fills in the hash that was put off for texts over 255 bytes and keeps it in the record, so
    // later calls only read it. The value must be an interned string or a str or bytes record; a
    // derived-class instance has to be reduced to its native value first.
    if (s->hash == 0) {
        s->hash = hash_of(s->data, s->len);
    }
    return s->hash;
}

bool hv_obj_str_equal(hv_obj_t s1, hv_obj_t s2) {
    // Each text is interned once, so two interned strings are equal exactly when their words are.
    if (hv_obj_is_qstr(s1) && hv_obj_is_qstr(s2)) {
        return s1 == s2;
    }
    size_t h1 = hv_obj_is_qstr(s1) ? qstr_hash(hv_obj_qstr_value(s1)) : ((const hv_obj_str_t *)s1)->hash;
    size_t h2 = hv_obj_is_qstr(s2) ? qstr_hash(hv_obj_qstr_value(s2)) : ((const hv_obj_str_t *)s2)->hash;
    // Different hashes prove different texts, but only if both are known: a 0 means not computed,
    // and then the bytes decide. Equal hashes prove nothing either, so the length and the bytes
    // are still compared.
    if (h1 != 0 && h2 != 0 && h1 != h2) {
        return false;
    }
    size_t l1, l2;
    const char *d1 = hv_obj_str_get_data(s1, &l1);
    const char *d2 = hv_obj_str_get_data(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

hv_int_t hv_obj_str_get_buffer(hv_obj_t self_in, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    // Text is immutable, so a request for a writable buffer is refused with a non-zero result; 0
    // reports success. The cast below drops const, and holders of the buffer may only read from
    // it.
    if (flags & HV_BUFFER_WRITE) {
        return 1;
    }
    size_t len;
    bufinfo->buf = (void *)hv_obj_str_get_data(self_in, &len);
    bufinfo->len = len;
    bufinfo->typecode = 'B';
    return 0;
}

// ---- Operators ----

hv_obj_t hv_obj_str_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    // Formatting is settled before any operand data is fetched, because the right side holds the
    // values to format and can be of any type.
    if (op == HV_BINARY_OP_MODULO || op == HV_BINARY_OP_INPLACE_MODULO) {
        return hv_obj_str_modulo_format(lhs_in, rhs_in);
    }
    size_t llen;
    const uint8_t *ldata = get_data(lhs_in, &llen);
    const hv_obj_type_t *ltype = type_of(lhs_in);
    if (op == HV_BINARY_OP_MULTIPLY || op == HV_BINARY_OP_INPLACE_MULTIPLY || op == HV_BINARY_OP_REVERSE_MULTIPLY) {
        hv_int_t n;
        // A right operand that is not an integer gives null, meaning the operation is not
        // supported. A count below 1 gives the empty value: "ab" * -1 is "".
        if (!hv_obj_get_int_maybe(rhs_in, &n)) {
            return HV_OBJ_NULL;
        }
        if (n < 1 || llen == 0) {
            return empty_like(lhs_in);
        }
        vstr_t vstr;
        vstr_init_len(&vstr, hv_seq_multiply_len(llen, (size_t)n));
        hv_seq_multiply(ldata, 1, llen, (size_t)n, vstr.buf);
        return finish_like(lhs_in, &vstr);
    }
    // The right operand's bytes.
    const uint8_t *rdata;
    size_t rlen;
    // Operands of the same type are read directly. A str takes no other type: a containment test
    // raises an error and the other operators report "not supported". Bytes-like left operands
    // accept anything with a readable buffer.
    if (type_of(rhs_in) == ltype) {
        rdata = get_data(rhs_in, &rlen);
    } else if (ltype == &hv_type_str) {
        if (op == HV_BINARY_OP_CONTAINS) {
            hv_raise_bad_implicit_conversion(rhs_in);
        }
        return HV_OBJ_NULL;
    } else {
        hv_buffer_info_t bi;
        if (!hv_get_buffer(rhs_in, &bi, HV_BUFFER_READ)) {
            return HV_OBJ_NULL;
        }
        rdata = (const uint8_t *)bi.buf;
        rlen = bi.len;
    }
    switch (op) {
        case HV_BINARY_OP_LESS:
        case HV_BINARY_OP_MORE:
        case HV_BINARY_OP_LESS_EQUAL:
        case HV_BINARY_OP_MORE_EQUAL:
            return hv_obj_new_bool(hv_seq_cmp_bytes(op, ldata, llen, rdata, rlen));
        case HV_BINARY_OP_EQUAL:
            // Reached for bytes (str pairs are compared by the core through hv_obj_str_equal).
            return hv_obj_new_bool(llen == rlen && memcmp(ldata, rdata, llen) == 0);
        case HV_BINARY_OP_ADD:
        case HV_BINARY_OP_INPLACE_ADD: {
            // The right operand may stand in for the result only if it has the left one's type.
            // b"" + bytearray(b"x") must give bytes, so it goes on to the copy below.
            if (llen == 0 && type_of(rhs_in) == ltype) {
                return rhs_in;
            }
            if (rlen == 0) {
                return lhs_in;
            }
            vstr_t vstr;
            // The sum is formed in 64 bits and limited by init_exact. Where size_t has 32 bits,
            // two lengths adding up to 2^32 + 16 would otherwise wrap to a 16-byte buffer that the
            // copies overrun.
            init_exact(&vstr, (uint64_t)llen + rlen);
            memcpy(vstr.buf, ldata, llen);
            memcpy(vstr.buf + llen, rdata, rlen);
            return finish_like(lhs_in, &vstr);
        }
        case HV_BINARY_OP_CONTAINS:
            // The container is the left operand and the text looked for the right one, the reverse
            // of the source order in "b" in "abc". An empty text is found in everything.
            return hv_obj_new_bool(find_subbytes(ldata, llen, rdata, rlen, true) != nullptr);
        default:
            return HV_OBJ_NULL;
    }
}

// ---- Printing ----

bool hv_str_print_control_escape(const hv_print_t *print, unichar c) {
    // Handles only the three controls whose short escape is the same in Python and JSON literals.
    // The result tells the caller whether anything was written, so that it can fall back to its
    // own numeric form.
    const char *esc = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
    if (esc != nullptr) {
        hv_print_strn(print, esc, 2, 0, 0, 0);
    }
    return esc != nullptr;
}

void hv_str_print_quoted(const hv_print_t *print, const uint8_t *data, size_t len, bool is_bytes) {
    bool has_single = memchr(data, '\'', len) != nullptr;
    bool has_double = memchr(data, '"', len) != nullptr;
    // Double quotes are used only when they save escaping: it's prints as "it's". A text with both
    // kinds is put in single quotes, with its single quotes escaped.
    char quote = (has_single && !has_double) ? '"' : '\'';
    hv_printf(print, "%c", quote);
    const uint8_t *run = data;  // start of bytes not yet written that need no escape
    const uint8_t *top = data + len;
    for (const uint8_t *p = data; p < top; p++) {
        uint8_t c = *p;
        // Bytes from 0x80 up pass through in a str, where they belong to UTF-8 characters, but are
        // escaped in bytes. 0x7F is escaped in both.
        bool plain = c != (uint8_t)quote && c != '\\' && ((c >= 0x20 && c < 0x7F) || (!is_bytes && c >= 0x80));
        if (plain) {
            continue;
        }
        // Writes the pending plain bytes before the escape, so unescaped stretches go out in one
        // call and in order. For "ab\nc" the writes are ab, the escape, and c after the loop.
        if (p > run) {
            hv_print_strn(print, (const char *)run, (size_t)(p - run), 0, 0, 0);
        }
        run = p + 1;
        if (c == (uint8_t)quote || c == '\\') {
            hv_printf(print, "\\%c", c);
        } else if (!hv_str_print_control_escape(print, c)) {
            hv_printf(print, "\\x%02x", c);
        }
    }
    if (top > run) {
        hv_print_strn(print, (const char *)run, (size_t)(top - run), 0, 0, 0);
    }
    hv_printf(print, "%c", quote);
}

void hv_str_print_json(const hv_print_t *print, const uint8_t *data, size_t len) {
    hv_print_str(print, "\"");
    const uint8_t *run = data;
    const uint8_t *top = data + len;
    for (const uint8_t *p = data; p < top; p++) {
        uint8_t c = *p;
        // JSON requires escapes only for the double quote, the backslash and controls below 0x20.
        // Everything else, including the bytes of multi-byte characters, is written as it is.
        if (c != '"' && c != '\\' && c >= 0x20) {
            continue;
        }
        if (p > run) {
            hv_print_strn(print, (const char *)run, (size_t)(p - run), 0, 0, 0);
        }
        run = p + 1;
        if (c == '"' || c == '\\') {
            hv_printf(print, "\\%c", c);
        } else if (!hv_str_print_control_escape(print, c)) {
            hv_printf(print, "\\u%04x", c);
        }
    }
    if (top > run) {
        hv_print_strn(print, (const char *)run, (size_t)(top - run), 0, 0, 0);
    }
    hv_print_str(print, "\"");
}
