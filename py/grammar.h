// The grammar of the accepted language, one rule a line: DEF_RULE(name, kind, arguments...).
//
// Included several times by py/parse.h and py/parse.cpp with different definitions of DEF_RULE,
// DEF_RULE_SPECIAL, tok, rule and opt_rule to build the rule numbers and the parser's tables. The order
// is the rule numbering: rules 0..57 are the ones the compiler dispatches on, 58 is the constant-object
// node, 59..175 are auxiliary rules that never reach the compiler's dispatch.
//
// Kinds: AND (a sequence), AND_IDENT (an AND whose only non-null result is passed up instead of building a
// node), AND_BLANK (an AND with one extra null child, the compiler's slot for the scope it creates), OR (the
// first alternative that matches), LIST (item (sep item)*), ONE_OR_MORE (item item*, no separator) and
// LIST_WITH_END (LIST with an optional trailing separator). Arguments: tok(T) a token kind without its
// HV_TOKEN_ prefix, rule(r) a rule, opt_rule(r) an optional rule.
//
// No include guard: meant to be included more than once. One rule a line, as written: not reformatted.

// clang-format off
DEF_RULE(file_input, AND_IDENT, opt_rule(file_input_2))  // 0
DEF_RULE(file_input_2, ONE_OR_MORE, rule(file_input_3))  // 1
DEF_RULE(decorated, AND_IDENT, rule(decorators), rule(decorated_body))  // 2
DEF_RULE(funcdef, AND_BLANK, tok(KW_DEF), tok(NAME), tok(DEL_PAREN_OPEN), opt_rule(typedargslist), tok(DEL_PAREN_CLOSE), opt_rule(funcdefrettype), tok(DEL_COLON), rule(suite))  // 3
DEF_RULE(simple_stmt_2, LIST_WITH_END, rule(small_stmt), tok(DEL_SEMICOLON))  // 4
DEF_RULE(expr_stmt, AND, rule(testlist_star_expr), opt_rule(expr_stmt_2))  // 5
DEF_RULE(testlist_star_expr, LIST_WITH_END, rule(testlist_star_expr_2), tok(DEL_COMMA))  // 6
DEF_RULE(del_stmt, AND, tok(KW_DEL), rule(exprlist))  // 7
DEF_RULE(pass_stmt, AND, tok(KW_PASS))  // 8
DEF_RULE(break_stmt, AND, tok(KW_BREAK))  // 9
DEF_RULE(continue_stmt, AND, tok(KW_CONTINUE))  // 10
DEF_RULE(return_stmt, AND, tok(KW_RETURN), opt_rule(testlist))  // 11
DEF_RULE(yield_stmt, AND, rule(yield_expr))  // 12
DEF_RULE(raise_stmt, AND, tok(KW_RAISE), opt_rule(raise_stmt_arg))  // 13
DEF_RULE(import_name, AND, tok(KW_IMPORT), rule(dotted_as_names))  // 14
DEF_RULE(import_from, AND, tok(KW_FROM), rule(import_from_2), tok(KW_IMPORT), rule(import_from_3))  // 15
DEF_RULE(global_stmt, AND, tok(KW_GLOBAL), rule(name_list))  // 16
DEF_RULE(nonlocal_stmt, AND, tok(KW_NONLOCAL), rule(name_list))  // 17
DEF_RULE(assert_stmt, AND, tok(KW_ASSERT), rule(test), opt_rule(assert_stmt_extra))  // 18
DEF_RULE(async_stmt, AND, tok(KW_ASYNC), rule(async_stmt_2))  // 19
DEF_RULE(if_stmt, AND, tok(KW_IF), rule(namedexpr_test), tok(DEL_COLON), rule(suite), opt_rule(if_stmt_elif_list), opt_rule(else_stmt))  // 20
DEF_RULE(while_stmt, AND, tok(KW_WHILE), rule(namedexpr_test), tok(DEL_COLON), rule(suite), opt_rule(else_stmt))  // 21
DEF_RULE(for_stmt, AND, tok(KW_FOR), rule(exprlist), tok(KW_IN), rule(testlist), tok(DEL_COLON), rule(suite), opt_rule(else_stmt))  // 22
DEF_RULE(try_stmt, AND, tok(KW_TRY), tok(DEL_COLON), rule(suite), rule(try_stmt_2))  // 23
DEF_RULE(with_stmt, AND, tok(KW_WITH), rule(with_stmt_list), tok(DEL_COLON), rule(suite))  // 24
DEF_RULE(suite_block_stmts, ONE_OR_MORE, rule(stmt))  // 25
DEF_RULE(namedexpr_test, AND_IDENT, rule(test), opt_rule(namedexpr_test_2))  // 26
DEF_RULE(test_if_expr, AND_IDENT, rule(or_test), opt_rule(test_if_else))  // 27
DEF_RULE(lambdef, AND_BLANK, tok(KW_LAMBDA), opt_rule(varargslist), tok(DEL_COLON), rule(test))  // 28
DEF_RULE(lambdef_nocond, AND_BLANK, tok(KW_LAMBDA), opt_rule(varargslist), tok(DEL_COLON), rule(test_nocond))  // 29
DEF_RULE(or_test, LIST, rule(and_test), tok(KW_OR))  // 30
DEF_RULE(and_test, LIST, rule(not_test), tok(KW_AND))  // 31
DEF_RULE(not_test_2, AND, tok(KW_NOT), rule(not_test))  // 32
DEF_RULE(comparison, LIST, rule(expr), rule(comp_op))  // 33
DEF_RULE(star_expr, AND, tok(OP_STAR), rule(expr))  // 34
DEF_RULE(expr, LIST, rule(xor_expr), tok(OP_PIPE))  // 35
DEF_RULE(xor_expr, LIST, rule(and_expr), tok(OP_CARET))  // 36
DEF_RULE(and_expr, LIST, rule(shift_expr), tok(OP_AMPERSAND))  // 37
DEF_RULE(shift_expr, LIST, rule(arith_expr), rule(shift_op))  // 38
DEF_RULE(arith_expr, LIST, rule(term), rule(arith_op))  // 39
DEF_RULE(term, LIST, rule(factor), rule(term_op))  // 40
DEF_RULE(factor_2, AND_IDENT, rule(factor_op), rule(factor))  // 41
DEF_RULE(power, AND_IDENT, rule(atom_expr), opt_rule(power_dbl_star))  // 42
DEF_RULE(atom_expr_await, AND, tok(KW_AWAIT), rule(atom), opt_rule(atom_expr_trailers))  // 43
DEF_RULE(atom_expr_normal, AND_IDENT, rule(atom), opt_rule(atom_expr_trailers))  // 44
DEF_RULE(atom_paren, AND, tok(DEL_PAREN_OPEN), opt_rule(atom_2b), tok(DEL_PAREN_CLOSE))  // 45
DEF_RULE(atom_bracket, AND, tok(DEL_BRACKET_OPEN), opt_rule(testlist_comp), tok(DEL_BRACKET_CLOSE))  // 46
DEF_RULE(atom_brace, AND, tok(DEL_BRACE_OPEN), opt_rule(dictorsetmaker), tok(DEL_BRACE_CLOSE))  // 47
DEF_RULE(trailer_paren, AND, tok(DEL_PAREN_OPEN), opt_rule(arglist), tok(DEL_PAREN_CLOSE))  // 48
DEF_RULE(trailer_bracket, AND, tok(DEL_BRACKET_OPEN), rule(subscriptlist), tok(DEL_BRACKET_CLOSE))  // 49
DEF_RULE(trailer_period, AND, tok(DEL_PERIOD), tok(NAME))  // 50
DEF_RULE(subscriptlist, LIST_WITH_END, rule(subscript), tok(DEL_COMMA))  // 51
DEF_RULE(subscript_2, AND_IDENT, rule(test), opt_rule(subscript_3))  // 52
DEF_RULE(subscript_3, AND, tok(DEL_COLON), opt_rule(subscript_3b))  // 53
DEF_RULE(testlist, LIST_WITH_END, rule(test), tok(DEL_COMMA))  // 54
DEF_RULE(dictorsetmaker_item, AND_IDENT, rule(test), opt_rule(generic_colon_test))  // 55
DEF_RULE(classdef, AND_BLANK, tok(KW_CLASS), tok(NAME), opt_rule(classdef_2), tok(DEL_COLON), rule(suite))  // 56
DEF_RULE(yield_expr, AND, tok(KW_YIELD), opt_rule(yield_arg))  // 57
DEF_RULE_SPECIAL(const_object)  // 58
DEF_RULE(generic_colon_test, AND_IDENT, tok(DEL_COLON), rule(test))  // 59
DEF_RULE(generic_equal_test, AND_IDENT, tok(DEL_EQUAL), rule(test))  // 60
DEF_RULE(single_input, OR, tok(NEWLINE), rule(simple_stmt), rule(compound_stmt))  // 61
DEF_RULE(file_input_3, OR, tok(NEWLINE), rule(stmt))  // 62
DEF_RULE(eval_input, AND_IDENT, rule(testlist), opt_rule(eval_input_2))  // 63
DEF_RULE(eval_input_2, AND, tok(NEWLINE))  // 64
DEF_RULE(decorator, AND, tok(OP_AT), rule(dotted_name), opt_rule(trailer_paren), tok(NEWLINE))  // 65
DEF_RULE(decorators, ONE_OR_MORE, rule(decorator))  // 66
DEF_RULE(decorated_body, OR, rule(classdef), rule(funcdef), rule(async_funcdef))  // 67
DEF_RULE(async_funcdef, AND, tok(KW_ASYNC), rule(funcdef))  // 68
DEF_RULE(funcdefrettype, AND_IDENT, tok(DEL_MINUS_MORE), rule(test))  // 69
DEF_RULE(typedargslist, LIST_WITH_END, rule(typedargslist_item), tok(DEL_COMMA))  // 70
DEF_RULE(typedargslist_item, OR, rule(typedargslist_name), rule(typedargslist_star), rule(typedargslist_dbl_star))  // 71
DEF_RULE(typedargslist_name, AND_IDENT, tok(NAME), opt_rule(generic_colon_test), opt_rule(generic_equal_test))  // 72
DEF_RULE(typedargslist_star, AND, tok(OP_STAR), opt_rule(tfpdef))  // 73
DEF_RULE(typedargslist_dbl_star, AND, tok(OP_DBL_STAR), tok(NAME), opt_rule(generic_colon_test))  // 74
DEF_RULE(tfpdef, AND, tok(NAME), opt_rule(generic_colon_test))  // 75
DEF_RULE(varargslist, LIST_WITH_END, rule(varargslist_item), tok(DEL_COMMA))  // 76
DEF_RULE(varargslist_item, OR, rule(varargslist_name), rule(varargslist_star), rule(varargslist_dbl_star))  // 77
DEF_RULE(varargslist_name, AND_IDENT, tok(NAME), opt_rule(generic_equal_test))  // 78
DEF_RULE(varargslist_star, AND, tok(OP_STAR), opt_rule(vfpdef))  // 79
DEF_RULE(varargslist_dbl_star, AND, tok(OP_DBL_STAR), tok(NAME))  // 80
DEF_RULE(vfpdef, AND_IDENT, tok(NAME))  // 81
DEF_RULE(stmt, OR, rule(compound_stmt), rule(simple_stmt))  // 82
DEF_RULE(simple_stmt, AND_IDENT, rule(simple_stmt_2), tok(NEWLINE))  // 83
DEF_RULE(small_stmt, OR, rule(del_stmt), rule(pass_stmt), rule(flow_stmt), rule(import_stmt), rule(global_stmt), rule(nonlocal_stmt), rule(assert_stmt), rule(expr_stmt))  // 84
DEF_RULE(expr_stmt_2, OR, rule(annassign), rule(expr_stmt_augassign), rule(expr_stmt_assign_list))  // 85
DEF_RULE(expr_stmt_augassign, AND_IDENT, rule(augassign), rule(expr_stmt_6))  // 86
DEF_RULE(expr_stmt_assign_list, ONE_OR_MORE, rule(expr_stmt_assign))  // 87
DEF_RULE(expr_stmt_assign, AND_IDENT, tok(DEL_EQUAL), rule(expr_stmt_6))  // 88
DEF_RULE(expr_stmt_6, OR, rule(yield_expr), rule(testlist_star_expr))  // 89
DEF_RULE(testlist_star_expr_2, OR, rule(star_expr), rule(test))  // 90
DEF_RULE(annassign, AND, tok(DEL_COLON), rule(test), opt_rule(expr_stmt_assign))  // 91
DEF_RULE(augassign, OR, tok(DEL_PLUS_EQUAL), tok(DEL_MINUS_EQUAL), tok(DEL_STAR_EQUAL), tok(DEL_AT_EQUAL), tok(DEL_SLASH_EQUAL), tok(DEL_PERCENT_EQUAL), tok(DEL_AMPERSAND_EQUAL), tok(DEL_PIPE_EQUAL), tok(DEL_CARET_EQUAL), tok(DEL_DBL_LESS_EQUAL), tok(DEL_DBL_MORE_EQUAL), tok(DEL_DBL_STAR_EQUAL), tok(DEL_DBL_SLASH_EQUAL))  // 92
DEF_RULE(flow_stmt, OR, rule(break_stmt), rule(continue_stmt), rule(return_stmt), rule(raise_stmt), rule(yield_stmt))  // 93
DEF_RULE(raise_stmt_arg, AND_IDENT, rule(test), opt_rule(raise_stmt_from))  // 94
DEF_RULE(raise_stmt_from, AND_IDENT, tok(KW_FROM), rule(test))  // 95
DEF_RULE(import_stmt, OR, rule(import_name), rule(import_from))  // 96
DEF_RULE(import_from_2, OR, rule(dotted_name), rule(import_from_2b))  // 97
DEF_RULE(import_from_2b, AND_IDENT, rule(one_or_more_period_or_ellipsis), opt_rule(dotted_name))  // 98
DEF_RULE(import_from_3, OR, tok(OP_STAR), rule(import_as_names_paren), rule(import_as_names))  // 99
DEF_RULE(import_as_names_paren, AND_IDENT, tok(DEL_PAREN_OPEN), rule(import_as_names), tok(DEL_PAREN_CLOSE))  // 100
DEF_RULE(one_or_more_period_or_ellipsis, ONE_OR_MORE, rule(period_or_ellipsis))  // 101
DEF_RULE(period_or_ellipsis, OR, tok(DEL_PERIOD), tok(ELLIPSIS))  // 102
DEF_RULE(import_as_name, AND, tok(NAME), opt_rule(as_name))  // 103
DEF_RULE(dotted_as_name, AND_IDENT, rule(dotted_name), opt_rule(as_name))  // 104
DEF_RULE(as_name, AND_IDENT, tok(KW_AS), tok(NAME))  // 105
DEF_RULE(import_as_names, LIST_WITH_END, rule(import_as_name), tok(DEL_COMMA))  // 106
DEF_RULE(dotted_as_names, LIST, rule(dotted_as_name), tok(DEL_COMMA))  // 107
DEF_RULE(dotted_name, LIST, tok(NAME), tok(DEL_PERIOD))  // 108
DEF_RULE(name_list, LIST, tok(NAME), tok(DEL_COMMA))  // 109
DEF_RULE(assert_stmt_extra, AND_IDENT, tok(DEL_COMMA), rule(test))  // 110
DEF_RULE(compound_stmt, OR, rule(if_stmt), rule(while_stmt), rule(for_stmt), rule(try_stmt), rule(with_stmt), rule(funcdef), rule(classdef), rule(decorated), rule(async_stmt))  // 111
DEF_RULE(async_stmt_2, OR, rule(funcdef), rule(with_stmt), rule(for_stmt))  // 112
DEF_RULE(if_stmt_elif_list, ONE_OR_MORE, rule(if_stmt_elif))  // 113
DEF_RULE(if_stmt_elif, AND, tok(KW_ELIF), rule(namedexpr_test), tok(DEL_COLON), rule(suite))  // 114
DEF_RULE(try_stmt_2, OR, rule(try_stmt_except_and_more), rule(try_stmt_finally))  // 115
DEF_RULE(try_stmt_except_and_more, AND_IDENT, rule(try_stmt_except_list), opt_rule(else_stmt), opt_rule(try_stmt_finally))  // 116
DEF_RULE(try_stmt_except, AND, tok(KW_EXCEPT), opt_rule(try_stmt_as_name), tok(DEL_COLON), rule(suite))  // 117
DEF_RULE(try_stmt_as_name, AND_IDENT, rule(test), opt_rule(as_name))  // 118
DEF_RULE(try_stmt_except_list, ONE_OR_MORE, rule(try_stmt_except))  // 119
DEF_RULE(try_stmt_finally, AND, tok(KW_FINALLY), tok(DEL_COLON), rule(suite))  // 120
DEF_RULE(else_stmt, AND_IDENT, tok(KW_ELSE), tok(DEL_COLON), rule(suite))  // 121
DEF_RULE(with_stmt_list, LIST, rule(with_item), tok(DEL_COMMA))  // 122
DEF_RULE(with_item, AND_IDENT, rule(test), opt_rule(with_item_as))  // 123
DEF_RULE(with_item_as, AND_IDENT, tok(KW_AS), rule(expr))  // 124
DEF_RULE(suite, OR, rule(suite_block), rule(simple_stmt))  // 125
DEF_RULE(suite_block, AND_IDENT, tok(NEWLINE), tok(INDENT), rule(suite_block_stmts), tok(DEDENT))  // 126
DEF_RULE(namedexpr_test_2, AND_IDENT, tok(OP_ASSIGN), rule(test))  // 127
DEF_RULE(test, OR, rule(lambdef), rule(test_if_expr))  // 128
DEF_RULE(test_if_else, AND, tok(KW_IF), rule(or_test), tok(KW_ELSE), rule(test))  // 129
DEF_RULE(test_nocond, OR, rule(lambdef_nocond), rule(or_test))  // 130
DEF_RULE(not_test, OR, rule(not_test_2), rule(comparison))  // 131
DEF_RULE(comp_op, OR, tok(OP_LESS), tok(OP_MORE), tok(OP_DBL_EQUAL), tok(OP_LESS_EQUAL), tok(OP_MORE_EQUAL), tok(OP_NOT_EQUAL), tok(KW_IN), rule(comp_op_not_in), rule(comp_op_is))  // 132
DEF_RULE(comp_op_not_in, AND, tok(KW_NOT), tok(KW_IN))  // 133
DEF_RULE(comp_op_is, AND, tok(KW_IS), opt_rule(comp_op_is_not))  // 134
DEF_RULE(comp_op_is_not, AND, tok(KW_NOT))  // 135
DEF_RULE(shift_op, OR, tok(OP_DBL_LESS), tok(OP_DBL_MORE))  // 136
DEF_RULE(arith_op, OR, tok(OP_PLUS), tok(OP_MINUS))  // 137
DEF_RULE(term_op, OR, tok(OP_STAR), tok(OP_AT), tok(OP_SLASH), tok(OP_PERCENT), tok(OP_DBL_SLASH))  // 138
DEF_RULE(factor, OR, rule(factor_2), rule(power))  // 139
DEF_RULE(factor_op, OR, tok(OP_PLUS), tok(OP_MINUS), tok(OP_TILDE))  // 140
DEF_RULE(atom_expr, OR, rule(atom_expr_await), rule(atom_expr_normal))  // 141
DEF_RULE(atom_expr_trailers, ONE_OR_MORE, rule(trailer))  // 142
DEF_RULE(power_dbl_star, AND_IDENT, tok(OP_DBL_STAR), rule(factor))  // 143
DEF_RULE(atom, OR, tok(NAME), tok(INTEGER), tok(FLOAT_OR_IMAG), tok(STRING), tok(BYTES), tok(ELLIPSIS), tok(KW_NONE), tok(KW_TRUE), tok(KW_FALSE), rule(atom_paren), rule(atom_bracket), rule(atom_brace))  // 144
DEF_RULE(atom_2b, OR, rule(yield_expr), rule(testlist_comp))  // 145
DEF_RULE(testlist_comp, AND_IDENT, rule(testlist_comp_2), opt_rule(testlist_comp_3))  // 146
DEF_RULE(testlist_comp_2, OR, rule(star_expr), rule(namedexpr_test))  // 147
DEF_RULE(testlist_comp_3, OR, rule(comp_for), rule(testlist_comp_3b))  // 148
DEF_RULE(testlist_comp_3b, AND_IDENT, tok(DEL_COMMA), opt_rule(testlist_comp_3c))  // 149
DEF_RULE(testlist_comp_3c, LIST_WITH_END, rule(testlist_comp_2), tok(DEL_COMMA))  // 150
DEF_RULE(trailer, OR, rule(trailer_paren), rule(trailer_bracket), rule(trailer_period))  // 151
DEF_RULE(subscript, OR, rule(subscript_3), rule(subscript_2))  // 152
DEF_RULE(subscript_3b, OR, rule(subscript_3c), rule(subscript_3d))  // 153
DEF_RULE(subscript_3c, AND, tok(DEL_COLON), opt_rule(test))  // 154
DEF_RULE(subscript_3d, AND_IDENT, rule(test), opt_rule(sliceop))  // 155
DEF_RULE(sliceop, AND, tok(DEL_COLON), opt_rule(test))  // 156
DEF_RULE(exprlist, LIST_WITH_END, rule(exprlist_2), tok(DEL_COMMA))  // 157
DEF_RULE(exprlist_2, OR, rule(star_expr), rule(expr))  // 158
DEF_RULE(dictorsetmaker, AND_IDENT, rule(dictorsetmaker_item), opt_rule(dictorsetmaker_tail))  // 159
DEF_RULE(dictorsetmaker_tail, OR, rule(comp_for), rule(dictorsetmaker_list))  // 160
DEF_RULE(dictorsetmaker_list, AND, tok(DEL_COMMA), opt_rule(dictorsetmaker_list2))  // 161
DEF_RULE(dictorsetmaker_list2, LIST_WITH_END, rule(dictorsetmaker_item), tok(DEL_COMMA))  // 162
DEF_RULE(classdef_2, AND_IDENT, tok(DEL_PAREN_OPEN), opt_rule(arglist), tok(DEL_PAREN_CLOSE))  // 163
DEF_RULE(arglist, LIST_WITH_END, rule(arglist_2), tok(DEL_COMMA))  // 164
DEF_RULE(arglist_2, OR, rule(arglist_star), rule(arglist_dbl_star), rule(argument))  // 165
DEF_RULE(arglist_star, AND, tok(OP_STAR), rule(test))  // 166
DEF_RULE(arglist_dbl_star, AND, tok(OP_DBL_STAR), rule(test))  // 167
DEF_RULE(argument, AND_IDENT, rule(test), opt_rule(argument_2))  // 168
DEF_RULE(argument_2, OR, rule(comp_for), rule(generic_equal_test), rule(argument_3))  // 169
DEF_RULE(argument_3, AND, tok(OP_ASSIGN), rule(test))  // 170
DEF_RULE(comp_iter, OR, rule(comp_for), rule(comp_if))  // 171
DEF_RULE(comp_for, AND_BLANK, tok(KW_FOR), rule(exprlist), tok(KW_IN), rule(or_test), opt_rule(comp_iter))  // 172
DEF_RULE(comp_if, AND, tok(KW_IF), rule(test_nocond), opt_rule(comp_iter))  // 173
DEF_RULE(yield_arg, OR, rule(yield_arg_from), rule(testlist))  // 174
DEF_RULE(yield_arg_from, AND, tok(KW_FROM), rule(test))  // 175
// clang-format on
