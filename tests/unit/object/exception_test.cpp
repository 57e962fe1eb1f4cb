// Exception objects: raising with messages, degrading when the heap is short, tracebacks, attributes,
// printing of exception values and of tracebacks with chains and limits, the pending exception.
#include <gtest/gtest.h>

#include <string>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/object/core_test_support.h"

namespace {

using Exceptions = CoreTest;

// Renders exactly what the runtime would print for an uncaught exception, chained exceptions
// included. The default limit 0 prints every traceback entry; a positive limit keeps that many
// outermost frames and a negative one that many innermost frames.
std::string print_exception(hv_obj_t exc, hv_int_t limit = 0) {
    return printed_by([&](const hv_print_t *p) { hv_obj_print_exception_with_limit(p, exc, limit); });
}

std::string printed(hv_obj_t o, hv_print_kind_t kind) { return printed_obj(o, kind); }

// Each lambda runs under catch_raise's own handler, which hands back a fresh Raised, so no type or
// message carries over from the case before.
TEST_F(Exceptions, RaiseHelpersGiveTypeAndMessage) {
    Raised r = catch_raise([] { hv_raise_ValueError(HV_ERROR_TEXT("extra keyword arguments given")); });
    EXPECT_EQ(r.type, &hv_type_ValueError);
    EXPECT_EQ(r.message, "extra keyword arguments given");
    r = catch_raise([] {
        // The casts fix the argument type: values passed through a variable argument list aren't
        // converted to what %q reads.
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)HV_QSTR_value,
            (qstr)HV_QSTR_int, (qstr)HV_QSTR_NoneType);
    });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "value must be of type int, not NoneType");
    // A null message means no arguments at all, which differs from one empty string argument;
    // n_args tells the two apart, while the message text would be empty for both.
    r = catch_raise([] { hv_raise_msg(&hv_type_RuntimeError, nullptr); });
    EXPECT_EQ(r.type, &hv_type_RuntimeError);
    EXPECT_EQ(r.n_args, 0u);
    r = catch_raise([] { hv_raise_ZeroDivisionError(); });
    EXPECT_EQ(r.type, &hv_type_ZeroDivisionError);
    EXPECT_EQ(r.message, "division by zero");
    r = catch_raise([] { hv_raise_recursion_depth(); });
    EXPECT_EQ(r.message, "maximum recursion depth exceeded");
    r = catch_raise([] { hv_raise_msg_str(&hv_type_OSError, "100% sure"); });
    EXPECT_EQ(r.message, "100% sure");  // inserted as text, not as a format
    // The error number becomes the single argument instead of a message, so the argument count is
    // checked here and not the text.
    r = catch_raise([] { hv_raise_OSError(5); });
    EXPECT_EQ(r.type, &hv_type_OSError);
    EXPECT_EQ(r.n_args, 1u);
    // HV_OBJ_NULL stands for "no value" and must not be stored as an argument, or code reading the
    // arguments would meet a null object.
    r = catch_raise([] { hv_raise_StopIteration(HV_OBJ_NULL); });
    EXPECT_EQ(r.type, &hv_type_StopIteration);
    EXPECT_EQ(r.n_args, 0u);
}

// Looks into the message object itself, because code that reads str objects relies on both the
// terminator after the text and a hash that matches the bytes.
TEST_F(Exceptions, MessageTextIsTerminatedAndHashed) {
    hv_obj_t exc = hv_obj_new_exception_msg_varg(
        &hv_type_ValueError, HV_ERROR_TEXT("%q length must be %d-%d"), (qstr)HV_QSTR_key, 1, 64);
    // Reading through this pointer needs a real str object in the tuple; an interned string would
    // be a tagged word and not an address.
    hv_obj_str_t *s = (hv_obj_str_t *)hv_obj_exception_get_native(exc)->args->items[0];
    EXPECT_EQ(s->base.type, &hv_type_str);
    // This std::string constructor stops at the first zero byte, so the comparison holds only if a
    // terminator directly follows the 23 characters.
    EXPECT_EQ(std::string((const char *)s->data), "key length must be 1-64");
    EXPECT_EQ(s->hash, qstr_compute_hash(s->data, s->len));
}

