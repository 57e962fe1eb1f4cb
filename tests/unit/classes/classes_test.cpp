// Class records: the slots and flags a class statement builds, instance sizes, and __del__ found through a
// class by the heap's finaliser path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string.h>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

// A native type with a constructor and a protocol slot, to derive classes from.
const int test_protocol = 0;
hv_obj_t proto_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)n_args;
    (void)n_kw;
    (void)args;
    hv_obj_base_t *o = (hv_obj_base_t *)m_malloc(sizeof(hv_obj_base_t));
    o->type = type;
    return HV_OBJ_FROM_PTR(o);
}
HV_DEFINE_CONST_OBJ_TYPE(proto_type, HV_QSTR_object, 0, make_new, proto_make_new, protocol, &test_protocol);

// A native type with a read/write property whose accessors record what they were handed.
hv_obj_t last_accessor_self = HV_OBJ_NULL;
hv_obj_t prop_get(hv_obj_t self) {
    last_accessor_self = self;
    return hv_obj_new_small_int(7);
}
hv_obj_t prop_set(hv_obj_t self, hv_obj_t value) {
    (void)value;
    last_accessor_self = self;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(prop_get_obj, prop_get);
HV_DEFINE_CONST_FUN_OBJ_2(prop_set_obj, prop_set);
const hv_obj_property_t prop_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&prop_get_obj), HV_ROM_PTR(&prop_set_obj), hv_const_none}};
const hv_rom_map_elem_t prop_type_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_value), HV_ROM_PTR(&prop_obj)},
};
HV_DEFINE_CONST_DICT(prop_type_locals, prop_type_locals_table);
HV_DEFINE_CONST_OBJ_TYPE(
    prop_type, HV_QSTR_object, TYPEFLAG_SPECIAL_ACCESSORS, make_new, proto_make_new, locals_dict, &prop_type_locals);

int del_count = 0;
hv_obj_t count_del(hv_obj_t self) {
    (void)self;
    ++del_count;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(count_del_obj, count_del);

class Classes : public ::testing::Test {
protected:
    void SetUp() override {
        heap_test_use_this_thread_stack();
        heap = aligned_alloc(16, 128 * 1024);
        gc_init(heap, (uint8_t *)heap + 128 * 1024);
        pystack = aligned_alloc(16, 8192);
        hv_pystack_init(pystack, (uint8_t *)pystack + 8192);
        hv_init();
        hv_store_global(qstr_from_str("Proto"), HV_OBJ_FROM_PTR(&proto_type));
        hv_store_global(qstr_from_str("count_del"), HV_OBJ_FROM_PTR(&count_del_obj));
        hv_store_global(qstr_from_str("WithProp"), HV_OBJ_FROM_PTR(&prop_type));
        last_accessor_self = HV_OBJ_NULL;
        del_count = 0;
    }
    void TearDown() override {
        gc_deinit();
        free(heap);
        free(pystack);
    }

    // Runs `src` in the main namespace; true when it ran without an uncaught exception.
    bool run(const char *src) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str("test.py"), src, strlen(src), 0);
            hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, hv_globals_get(), hv_locals_get());
            nlr_pop();
            return true;
        }
        hv_obj_print_exception(&hv_plat_print, (hv_obj_t)nlr.ret_val);
        return false;
    }
    const hv_obj_type_t *cls(const char *name) {
        hv_obj_t o = hv_load_global(qstr_from_str(name));
        EXPECT_TRUE(hv_obj_is_type(o, &hv_type_type));
        return (const hv_obj_type_t *)o;
    }

    void *heap = nullptr;
    void *pystack = nullptr;
};

size_t slot_count(const hv_obj_type_t *t) {
    const uint8_t *idx = &t->slot_index_make_new;
    size_t n = 0;
    for (size_t i = 0; i < HV_OBJ_TYPE_NUM_SLOTS; i++) {
        n += idx[i] != 0;
    }
    return n;
}

TEST_F(Classes, RecordsHoldTenSlotsThenTheParentThenTheFirstBasesProtocol) {
    ASSERT_TRUE(run("class A: pass\nclass B(A): pass\nclass P(Proto): pass\nclass Q(A, P): pass\n"));
    const hv_obj_type_t *a = cls("A"), *b = cls("B"), *p = cls("P"), *q = cls("Q");
    EXPECT_EQ(slot_count(a), 10u);
    EXPECT_FALSE(HV_OBJ_TYPE_HAS_SLOT(a, parent));
    EXPECT_EQ(a->slot_index_locals_dict, 10);
    EXPECT_EQ(slot_count(b), 11u);
    EXPECT_EQ(HV_OBJ_TYPE_GET_SLOT(b, parent), (const void *)a);
    EXPECT_EQ(b->slot_index_parent, 11);
    EXPECT_EQ(slot_count(p), 12u);
    EXPECT_EQ(p->slot_index_protocol, 12);
    EXPECT_EQ(HV_OBJ_TYPE_GET_SLOT(p, protocol), (const void *)&test_protocol);
    // Only the first base passes its protocol on; several bases are kept as their tuple.
    EXPECT_EQ(slot_count(q), 11u);
    EXPECT_TRUE(hv_obj_is_type((hv_obj_t)HV_OBJ_TYPE_GET_SLOT(q, parent), &hv_type_tuple));
    // 20 bytes of header and 4 per slot, in 16-byte blocks: 60 and 64 take four blocks, 68 five.
    EXPECT_EQ(gc_nbytes(a), 64u);
    EXPECT_EQ(gc_nbytes(b), 64u);
    EXPECT_EQ(gc_nbytes(p), 80u);
}

