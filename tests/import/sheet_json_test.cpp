// SPDX-License-Identifier: Zlib
// The sprite-sheet reader's JSON: where a text stops being JSON (the
// line and column an editor jumps to), how a value is written in a
// message, and which problem is reported when a text has several. The
// messages are those the reader gave when nlohmann-json 3.11 parsed the
// sheets, each taken from that reader on the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "sheet_json.h"

namespace {

using namespace std::string_literals;

// One row of the table: the sheet text and the exact message it must give. Both are std::string
// rather than char pointers because some texts hold a NUL, and the s suffix takes the literal's
// full length. "{\x00}"s is three bytes long, so the reader meets the NUL at column 2 and the row
// expects 1:2. As a plain C string it would shrink to "{" and test the early end instead.
struct json_case {
  // Bytes outside ASCII and control characters are written as hex escapes. A hex escape in C++
  // takes as many hex digits as follow it, so a literal is split where the next character is
  // itself one: "a\x01" "b" is three bytes, while "a\x01b" would be read with the single escape
  // \x01b. Keep these splits when a row is reformatted.
  std::string text, why;  // why is empty when the sheet is read
};

// Positions count from 1, and columns count bytes: a tab is one column and a byte-order mark
// three. An error is placed on the last byte read of the token that fails, not on its start. In
// {"frames": 1e400} the number covers columns 12 to 16 and the row expects 1:16; a stray true at
// columns 16 to 19 gives 1:19. A text that ends too early is reported one past its last byte, so
// "{" gives 1:2. New rows must follow the same count.
const json_case cases[] = {
    // Nothing, or a root that is not an object.
    {""s, "t.json:1:1: not valid JSON (the text ends too early)"s},
    {" "s, "t.json:1:2: not valid JSON (the text ends too early)"s},
    {"\n\n  "s, "t.json:3:3: not valid JSON (the text ends too early)"s},
    {"{"s, "t.json:1:2: not valid JSON (the text ends too early)"s},
    {"{ \"frames\": [ }"s, "t.json:1:15: not valid JSON"s},
    {"{ \"frames\": [\n"s, "t.json:2:1: not valid JSON (the text ends too early)"s},
    {"[1, 2]"s, "t.json: expected an object with \"frames\", found [1,2]"s},
    {"\"text\""s, "t.json: expected an object with \"frames\", found \"text\""s},
    {"12"s, "t.json: expected an object with \"frames\", found 12"s},
    {"-0"s, "t.json: expected an object with \"frames\", found 0"s},
    {"-0.0"s, "t.json: expected an object with \"frames\", found -0.0"s},
    {"null"s, "t.json: expected an object with \"frames\", found null"s},
    {"true"s, "t.json: expected an object with \"frames\", found true"s},
    {"{}"s, "t.json: frames: missing: the file has no \"frames\""s},
    // Numbers: how each is read and written back, and where one is not JSON.
    {"{\"frames\": 1e400}"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": -1e400}"s, "t.json:1:17: not valid JSON"s},
    {"{\"frames\": 1e-400}"s, "t.json: frames: expected an array or an object, found 0.0"s},
    {"{\"frames\": -1e-400}"s, "t.json: frames: expected an array or an object, found -0.0"s},
    {"{\"frames\": 100.5}"s, "t.json: frames: expected an array or an object, found 100.5"s},
    {"{\"frames\": 1e2}"s, "t.json: frames: expected an array or an object, found 100.0"s},
    {"{\"frames\": 1.50}"s, "t.json: frames: expected an array or an object, found 1.5"s},
    {"{\"frames\": -0.0}"s, "t.json: frames: expected an array or an object, found -0.0"s},
    {"{\"frames\": -0}"s, "t.json: frames: expected an array or an object, found 0"s},
    {"{\"frames\": 1e300}"s, "t.json: frames: expected an array or an object, found 1e+300"s},
    {"{\"frames\": 1e-7}"s, "t.json: frames: expected an array or an object, found 1e-07"s},
    {"{\"frames\": 123456789012345678901234567890}"s,
     "t.json: frames: expected an array or an object, found 1.2345678901234568e+29"s},
    {"{\"frames\": 0.1}"s, "t.json: frames: expected an array or an object, found 0.1"s},
    {"{\"frames\": 5e-324}"s, "t.json: frames: expected an array or an object, found 5e-324"s},
    {"{\"frames\": 2e-324}"s, "t.json: frames: expected an array or an object, found 0.0"s},
    {"{\"frames\": 3e-324}"s, "t.json: frames: expected an array or an object, found 5e-324"s},
    {"{\"frames\": 2.4703282292062327e-324}"s, "t.json: frames: expected an array or an object, found 0.0"s},
    {"{\"frames\": 2.4703282292062328e-324}"s, "t.json: frames: expected an array or an object, found 5e-324"s},
    {"{\"frames\": 0.500000000000000166533453693773481063544750213623046875}"s,
     "t.json: frames: expected an array or an object, found 0.5000000000000002"s},
    {"{\"frames\": 0.500000000000000055511151231257827021181583404541015625}"s,
     "t.json: frames: expected an array or an object, found 0.5"s},
    {"{\"frames\": 0.500000000000000055511151231257827021181583404541015625000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000001}"s,
     "t.json: frames: expected an array or an object, found 0.5000000000000001"s},
    {"{\"frames\": 9007199254740993.0}"s,
     "t.json: frames: expected an array or an object, found 9.007199254740992e+15"s},
    {"{\"frames\": 9007199254740995.0}"s,
     "t.json: frames: expected an array or an object, found 9.007199254740996e+15"s},
    {"{\"frames\": 9007199254740993.00000000000000000001}"s,
     "t.json: frames: expected an array or an object, found 9.007199254740994e+15"s},
    {"{\"frames\": 9007199254740993e0}"s,
     "t.json: frames: expected an array or an object, found 9.007199254740992e+15"s},
    {"{\"frames\": 1e23}"s, "t.json: frames: expected an array or an object, found 9.999999999999999e+22"s},
    {"{\"frames\": 8.98846567431158e307}"s,
     "t.json: frames: expected an array or an object, found 8.98846567431158e+307"s},
    {"{\"frames\": 0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000024703282"
     "292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886"
     "546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457"
     "678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766"
     "465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951"
     "340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881"
     "879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994"
     "968324049705821028513185451396213837722826145437693412532098591327667236328125}"s,
     "t.json: frames: expected an array or an object, found 2.470328229206e-311"s},
    {"{\"frames\": 1.7976931348623157e308}"s,
     "t.json: frames: expected an array or an object, found 1.7976931348623157e+308"s},
    {"{\"frames\": 1.7976931348623158e308}"s,
     "t.json: frames: expected an array or an object, found 1.7976931348623157e+308"s},
    {"{\"frames\": 1.7976931348623159e308}"s, "t.json:1:33: not valid JSON"s},
    {"{\"frames\": 17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720"
     "709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027006"
     "9855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791}"s,
     "t.json: frames: expected an array or an object, found 1.7976931348623157e+308"s},
    {"{\"frames\": 17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720"
     "709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027006"
     "9855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792}"s,
     "t.json:1:320: not valid JSON"s},
    {"{\"frames\": 18446744073709551615}"s,
     "t.json: frames: expected an array or an object, found 18446744073709551615"s},
    {"{\"frames\": 18446744073709551616}"s,
     "t.json: frames: expected an array or an object, found 1.8446744073709552e+19"s},
    {"{\"frames\": -9223372036854775808}"s,
     "t.json: frames: expected an array or an object, found -9223372036854775808"s},
    {"{\"frames\": -9223372036854775809}"s,
     "t.json: frames: expected an array or an object, found -9.223372036854776e+18"s},
    {"{\"frames\": 9223372036854775808}"s,
     "t.json: frames: expected an array or an object, found 9223372036854775808"s},
    {"{\"frames\": 00}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": 01}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": -01}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": 1.}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": 1.e5}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": .5}"s, "t.json:1:12: not valid JSON"s},
    {"{\"frames\": -}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": -a}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": 1e}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": 1e+}"s, "t.json:1:15: not valid JSON"s},
    {"{\"frames\": 1e+x}"s, "t.json:1:15: not valid JSON"s},
    {"{\"frames\": 1E-2}"s, "t.json: frames: expected an array or an object, found 0.01"s},
    {"{\"frames\": 1e0001}"s, "t.json: frames: expected an array or an object, found 10.0"s},
    {"{\"frames\": 0e0}"s, "t.json: frames: expected an array or an object, found 0.0"s},
    {"{\"frames\": -0e-0}"s, "t.json: frames: expected an array or an object, found -0.0"s},
    {"{\"frames\": 1.0e1000000000000000000000}"s, "t.json:1:37: not valid JSON"s},
    {"{\"frames\": 0.0000000000000000000000000000000000000000001e-1000000000000000}"s,
     "t.json: frames: expected an array or an object, found 0.0"s},
    {"{\"frames\": 123456789012345.6}"s, "t.json: frames: expected an array or an object, found 123456789012345.6"s},
    {"{\"frames\": 1e15}"s, "t.json: frames: expected an array or an object, found 1e+15"s},
    {"{\"frames\": 1e16}"s, "t.json: frames: expected an array or an object, found 1e+16"s},
    {"{\"frames\": 1e-4}"s, "t.json: frames: expected an array or an object, found 0.0001"s},
    {"{\"frames\": 1e-5}"s, "t.json: frames: expected an array or an object, found 1e-05"s},
    {"{\"frames\": 0.00012}"s, "t.json: frames: expected an array or an object, found 0.00012"s},
    {"{\"frames\": 999999999999999.9}"s, "t.json: frames: expected an array or an object, found 999999999999999.9"s},
    {"{\"frames\": 9999999999999999}"s, "t.json: frames: expected an array or an object, found 9999999999999999"s},
    {"{\"frames\": 1x}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": tru}"s, "t.json:1:15: not valid JSON"s},
    {"{\"frames\": truex}"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": nul}"s, "t.json:1:15: not valid JSON"s},
    {"{\"frames\": fals}"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": t"s, "t.json:1:13: not valid JSON (the text ends too early)"s},
    {"{\"frames\": True}"s, "t.json:1:12: not valid JSON"s},
    // Strings: escapes, control characters and UTF-8 as they are read and shown.
    {"{\"frames\": \"a\\\"b\\c\\/d\\be\\ff\ng\rh\ti\"}"s, "t.json:1:18: not valid JSON"s},
    {"{\"frames\": \"\\u0001\\u001f\\u007f\\u0080\\u00e9\\u20ac\\ud83d\\ude00\"}"s,
     "t.json: frames: expected an array or an object, found \"\\u0001\\u001f\x7f\xc2\x80\xc3\xa9\xe2\x82\xac\xf0\x9f"
     "\x98\x80\""s},
    {"{\"frames\": \"\\ud83d\"}"s, "t.json:1:19: not valid JSON"s},
    {"{\"frames\": \"\\ud83dx\"}"s, "t.json:1:19: not valid JSON"s},
    {"{\"frames\": \"\\ud83d\\x\"}"s, "t.json:1:20: not valid JSON"s},
    {"{\"frames\": \"\\ud83d\\u0041\"}"s, "t.json:1:24: not valid JSON"s},
    {"{\"frames\": \"\\ude00\"}"s, "t.json:1:18: not valid JSON"s},
    {"{\"frames\": \"\\u12\"}"s, "t.json:1:17: not valid JSON"s},
    {"{\"frames\": \"\\u12g4\"}"s, "t.json:1:17: not valid JSON"s},
    {"{\"frames\": \"\\q\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"a\x01"
     "b\"}"s,
     "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"a\x1f"
     "b\"}"s,
     "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"a\x7f"
     "b\"}"s,
     "t.json: frames: expected an array or an object, found \"a\x7f"
     "b\""s},
    {"{\"frames\": \"\xc3\xa9\"}"s, "t.json: frames: expected an array or an object, found \"\xc3\xa9\""s},
    {"{\"frames\": \"\xc3\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"\xc3x\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"\xc0\x80\"}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": \"\xc1\xbf\"}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": \"\xe0\x80\x80\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"\xe0\xa0\x80\"}"s, "t.json: frames: expected an array or an object, found \"\xe0\xa0\x80\""s},
    {"{\"frames\": \"\xed\xa0\x80\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"\xed\x9f\xbf\"}"s, "t.json: frames: expected an array or an object, found \"\xed\x9f\xbf\""s},
    {"{\"frames\": \"\xef\xbf\xbf\"}"s, "t.json: frames: expected an array or an object, found \"\xef\xbf\xbf\""s},
    {"{\"frames\": \"\xf0\x8f\xbf\xbf\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"\xf0\x90\x80\x80\"}"s,
     "t.json: frames: expected an array or an object, found \"\xf0\x90\x80\x80\""s},
    {"{\"frames\": \"\xf4\x8f\xbf\xbf\"}"s,
     "t.json: frames: expected an array or an object, found \"\xf4\x8f\xbf\xbf\""s},
    {"{\"frames\": \"\xf4\x90\x80\x80\"}"s, "t.json:1:14: not valid JSON"s},
    {"{\"frames\": \"\xf5\x80\x80\x80\"}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": \"\x80\"}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": \"\xff\"}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": \"abc"s, "t.json:1:16: not valid JSON (the text ends too early)"s},
    {"{\"frames\": \"abc\\"s, "t.json:1:17: not valid JSON (the text ends too early)"s},
    {"{\"frames\": \"abcdefghijklmnopqrstuvwxyz0123456789abcdefghij\"}"s,
     "t.json: frames: expected an array or an object, found \"abcdefghijklmnopqrstuvwxyz0123456789..."s},
    {"{\"frames\": \"abcdefghijklmnopqrstuvwxyz01234\\u00e9\\u00e9\\u00e9\\u00e9\"}"s,
     "t.json: frames: expected an array or an object, found \"abcdefghijklmnopqrstuvwxyz01234\xc3\xa9\xc3\xa9\xc3..."s},
    // Arrays and objects: shown compactly in the file's order, and where one is not JSON.
    {"{\"frames\": {\"a\": [1, 2, {\"b\": null}], \"c\": \"x\"}}"s,
     "t.json: frames[\"a\"]: expected an object, found [1,2,{\"b\":null}]"s},
    {"{\"frames\": [[1, 2.5, -3], {}, [], {\"k\": true}]}"s,
     "t.json: frames[0]: expected an object, found [1,2.5,-3]"s},
    {"{\"frames\": [[]]}"s, "t.json: frames[0]: expected an object, found []"s},
    {"{\"frames\": {\"k\": 1, \"a\": [1, 2]}}"s, "t.json: frames[\"k\"]: expected an object, found 1"s},
    {"{\"frames\": {\"k\": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22]}}"s,
     "t.json: frames[\"k\"]: expected an object, found [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,..."s},
    {"{\"frames\": [1] }"s, "t.json: frames[0]: expected an object, found 1"s},
    {"{\"frames\": [1] ] }"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": [1 2]}"s, "t.json:1:15: not valid JSON"s},
    {"{\"frames\": [1,]}"s, "t.json:1:15: not valid JSON"s},
    {"{\"frames\": [,1]}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": {,}}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": {\"a\" 1}}"s, "t.json:1:17: not valid JSON"s},
    {"{\"frames\": {\"a\": 1,}}"s, "t.json:1:20: not valid JSON"s},
    {"{\"frames\": {\"a\": 1 \"b\": 2}}"s, "t.json:1:22: not valid JSON"s},
    {"{\"frames\": {1: 2}}"s, "t.json:1:13: not valid JSON"s},
    {"{\"frames\": {\"a\":}}"s, "t.json:1:17: not valid JSON"s},
    {"{\"frames\" : \"x\" , }"s, "t.json:1:19: not valid JSON"s},
    {"{\"frames\": []} x"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": []} {}"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": []} 1"s, "t.json:1:16: not valid JSON"s},
    {"{\"frames\": []} \"s\""s, "t.json:1:18: not valid JSON"s},
    {"{\"frames\": []} true"s, "t.json:1:19: not valid JSON"s},
    // A NUL ends the text; a byte-order mark may begin it.
    {"{\"frames\": []}\x00 trailing"s, "t.json: frames: no frame"s},
    {"{\"frames\": []\x00}"s, "t.json:1:14: not valid JSON"s},
    {"{\x00}"s, "t.json:1:2: not valid JSON"s},
    {"\x00"s, "t.json:1:1: not valid JSON"s},
    {"\xef\xbb\xbf{\"frames\": []}"s, "t.json: frames: no frame"s},
    {"\xef\xbb\xbf"s, "t.json:1:4: not valid JSON (the text ends too early)"s},
    {"\xef\xbb"s, "t.json:1:3: not valid JSON (the text ends too early)"s},
    {"\xef"s, "t.json:1:2: not valid JSON (the text ends too early)"s},
    {"\xefx"s, "t.json:1:2: not valid JSON"s},
    {"\xef\xbbx"s, "t.json:1:3: not valid JSON"s},
    {" \xef\xbb\xbf{\"frames\": []}"s, "t.json:1:2: not valid JSON"s},
    {"\xef\xbb\xbf\xef\xbb\xbf{}"s, "t.json:1:4: not valid JSON"s},
    // Lines and columns.
    {"{\"frames\": []}\n"s, "t.json: frames: no frame"s},
    {"{\"frames\":\n  [\n    1,\n    2\n  ]\n  x\n}"s, "t.json:6:3: not valid JSON"s},
    {"{\"frames\":\r\n [\r\n 1 2]}"s, "t.json:3:4: not valid JSON"s},
    {"{\"frames\":\t[\t1\t2]}"s, "t.json:1:16: not valid JSON"s},
    // A key given twice, nesting too deep: the first problem in reading order.
    {"{\"a\": 1, \"a\": 2}"s, "t.json: the key \"a\" is given twice in one object"s},
    {"{\"a\": 1, \"a\""s, "t.json: the key \"a\" is given twice in one object"s},
    {"{\"a\": 1, \"a\" 2}"s, "t.json: the key \"a\" is given twice in one object"s},
    {"{\"a\": {\"b\": 1, \"b\": 2}, \"a\": 3}"s, "t.json: the key \"b\" is given twice in one object"s},
    {"{\"a\": {\"b\": 1}, \"a\": 3}"s, "t.json: the key \"a\" is given twice in one object"s},
    {"{\"a\": 1, \"b\": [{\"a\": 1}, {\"a\": 2}], \"a\": x}"s, "t.json: the key \"a\" is given twice in one object"s},
    {"{\"a\\u0000\": 1, \"a\": 2}"s, "t.json: frames: missing: the file has no \"frames\""s},
    {"{\"\\u0041\": 1, \"A\": 2}"s, "t.json: the key \"A\" is given twice in one object"s},
    {"{\"k\n\": 1, \"k\\u000a\": 2}"s, "t.json:1:4: not valid JSON"s},
    {"{\"frames\": x, \"frames\": 1}"s, "t.json:1:12: not valid JSON"s},
    {"{\"frames\": 1, \"frames\": x}"s, "t.json: the key \"frames\" is given twice in one object"s},
    {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
     "]]]]]]]]]]]]]]]]]"s,
     "t.json: expected an object with \"frames\", found [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."s},
    {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
     "]]]]]]]]]]]]]]]]]]]"s,
     "t.json: nested more than 64 deep: this is not a sprite sheet"s},
    {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["s,
     "t.json: nested more than 64 deep: this is not a sprite sheet"s},
    {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[x"s, "t.json:1:65: not valid JSON"s},
    {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[x"s, "t.json:1:65: not valid JSON"s},
    {"{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\""
     ":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a"
     "\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\""
     "a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{"
     "\"a\":{}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"s,
     "t.json: nested more than 64 deep: this is not a sprite sheet"s},
    {"{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\""
     ":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a"
     "\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\""
     "a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{"
     "\"a\":{}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"s,
     "t.json: nested more than 64 deep: this is not a sprite sheet"s},
    {"{\"a\": 1, \"b\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]"
     "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]], \"a\": 2}"s,
     "t.json: nested more than 64 deep: this is not a sprite sheet"s},
    {"{\"a\": 1, \"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]"
     "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}"s,
     "t.json: the key \"a\" is given twice in one object"s},
    // Values shown in the sheet's own checks.
    {"{\"frames\": []}"s, "t.json: frames: no frame"s},
    {"{\"frames\": {}}"s, "t.json: frames: no frame"s},
    {"{\"frames\": [{}]}"s, "t.json: frames[0]: missing \"frame\""s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 1.5}]}"s,
     "t.json: frames[0].duration: expected a positive number, found 1.5"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 1e2}]}"s,
     "t.json: frames[0].duration: expected a positive number, found 100.0"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}], \"meta\": {\"image\""
     ": 3.25e-10}}"s,
     "t.json: meta.image: expected a string, found 3.25e-10"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}], \"meta\": {\"image\""
     ": \"\\u00e9\\ud83d\\ude00\"}}"s,
     ""s},
    {"{\"frames\": [{\"frame\": {\"x\": -1, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}]}"s,
     "t.json: frames[0].frame.x: expected a whole number, found -1"s},
    {"{\"frames\": [{\"frame\": {\"x\": 18446744073709551615, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}]}"s,
     "t.json: frames[0].frame.x: expected a whole number, found 18446744073709551615"s},
    {"{\"frames\": [{\"frame\": {\"x\": -9223372036854775808, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}]}"s,
     "t.json: frames[0].frame.x: expected a whole number, found -9223372036854775808"s},
    {"{\"frames\": {\"a\\\"b\": {\"frame\": 1}}}"s, "t.json: frames[\"a\\\"b\"].frame: expected an object, found 1"s},
    {"{\"frames\": {\"\\u0001\t\": {\"frame\": 1}}}"s, "t.json:1:20: not valid JSON"s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}], \"meta\": {\"frameTa"
     "gs\": [{\"name\": \"a\", \"from\": 0, \"to\": 0, \"repeat\": \"12\"}]}}"s,
     ""s},
    {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}], \"meta\": {\"frameTa"
     "gs\": [{\"name\": \"a\", \"from\": 0, \"to\": 0, \"repeat\": 1.0}]}}"s,
     "t.json: meta.frameTags[0].repeat: expected a count of 0 or more, found 1.0"s},
};