// Each allocation of exception creation failing in turn: the exception is still made, with less.
TEST_F(Exceptions, CreationDegradesInsteadOfRaisingMemoryError) {
    // One call shared by all cases, so the allocations come in the same order each time: str
    // object, text buffer, exception record, argument tuple. The number given to
    // gc_debug_fail_after picks which of them fails.
    auto make = [] {
        return hv_obj_new_exception_msg_varg(
            &hv_type_ValueError, HV_ERROR_TEXT("%q must be >= %d"), (qstr)HV_QSTR_count, 3);
    };
    gc_debug_fail_after(1);  // the str object
    hv_obj_t e1 = make();
    // Losing the message must not change the type, since handlers match on it.
    EXPECT_EQ(hv_obj_get_type(e1), &hv_type_ValueError);
    EXPECT_EQ(hv_obj_exception_get_native(e1)->args->len, 0u);

    gc_debug_fail_after(2);  // the text buffer: an empty message
    hv_obj_t e2 = make();
    EXPECT_EQ(exception_message(e2), "");
    // The argument is still there but empty, unlike the first case, where the str object itself
    // was missing and the tuple stayed empty.
    EXPECT_EQ(hv_obj_exception_get_native(e2)->args->len, 1u);

    gc_debug_fail_after(3);  // the exception record: the emergency object
    hv_obj_t e3 = make();
    // Compared by address: the fallback is a single object inside the VM state, not a heap block.
    // A later exception that falls back too would reuse the same storage, so e3 is checked before
    // the next one is made.
    EXPECT_EQ(e3, (hv_obj_t)&HV_STATE_VM(hv_emergency_exception_obj));
    EXPECT_EQ(hv_obj_get_type(e3), &hv_type_ValueError);
    EXPECT_EQ(exception_message(e3), "count must be >= 3");

    gc_debug_fail_after(4);  // the argument tuple: no arguments
    hv_obj_t e4 = make();
    EXPECT_EQ(hv_obj_exception_get_native(e4)->args->len, 0u);
    // Zero switches the injected failure off, so that allocations after this point work normally.
    gc_debug_fail_after(0);
}

// The text buffer is sized from the format string, not from the result, so long arguments have to
// make it grow while formatting runs. "%s" starts with 3 bytes, while 300 characters and a
// terminator need 301.
TEST_F(Exceptions, LongMessagesGrowTheirBuffer) {
    std::string text(300, 'z');
    hv_obj_t full = hv_obj_new_exception_msg_varg(&hv_type_ValueError, HV_ERROR_TEXT("%s"), text.c_str());
    EXPECT_EQ(exception_message(full), text);
    // Formatting with arguments longer than the format itself.
    hv_obj_t blockers = hv_obj_new_exception_msg_varg(
        &hv_type_ValueError, HV_ERROR_TEXT("%q length must be %d-%d"), (qstr)HV_QSTR_key, 123456, -7);
    // The format has 23 characters and the result 28, so growth is needed here too. The double
    // hyphen is the format's own hyphen followed by the sign of -7.
    EXPECT_EQ(exception_message(blockers), "key length must be 123456--7");
}

// When the text buffer can neither grow in place nor move, the message is cut at the buffer's end.
TEST_F(Exceptions, MessageIsCutWhenItsBufferCannotGrow) {
    // Blocks 0 and 1 free, block 2 taken: the str object and the text buffer land in 0 and 1, and the
    // buffer can only grow by moving.
    void *first = m_malloc(16);
    void *second = m_malloc(16);
    // The pointer is volatile and read again at the end, so the compiler can't drop it while the
    // block has to stay taken.
    void *volatile blocker = m_malloc(16);
    // Freed only after the blocker has its place; freed earlier, the blocker could have landed in
    // one of these two holes and left the space behind the buffer open.
    m_free(first);
    m_free(second);
    std::string text(300, 'z');
    // Counted from here, the str object is allocation 1 and the text buffer 2, which makes the
    // attempt to move the buffer number 3.
    gc_debug_fail_after(3);  // the move
    hv_obj_t cut = hv_obj_new_exception_msg_varg(&hv_type_ValueError, HV_ERROR_TEXT("%s"), text.c_str());
    gc_debug_fail_after(0);
    EXPECT_EQ(exception_message(cut), "zz");  // "%s" gave a buffer of 3 bytes, one kept for the terminator
    EXPECT_NE(blocker, nullptr);
}