TEST_F(Classes, FlagsOfAClassTheirSubclassedMarkAndInheritedSpecialAccessors) {
    ASSERT_TRUE(run("class A: pass\n"));
    EXPECT_EQ(cls("A")->flags, 0x021C);
    ASSERT_TRUE(
        run("class B(A):\n    @property\n    def p(self): return 1\nclass C(B): pass\n"
            "class S:\n    def __setattr__(self, n, v): pass\n"));
    EXPECT_EQ(cls("A")->flags, 0x021C | TYPEFLAG_SUBCLASSED);
    EXPECT_TRUE(cls("B")->flags & TYPEFLAG_SPECIAL_ACCESSORS);
    EXPECT_TRUE(cls("C")->flags & TYPEFLAG_SPECIAL_ACCESSORS);
    EXPECT_TRUE(cls("S")->flags & TYPEFLAG_SPECIAL_ACCESSORS);
    EXPECT_FALSE(cls("A")->flags & TYPEFLAG_SPECIAL_ACCESSORS);
    // A property added later to a class without subclasses sets the flag there.
    ASSERT_TRUE(run("class D: pass\nD.q = property(lambda self: 2)\n"));
    EXPECT_TRUE(cls("D")->flags & TYPEFLAG_SPECIAL_ACCESSORS);
}

TEST_F(Classes, InstancesAreOneBlockOrTwoWithANativeSubObject) {
    ASSERT_TRUE(run("class A: pass\nclass L(list): pass\na = A()\nl = L([1])\n"));
    hv_obj_t a = hv_load_global(qstr_from_str("a"));
    hv_obj_t l = hv_load_global(qstr_from_str("l"));
    EXPECT_EQ(gc_nbytes(a), 16u);
    EXPECT_EQ(gc_nbytes(l), 32u);  // 20 bytes
    hv_obj_t native = hv_obj_cast_to_native_base(l, HV_OBJ_FROM_PTR(&hv_type_list));
    EXPECT_TRUE(hv_obj_is_type(native, &hv_type_list));
    EXPECT_EQ(native, ((hv_obj_instance_t *)l)->subobj[0]);
    EXPECT_EQ(hv_obj_cast_to_native_base(a, HV_OBJ_FROM_PTR(&hv_type_list)), HV_OBJ_NULL);
}

TEST_F(Classes, NativeAccessorsAndMethodsOfANativeBaseGetTheNativeSubObject) {
    ASSERT_TRUE(
        run("class P(WithProp):\n    @property\n    def mine(self): return self\n"
            "p = P()\nv = p.value\n"));
    hv_obj_t p = hv_load_global(qstr_from_str("p"));
    hv_obj_t native = ((hv_obj_instance_t *)p)->subobj[0];
    ASSERT_TRUE(hv_obj_is_type(native, &prop_type));
    EXPECT_EQ(hv_load_global(qstr_from_str("v")), hv_obj_new_small_int(7));
    EXPECT_EQ(last_accessor_self, native);
    last_accessor_self = HV_OBJ_NULL;
    ASSERT_TRUE(run("p.value = 1\nmine = p.mine\n"));
    EXPECT_EQ(last_accessor_self, native);
    EXPECT_EQ(hv_load_global(qstr_from_str("mine")), p);  // a Python accessor gets the instance
    // A list method bound through a subclass instance is bound to the native list.
    ASSERT_TRUE(run("class L(list): pass\nl = L([1])\nm = l.append\n"));
    hv_obj_bound_meth_t *m = (hv_obj_bound_meth_t *)hv_load_global(qstr_from_str("m"));
    EXPECT_EQ(m->self, ((hv_obj_instance_t *)hv_load_global(qstr_from_str("l")))->subobj[0]);
}

TEST_F(Classes, FinaliserOfAClassTypedObjectFindsDelThroughTheBasesAndPlainInstancesHaveNone) {
    ASSERT_TRUE(
        run("class A:\n    pass\n"
            "class B:\n    def __del__(self): count_del(self)\n"
            "class C(A, B):\n    def __getattr__(self, n): count_del(self)\n"
            "plain = C()\n"));
    // An object of the class allocated with a finaliser, as a native constructor handed the class would.
    hv_obj_instance_t *o =
        (hv_obj_instance_t *)hv_obj_malloc_with_finaliser_helper(sizeof(hv_obj_instance_t), cls("C"));
    hv_map_init(&o->members, 0);
    gc_sweep_all();
    // __del__ (in the second base) ran once, for the finalised object only; __getattr__ was not asked.
    EXPECT_EQ(del_count, 1);
}

}  // namespace