TEST(sheet_json, messages_as_before)
{
  for (const json_case &c : cases) {
    // A new sheet for each row, so frames or tags read from one text cannot affect the result of
    // the next.
    quorvel_sheet s;
    // Starts empty, which the rows that succeed rely on: their expected message is the empty
    // string, so the parser must not write anything here on success.
    std::string why;
    // The text is passed in directly, and "t.json" serves as the name put in front of messages.
    // The expected strings in the table begin with it, so the two must change together.
    bool ok = quorvel_sheet_parse("t.json", c.text, &s, &why);
    // The result and the message must agree. A tag with "repeat": "12" has an empty expected
    // message, so the call must return true; with "repeat": 1.0 it has one, so the call must
    // return false. The text is printed on failure because the loop gives no other hint of which
    // row failed.
    EXPECT_EQ(ok, c.why.empty()) << c.text;
    // Checked apart from the result, since a call can rightly fail and still name the wrong place.
    // Numbers make this strict: -0 is read as an integer and shown as 0, while -0.0 stays a double
    // and is shown as -0.0. Likewise 18446744073709551615 still fits an unsigned 64-bit integer
    // and is shown in full, but one more becomes a double, 1.8446744073709552e+19.
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// The one message that changed: an empty key given twice was not seen,
// and the text was read on as far as that key, the rest unchecked.
TEST(sheet_json, an_empty_key_twice)
{
  // A frame with all the fields the reader asks for, so that the second text below has a good
  // "frames" before its empty keys and the repeated key is the first thing wrong with it.
  const std::string frame = "{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16}, \"duration\": 100}";
  // Each text puts a second problem in reach of the first. The first has no "frames", yet the
  // repeated key must be reported and not the missing member. The second goes on with words that
  // are not JSON and never closes its object, so it gives the expected message only if reading
  // stops at the second empty key, before its value. The s suffix is needed because the elements
  // of the braced list must share one type, here std::string.
  for (const std::string &text : {"{\"\": 1, \"\": 2}"s, "{\"frames\": [" + frame + "], \"\": 1, \"\": not json"}) {
    quorvel_sheet s;
    std::string why;
    // A failure is required whatever the keys hold: an empty name is still a name, and two of them
    // in one object clash like others do.
    EXPECT_FALSE(quorvel_sheet_parse("t.json", text, &s, &why)) << text;
    // The empty key shows up as a bare pair of quotes. The message has no line or column, as with
    // the other repeated keys in the table.
    EXPECT_EQ(why, "t.json: the key \"\" is given twice in one object") << text;
    // In the second text a complete frame comes before the fault. It must not be left in the
    // sheet, so a caller whose parse fails here does not find half a result.
    EXPECT_TRUE(s.frames.empty());
  }
}

// What a message shows of a number, read back by the C library: the same
// double, whatever bits it has and however it was written.
TEST(sheet_json, numbers_shown_read_back_the_same)
{
  // The seed is fixed, and the C++ standard defines the sequence this engine gives, so the same
  // numbers are tried on each run and a failure can be repeated.
  std::mt19937_64 rng(11);
  // A number is valid JSON but cannot be the value of "frames", so the reader has to quote it back
  // in this message. That makes the message a way to see how a number was read and written. If the
  // wording changes in the table, it has to change here as well.
  const std::string prefix = "t.json: frames: expected an array or an object, found ";
  // The round number also picks the format below, odd or even. Rounds whose bits do not form a
  // finite number are skipped, about one in 2048, so some 50 of the 100000 are not checked.
  for (int round = 0; round < 100000; round++) {
    // Random bits rather than a random value in a range: this spreads the numbers over both signs
    // and all exponents, including the subnormal ones. Drawn evenly from a range, nearly all would
    // be close to its largest magnitude.
    uint64_t bits = rng();
    double x;
    // Copying the bytes turns the bits into a double without reading an integer through a double
    // pointer, which the language does not allow.
    std::memcpy(&x, &bits, sizeof x);
    // An exponent field of all ones means infinity or NaN, which printf writes as words such as
    // inf or nan. Those are not JSON and would be reported as a syntax error instead of being
    // shown.
    if (!std::isfinite(x))
      continue;
    // Ample room: the longest text has a sign, one digit, a point, 17 more digits and an exponent
    // such as e-308, which is 25 characters and the closing NUL.
    char text[64];
    // Odd rounds write 17 significant digits, enough to name a double exactly. Even rounds write 0
    // to 17 digits after the point, which gives short texts and ones with more digits than needed,
    // and often a value near x rather than x itself. The cast matters: the * in the format takes
    // an int, while the generator returns 64 bits.
    if (round % 2)
      std::snprintf(text, sizeof text, "%.17g", x);
    else
      std::snprintf(text, sizeof text, "%.*e", (int)(rng() % 18), x);
    // The number stands where an array or object belongs, so the text parses as JSON and fails
    // only in the check of "frames". A bare number as the whole text would get the message about
    // the root instead.
    std::string sheet = "{\"frames\": " + std::string(text) + "}", why;
    quorvel_sheet s;
    // From here on the checks are ASSERTs, since each step works on what the previous one
    // established and a fault in number handling could otherwise repeat over thousands of rounds.
    ASSERT_FALSE(quorvel_sheet_parse("t.json", sheet, &s, &why));
    // rfind with position 0 can match only at the very start, so this is a test for "begins with".
    // A number wrongly refused as not valid JSON stops here, with its text and the message
    // printed.
    ASSERT_EQ(why.rfind(prefix, 0), 0u) << sheet << ": " << why;
    // What follows the prefix is the number as shown. The check above has made sure the message is
    // at least as long as the prefix; substr would throw on a shorter one.
    std::string shown = why.substr(prefix.size());
    // The reference is the written text, not x, because a short format moves the value. If x is
    // 1234.5 and no digits follow the point, the text is 1e+03, and both sides must then be 1000.
    // Reading the text with strtod also checks that the reader rounds as the C library does.
    double read = std::strtod(text, nullptr), back = std::strtod(shown.c_str(), nullptr);
    // The bits are compared because == would accept 0.0 for -0.0 and miss a lost sign. There is no
    // tolerance: a neighbouring double, one bit away, fails.
    ASSERT_EQ(std::memcmp(&read, &back, sizeof read), 0) << text << " shown as " << shown;
    // Written as a double stays one: with a point or an exponent.
    if (std::strpbrk(text, ".e") != nullptr) {
      // With 1e2 the reader must show 100.0 and not 100, so that someone can see why a whole
      // number was refused. Texts without a point or exponent are left out: %.17g writes a whole
      // number below 1e17 as digits alone, and the reader may then treat it as an integer. Looking
      // for a small e is enough, as both formats write it that way.
      ASSERT_NE(shown.find_first_of(".e"), std::string::npos) << text << " shown as " << shown;
    }
    // The most that 17 significant digits can need: sign, 17 digits, point and a five-character
    // exponent make 24, as in -2.2250738585072014e-308. A longer result would mean digits beyond
    // those needed to tell doubles apart. It also stays under the 37 bytes at which a shown value
    // is cut.
    ASSERT_LE(shown.size(), 24u) << text << " shown as " << shown;
  }
}

// Covers what parsing a string cannot: a path that does not exist, one that names a directory, and
// a real sheet. The messages start with the path as it was given and have no line or column,
// because no text was read. QUORVEL_SOURCE_DIR must be defined by the build as a string literal,
// since it is joined to the literals beside it.
TEST(sheet_json, read_from_a_file)
{
  // The same sheet goes through all three calls, so the counts at the end also show that the two
  // failures left nothing behind that adds to them.
  quorvel_sheet s;
  // Reused without being cleared. The second comparison is with the whole string, so a failing
  // call has to replace the earlier message and not append to it.
  std::string why;
  EXPECT_FALSE(quorvel_sheet_read("/nonexistent/t.json", &s, &why));
  // The words after the path are the C library's text for ENOENT as Linux gives it, so this
  // comparison depends on the platform and on messages being in English.
  EXPECT_EQ(why, "/nonexistent/t.json: No such file or directory");
  // On Linux a directory can be opened for reading, and the error, EISDIR, comes only from the
  // read. The reader therefore has to check the read as well as the opening; otherwise it would go
  // on with an empty text and complain that it ends too early.
  EXPECT_FALSE(quorvel_sheet_read(QUORVEL_SOURCE_DIR "/examples", &s, &why));
  EXPECT_EQ(why, QUORVEL_SOURCE_DIR "/examples: Is a directory");
  // An ASSERT, because the counts below say nothing if the sheet was not read. The reader's own
  // message is printed as the reason.
  ASSERT_TRUE(quorvel_sheet_read(QUORVEL_SOURCE_DIR "/examples/moth.json", &s, &why)) << why;
  // These two counts are tied to the example sheet: adding a frame or a tag to moth.json means
  // changing them here.
  EXPECT_EQ(s.frames.size(), 5u);
  EXPECT_EQ(s.tags.size(), 2u);
}

}  // namespace