// The injected failure hits m_malloc's own request, the first allocation after arming. Raising
// then has to build an exception while memory is short, and the message must still name the
// requested size.
TEST_F(Exceptions, RaisingMemoryErrorWhenTheHeapFailsStillWorks) {
    gc_debug_fail_after(1);
    Raised r = catch_raise([] { m_malloc(100); });
    EXPECT_EQ(r.type, &hv_type_MemoryError);
    EXPECT_EQ(r.message, "memory allocation failed, allocating 100 bytes");
}

// A traceback is a flat array with three values per entry: file, line and block name. Entry i
// starts at index 3 * i, so the line of the fourth entry is values[10].
TEST_F(Exceptions, TracebackEntriesGrowAndAreDroppedWithoutMemory) {
    hv_obj_t exc = hv_obj_new_exception(&hv_type_ValueError);
    size_t n, *values;
    hv_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n, 0u);
    for (size_t line = 1; line <= 4; line++) {
        hv_obj_exception_add_traceback(exc, HV_QSTR__lt_stdin_gt_, line, HV_QSTR__lt_module_gt_);
    }
    hv_obj_exception_get_traceback(exc, &n, &values);
    // Asserted, not just expected, because the reads below would run past the array if it were
    // shorter.
    ASSERT_EQ(n, 12u);
    EXPECT_EQ(values[0], (size_t)HV_QSTR__lt_stdin_gt_);
    EXPECT_EQ(values[1], 1u);
    EXPECT_EQ(values[10], 4u);
    // Whether a fifth entry needs new memory depends on the spare room left by earlier growth.
    // With room, n becomes 15; without, the entry is dropped and n stays 12. The checks accept
    // both but never a partly written entry.
    gc_debug_fail_after(1);
    hv_obj_exception_add_traceback(exc, HV_QSTR__lt_stdin_gt_, 5, 0);  // growth fails: dropped
    hv_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n % 3, 0u);
    EXPECT_LE(n, 15u);
    gc_debug_fail_after(0);
    hv_obj_exception_clear_traceback(exc);
    hv_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n, 0u);
}

// Covers the first entry, where no array exists yet. Unlike a failed growth, a failed first
// allocation falls back to the record in the VM state, so the innermost line number survives.
TEST_F(Exceptions, TracebackUsesTheEmergencyRecordWithoutMemory) {
    hv_obj_t exc = hv_obj_new_exception(&hv_type_ValueError);
    gc_debug_fail_after(1);
    hv_obj_exception_add_traceback(exc, HV_QSTR__lt_stdin_gt_, 7, 0);
    gc_debug_fail_after(0);
    EXPECT_EQ(hv_obj_exception_get_native(exc)->traceback, &HV_STATE_VM(hv_emergency_traceback_obj));
    size_t n, *values;
    hv_obj_exception_get_traceback(exc, &n, &values);
    // One complete entry of three values; asserted because values[1] is read next.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(values[1], 7u);
}

// The walk goes up through parent types, so KeyError matches LookupError and Exception but not its
// sibling IndexError.
TEST_F(Exceptions, MatchingFollowsTheHierarchy) {
    hv_obj_t e = hv_obj_new_exception(&hv_type_KeyError);
    EXPECT_TRUE(hv_obj_exception_match(e, &hv_type_LookupError));
    EXPECT_TRUE(hv_obj_exception_match(e, &hv_type_Exception));
    EXPECT_FALSE(hv_obj_exception_match(e, &hv_type_IndexError));
    // The first operand may be an exception type instead of an instance; the type is then matched
    // directly.
    EXPECT_TRUE(hv_obj_exception_match(HV_OBJ_FROM_PTR(&hv_type_TimeoutError), &hv_type_OSError));
    EXPECT_TRUE(hv_obj_is_exception_type(HV_OBJ_FROM_PTR(&hv_type_SystemExit)));
    EXPECT_FALSE(hv_obj_is_exception_type(HV_OBJ_FROM_PTR(&hv_type_bool)));
    EXPECT_TRUE(hv_obj_is_exception_instance(e));
    EXPECT_FALSE(hv_obj_is_exception_instance(hv_const_none));
    // An exception without arguments has None as its value; otherwise the value is the first
    // argument, as the StopIteration case shows.
    EXPECT_EQ(hv_obj_exception_get_value(e), hv_const_none);
    hv_obj_t s = hv_obj_new_exception_arg1(&hv_type_StopIteration, hv_obj_new_small_int(3));
    EXPECT_EQ(hv_obj_exception_get_value(s), hv_obj_new_small_int(3));
}

// The two counts passed are positional arguments first, keywords second: (0, 1) is refused with
// TypeError, while (2, 0) stores both values.
TEST_F(Exceptions, ConstructorTakesNoKeywords) {
    hv_obj_t args[2] = {hv_obj_new_small_int(1), hv_obj_new_small_int(2)};
    Raised r = catch_raise([&] { hv_obj_exception_make_new(&hv_type_ValueError, 0, 1, args); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "function doesn't take keyword arguments");
    hv_obj_t e = hv_obj_exception_make_new(&hv_type_ValueError, 2, 0, args);
    EXPECT_EQ(hv_obj_exception_get_native(e)->args->len, 2u);
    hv_obj_t none = hv_obj_exception_make_new(&hv_type_ValueError, 0, 0, nullptr);
    // Without arguments the shared constant tuple is used, so the addresses can be compared. The
    // null argument pointer is fine because the count is 0.
    EXPECT_EQ(hv_obj_exception_get_native(none)->args, &hv_const_empty_tuple_obj);
}

// One function serves loads and stores, told apart by what dest[0] holds on entry: HV_OBJ_NULL
// asks for a load and HV_OBJ_SENTINEL for a store of dest[1].
TEST_F(Exceptions, AttributesReadAndWritten) {
    hv_obj_t a[3] = {hv_obj_new_small_int(2), hv_obj_new_qstr(HV_QSTR_key), hv_obj_new_qstr(HV_QSTR_value)};
    hv_obj_t os = hv_obj_new_exception_args(&hv_type_OSError, 3, a);
    // An attribute that isn't handled leaves dest[0] at HV_OBJ_NULL, so a null result means "not
    // found here" and None means "present but unset".
    auto load = [](hv_obj_t o, qstr attr) {
        hv_obj_t dest[2] = {HV_OBJ_NULL, HV_OBJ_NULL};
        hv_obj_exception_attr(o, attr, dest);
        return dest[0];
    };
    EXPECT_EQ(load(os, HV_QSTR_errno), a[0]);
    EXPECT_EQ(load(os, HV_QSTR_strerror), a[1]);
    EXPECT_EQ(load(os, HV_QSTR_filename), a[2]);
    // errno, strerror and filename are the arguments at positions 0, 1 and 2; with only three
    // arguments this one reads as None and doesn't fail.
    EXPECT_EQ(load(os, HV_QSTR_filename2), hv_const_none);
    EXPECT_EQ(load(os, HV_QSTR___cause__), hv_const_none);
    EXPECT_EQ(load(os, HV_QSTR___suppress_context__), hv_const_false);
    EXPECT_EQ(load(os, HV_QSTR___traceback__), hv_const_none);
    hv_obj_t ve = hv_obj_new_exception(&hv_type_ValueError);
    EXPECT_EQ(load(ve, HV_QSTR_errno), HV_OBJ_NULL);  // only OSError has it
    EXPECT_EQ(load(ve, HV_QSTR_value), HV_OBJ_NULL);  // only StopIteration has it

    // A handled store reports success by setting dest[0] to HV_OBJ_NULL. If the sentinel is still
    // there, the attribute was not taken, and the helper answers false.
    auto store = [](hv_obj_t o, qstr attr, hv_obj_t value) {
        hv_obj_t dest[2] = {HV_OBJ_SENTINEL, value};
        hv_obj_exception_attr(o, attr, dest);
        return dest[0] == HV_OBJ_NULL;
    };
    EXPECT_TRUE(store(ve, HV_QSTR___context__, os));
    EXPECT_EQ(load(ve, HV_QSTR___context__), os);
    EXPECT_FALSE(hv_obj_exception_get_native(ve)->suppress_context);
    // Storing a cause sets suppress_context even when the cause is None, which is how "raise ...
    // from None" hides the context. Storing __context__ above left the flag alone.
    EXPECT_TRUE(store(ve, HV_QSTR___cause__, hv_const_none));
    EXPECT_TRUE(hv_obj_exception_get_native(ve)->suppress_context);
    Raised r = catch_raise([&] { store(ve, HV_QSTR___cause__, hv_obj_new_small_int(5)); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "__cause__ must be of type BaseException or None, not int");
    r = catch_raise([&] { store(ve, HV_QSTR___traceback__, hv_obj_new_small_int(5)); });
    EXPECT_EQ(r.message, "__traceback__ must be of type traceback or None, not int");
    EXPECT_FALSE(store(ve, HV_QSTR_args, hv_const_none));  // not handled: normal lookup goes on
}

// PRINT_EXC puts the type name and ": " before the value, and the separator stays even when there
// is no argument. PRINT_STR gives the value alone.
TEST_F(Exceptions, PrintedValues) {
    hv_obj_t bare = hv_obj_new_exception(&hv_type_KeyError);
    EXPECT_EQ(printed(bare, PRINT_EXC), "KeyError: ");
    EXPECT_EQ(printed(bare, PRINT_STR), "");
    hv_obj_t x = hv_obj_new_exception_arg1(&hv_type_ValueError, hv_obj_new_qstr(HV_QSTR_key));
    EXPECT_EQ(printed(x, PRINT_EXC), "ValueError: key");
    EXPECT_EQ(printed(x, PRINT_STR), "key");
    // The subclass flag drops the type name but keeps the separator, so a caller can print its own
    // name first. The cast is needed because combining two enum values with | gives an integer in
    // C++.
    EXPECT_EQ(printed(x, (hv_print_kind_t)(PRINT_EXC | PRINT_EXC_SUBCLASS)), ": key");
}

// A chain of three frames: <stdin> line 1 (outermost) calls f (line 2), which calls g (line 3, raises).
hv_obj_t exception_with_three_frames(const hv_obj_type_t *type) {
    hv_obj_t exc = hv_obj_new_exception(type);
    // Entries go in innermost first, the order in which an unwinding exception passes through its
    // frames, so the printer has to walk them backwards to show the outermost first.
    hv_obj_exception_add_traceback(exc, HV_QSTR__lt_stdin_gt_, 3, HV_QSTR_get);
    hv_obj_exception_add_traceback(exc, HV_QSTR__lt_stdin_gt_, 2, HV_QSTR_find);
    hv_obj_exception_add_traceback(exc, HV_QSTR__lt_stdin_gt_, 1, HV_QSTR__lt_module_gt_);
    return exc;
}

// Header and entries with a block name end in "\r\n", while the closing line with the type ends in
// "\n"; the expected strings keep that difference.
TEST_F(Exceptions, TracebackPrintsOutermostFirst) {
    hv_obj_t exc = exception_with_three_frames(&hv_type_ValueError);
    EXPECT_EQ(print_exception(exc),
        "Traceback (most recent call last):\r\n"
        "  File \"<stdin>\", line 1, in <module>\r\n"
        "  File \"<stdin>\", line 2, in find\r\n"
        "  File \"<stdin>\", line 3, in get\r\n"
        "ValueError: \n");
    EXPECT_EQ(print_exception(exc, 1),
        "Traceback (most recent call last):\r\n"
        "  File \"<stdin>\", line 1, in <module>\r\n"
        "ValueError: \n");
    EXPECT_EQ(print_exception(exc, -1),
        "Traceback (most recent call last):\r\n"
        "  File \"<stdin>\", line 3, in get\r\n"
        "ValueError: \n");
    // A negative limit counts from the innermost frame outward.
    EXPECT_EQ(print_exception(exc, -2),
        "Traceback (most recent call last):\r\n"
        "  File \"<stdin>\", line 3, in get\r\n"
        "  File \"<stdin>\", line 2, in find\r\n"
        "ValueError: \n");
    // A limit larger than the number of entries is cut to what exists: 10 and 0 both print all
    // three.
    EXPECT_EQ(print_exception(exc, 10), print_exception(exc, 0));
    // An oversized negative limit is cut the same way but keeps the innermost-first order, so it
    // doesn't equal the output for limit 0.
    EXPECT_EQ(print_exception(exc, -10),
        "Traceback (most recent call last):\r\n"
        "  File \"<stdin>\", line 3, in get\r\n"
        "  File \"<stdin>\", line 2, in find\r\n"
        "  File \"<stdin>\", line 1, in <module>\r\n"
        "ValueError: \n");
    // Without a block name only "\n" ends the entry.
    hv_obj_t nob = hv_obj_new_exception(&hv_type_KeyError);
    hv_obj_exception_add_traceback(nob, HV_QSTR__lt_stdin_gt_, 9, 0);
    EXPECT_EQ(print_exception(nob), "Traceback (most recent call last):\r\n  File \"<stdin>\", line 9\nKeyError: \n");
    // Without traceback entries the header line is left out as well.
    EXPECT_EQ(print_exception(hv_obj_new_exception(&hv_type_KeyError)), "KeyError: \n");
}

// The links hold native exception records, not object words, hence the conversion on both sides.
// The linked exception is printed before the one that refers to it, so the newest comes last.
TEST_F(Exceptions, ChainedExceptionsPrintFirstWithTheirJoiningText) {
    hv_obj_t first = hv_obj_new_exception(&hv_type_KeyError);
    hv_obj_t second = hv_obj_new_exception(&hv_type_ValueError);
    hv_obj_exception_get_native(second)->context = hv_obj_exception_get_native(first);
    EXPECT_EQ(print_exception(second),
        "KeyError: \n\nDuring handling of the above exception, another exception occurred:\n\nValueError: \n");
    // The context link is still set here, so the output also shows that a cause wins over the
    // context. Writing the fields directly bypasses the attribute store, which would have set
    // suppress_context, so the next line does it by hand.
    hv_obj_exception_get_native(second)->cause = hv_obj_exception_get_native(first);
    hv_obj_exception_get_native(second)->suppress_context = true;
    EXPECT_EQ(print_exception(second),
        "KeyError: \n\nThe above exception was the direct cause of the following exception:\n\nValueError: \n");
}

// Two exceptions that are each other's context form a loop. Following the links without a stop
// would never end, so the printer has to break it and still print both.
TEST_F(Exceptions, ExceptionChainedToItselfTerminates) {
    hv_obj_t a = hv_obj_new_exception(&hv_type_KeyError);
    hv_obj_t b = hv_obj_new_exception(&hv_type_ValueError);
    hv_obj_exception_get_native(a)->context = hv_obj_exception_get_native(b);
    hv_obj_exception_get_native(b)->context = hv_obj_exception_get_native(a);
    std::string s = print_exception(a);
    EXPECT_NE(s.find("ValueError"), std::string::npos);
    // "KeyError: \n" is 11 characters long; the exception that was asked for must come last.
    EXPECT_EQ(s.substr(s.size() - 11), "KeyError: \n");
    // The shortest loop, one exception linked to itself.
    hv_obj_exception_get_native(a)->context = hv_obj_exception_get_native(a);
    EXPECT_EQ(print_exception(a).substr(0, 10), "KeyError: ");
}

// The interrupt exception is a preallocated object in the VM state, so scheduling it only has to
// store its address as pending. It needs its type set before first use.
TEST_F(Exceptions, PendingKeyboardInterruptIsRaisedOrCleared) {
    hv_obj_exception_initialize0(&HV_STATE_VM(hv_kbd_exception), &hv_type_KeyboardInterrupt);
    hv_sched_keyboard_interrupt();
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), (hv_obj_t)&HV_STATE_VM(hv_kbd_exception));
    // False drops the pending exception without raising it.
    hv_handle_pending(false);
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
    // Scheduled a second time because the call above emptied the slot.
    hv_sched_keyboard_interrupt();
    Raised r = catch_raise([] { hv_handle_pending(true); });
    EXPECT_EQ(r.type, &hv_type_KeyboardInterrupt);
    // The slot has to be empty once the exception is raised, or the next check would raise the
    // same interrupt again.
    EXPECT_EQ(HV_STATE_THREAD(hv_pending_exception), HV_OBJ_NULL);
    r = catch_raise([] { hv_handle_pending(true); });  // nothing pending
    EXPECT_EQ(r.type, nullptr);
}

}  // namespace
