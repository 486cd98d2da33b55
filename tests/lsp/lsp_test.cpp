// SPDX-License-Identifier: Zlib
// The language server as a table of message exchanges: what the client
// sends, and what must come back, in order. A wanted message matches when
// every member it names is there with that value (objects may hold more);
// a wanted string "~TEXT" matches any string that contains TEXT. Each
// exchange starts from a new server; most begin with initialize and the
// opening of a description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen.h"
#include "server.h"

namespace {

using json = lsp_json;

// Wraps one message body in the header the server reads. run does this for the table rows, and a
// row calls it directly when a whole message has to follow raw bytes in the same read.
std::string framed(const std::string &body)
{
  std::string s;
  lsp_frame(body, &s);
  return s;
}

// Splits the server's output into its messages.
std::vector<json> messages_of(const std::string &out)
{
  // The output is read back through the project's own lsp_reader, so a framing mistake shared by
  // writer and reader would not show here. The loop stops at the first result that is not a body.
  // Output with a broken header therefore yields too few messages, and the count check in run
  // fails.
  std::vector<json> m;
  lsp_reader r;
  lsp_reader_add(&r, out);
  std::string body;
  // Parsing runs with exceptions off, so a body that is not JSON becomes a discarded value in the
  // list instead of ending the test. It keeps its place in the order and fails in matches.
  while (lsp_reader_take(&r, &body) == lsp_frame_body)
    m.push_back(json::parse(body, nullptr, false));
  return m;
}

// Compares recursively and stops at the first difference. The innermost call writes the reason,
// and each object level on the way out puts its key in front, giving for example "result:
// contents: value: no fly in ...". Array levels add no index. Nothing is written to why on
// success.
bool matches(const json &want, const json &got, std::string *why)
{
  // rfind with position 0 can match only at the start, so this is a starts-with test. It must come
  // before the plain comparison at the end, which would take the "~" literally. A wanted string
  // that really begins with "~" can't be expressed in the tables.
  if (want.is_string() && want.get_ref<const std::string &>().rfind("~", 0) == 0) {
    const std::string &w = want.get_ref<const std::string &>();
    if (got.is_string() && got.get_ref<const std::string &>().find(w.substr(1)) != std::string::npos)
      return true;
    *why = "no " + w.substr(1) + " in " + got.dump();
    return false;
  }
  // Members are looked up from the wanted side, so an empty object accepts any object. The tables
  // use {} that way, as in "params":{}, where the content is of no interest but a message must
  // come.
  if (want.is_object()) {
    if (!got.is_object()) {
      *why = "wanted an object, got " + got.dump();
      return false;
    }
    for (auto it = want.begin(); it != want.end(); ++it) {
      auto g = got.find(it.key());
      if (g == got.end()) {
        *why = "no member " + it.key() + " in " + got.dump();
        return false;
      }
      // The recursion gets the same why, so the text set by the inner call is extended here and
      // not replaced.
      if (!matches(it.value(), *g, why)) {
        *why = it.key() + ": " + *why;
        return false;
      }
    }
    return true;
  }
  // Arrays are strict where objects are loose: the length must be equal and elements are compared
  // by index. So "diagnostics":[] demands that there are none, and a list of two demands exactly
  // those two in that order. An element that may be anything is written {}.
  if (want.is_array()) {
    if (!got.is_array() || got.size() != want.size()) {
      *why = "wanted " + want.dump() + ", got " + got.dump();
      return false;
    }
    for (size_t i = 0; i < want.size(); i++)
      if (!matches(want[i], got[i], why))
        return false;
    return true;
  }
  // Numbers, booleans, null and plain strings end up here and must be equal. A wanted null is a
  // real demand: the object branch has already required the member to exist, so "result":null
  // fails on a reply that carries an error and no result.
  if (want != got) {
    *why = "wanted " + want.dump() + ", got " + got.dump();
    return false;
  }
  return true;
}

const char *bat =
    "Symbol bat\n"
    "PictureSizePixels 16 8\n"
    "PictureSizeBytes 64\n"
    "PictureBPP 4\n"
    "Position 0 -8 -8\n"
    "Position 1 -8 -9\n"
    "BoundingBox 0 -6 5\n"
    "Animation 0 // fly\n"
    "Frame 0 4\n"
    "Frame 1 4 1\n"
    "Next 0\n"
    "Animation 1 // hit\n"
    "Frame 2 10\n"
    "Next 0 1\n";

// The capabilities are JSON text pasted in unchecked, and the two closing braces end params and
// the message. The id is fixed at 1, which is why the other requests in the tables start at 2.
std::string initialize(const std::string &capabilities = "{}")
{
  return R"j({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":)j" + capabilities + "}}";
}

// Built as a JSON value and not by joining strings, because the description holds line breaks and
// may hold quotes and backslashes, which dump escapes. The text has to be valid UTF-8, since dump
// throws on anything else.
std::string open(const std::string &text, int version = 1)
{
  json m = {{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", "file:///d.a"}, {"languageId", "quorvel"}, {"version", version}, {"text", text}}}}}};
  return m.dump();
}

// Neither method nor params is escaped or checked. That lets a row send "null", "[]" or members of
// the wrong type as params, which a builder of well-formed requests would not allow.
std::string request(int id, const std::string &method, const std::string &params)
{
  return R"j({"jsonrpc":"2.0","id":)j" + std::to_string(id) + R"j(,"method":")j" + method + R"j(","params":)j" + params + "}";
}

// A request at a place of the document.
std::string at(int id, const std::string &method, int line, int character, const std::string &more = "")
{
  // The extra text is pasted after the position member, so it must start with a comma, as in
  // ,"context":{"includeDeclaration":true}. Line and character count from 0, in the units agreed
  // at initialize.
  return request(id, method,
                 R"j({"textDocument":{"uri":"file:///d.a"},"position":{"line":)j" + std::to_string(line) +
                     R"j(,"character":)j" + std::to_string(character) + "}" + more + "}");
}

// For requests about the whole document or a range of it, which carry no position. As with at, the
// extra members must start with a comma.
std::string on_document(int id, const std::string &method, const std::string &more = "")
{
  return request(id, method, R"j({"textDocument":{"uri":"file:///d.a"})j" + more + "}");
}

// The reply to initialize for rows that test something else. The empty capabilities object accepts
// whatever the server announces, so a new capability does not break these rows.
const std::string initialized = R"j({"jsonrpc":"2.0","id":1,"result":{"capabilities":{}}})j";
// Diagnostics that must be empty. It names neither uri nor version, so it fits the answer to an
// opening as well as the one sent when a document is closed.
const std::string clean = R"j({"method":"textDocument/publishDiagnostics","params":{"diagnostics":[]}})j";

// One row of a table. The three-part rows leave status at its default, while rows that end the
// server give the status as a fourth part.
struct exchange {
  const char *name;
  // An entry is one read by the server, not necessarily one message: raw entries may hold half a
  // header, or the end of one message and the whole of the next.
  std::vector<std::string> in;  // message bodies; "RAW:" bytes go out as they are
  std::vector<std::string> out;  // the messages wanted, in order
  // Negative means the end of the server is not checked, since 0 and 1 are both real statuses: 0
  // for an exit after shutdown, 1 for an exit without it.
  int status = -1;  // the exit status wanted, when the exchange ends the server
};

// Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves this
// function only, so the loops in the tests go on with the next row.
void run(const exchange &e)
{
  lsp_server s;
  // The prefix is four characters long, hence substr(4). All input goes in before any output is
  // read, so a row checks the order of the replies but not which input produced which reply.
  for (const std::string &m : e.in)
    lsp_receive(&s, m.rfind("RAW:", 0) == 0 ? m.substr(4) : framed(m));
  std::vector<json> got = messages_of(s.out);
  // The whole output is collected first so that each failure can print it. One missing message
  // shifts all the later ones, and the full list shows where that began.
  std::string all;
  for (const json &g : got)
    all += g.dump() + "\n";
  // This must be an ASSERT: the loop below indexes e.out by the number of messages received and
  // would run past its end if the server sent more than wanted.
  ASSERT_EQ(got.size(), e.out.size()) << e.name << ":\n" << all;
  for (size_t i = 0; i < got.size(); i++) {
    std::string why;
    // A typing mistake in a table would parse to a discarded value and look like a server fault.
    // The check on the next line reports it as a mistake in the row.
    json want = json::parse(e.out[i], nullptr, false);
    ASSERT_FALSE(want.is_discarded()) << e.name << ": wanted message " << i << " is not JSON";
    EXPECT_TRUE(matches(want, got[i], &why)) << e.name << ", message " << i << ": " << why << "\n" << all;
  }
  // exited shows that the exit message was acted on. The status is then asked for as if the input
  // had ended, and must still be the one that exit settled.
  if (e.status >= 0) {
    EXPECT_TRUE(s.exited) << e.name;
    EXPECT_EQ(lsp_end_of_input(&s), e.status) << e.name;
  }
}

// Checks the protocol around the features: the order of initialize, shutdown and exit, the error
// codes, and that bad input costs one error reply at most and leaves the server working.
TEST(lsp, lifecycle_and_faults)
{
  // Messages without an id get no reply even when they are wrong, so rows can have fewer outputs
  // than inputs: the unknown "x/y" and the opening before initialize leave no trace. In the
  // malformed row, broken JSON and two bad headers give -32700, while an array, an object as id
  // and a bare number give -32600, each with a null id. In the split row the two body parts are 24
  // and 34 bytes, which make the 58 in its header; editing that body means recounting.
  const std::vector<exchange> table = {
      {"initialize, shutdown, exit",
       {initialize(), R"j({"jsonrpc":"2.0","method":"initialized","params":{}})j", request(2, "shutdown", "null"),
        R"j({"jsonrpc":"2.0","method":"exit"})j"},
       {R"j({"id":1,"result":{"capabilities":{"positionEncoding":"utf-16","textDocumentSync":{"change":2}},
            "serverInfo":{"name":"quorvel-lsp"}}})j",
        R"j({"id":2,"result":null})j"},
       0},
      {"exit without shutdown", {initialize(), R"j({"jsonrpc":"2.0","method":"exit"})j"}, {initialized}, 1},
      {"UTF-8 when offered",
       {initialize(R"j({"general":{"positionEncodings":["utf-8","utf-16"]}})j")},
       {R"j({"id":1,"result":{"capabilities":{"positionEncoding":"utf-8"}}})j"}},
      {"requests before initialize",
       {at(5, "textDocument/hover", 0, 0), open(bat), R"j({"jsonrpc":"2.0","method":"exit"})j"},
       {R"j({"id":5,"error":{"code":-32002}})j"},
       1},
      {"requests after shutdown",
       {initialize(), request(2, "shutdown", "null"), at(3, "textDocument/hover", 0, 0), request(4, "initialize", "{}"),
        R"j({"jsonrpc":"2.0","method":"exit"})j"},
       {initialized, R"j({"id":2,"result":null})j", R"j({"id":3,"error":{"code":-32600}})j",
        R"j({"id":4,"error":{"code":-32600}})j"},
       0},
      {"initialize twice",
       {initialize(), initialize()},
       {initialized, R"j({"id":1,"error":{"code":-32600}})j"}},
      {"unknown methods",
       {initialize(), request(2, "textDocument/prepareCallHierarchy", "{}"), R"j({"jsonrpc":"2.0","method":"x/y"})j",
        request(3, "initialized", "{}")},
       {initialized, R"j({"id":2,"error":{"code":-32601}})j", R"j({"id":3,"result":null})j"}},
      {"malformed JSON and headers, then a message that works",
       {initialize(), "{\"jsonrpc\":", "RAW:Content-Type: x\r\n\r\n", "RAW:Content-Length: abc\r\n\r\n", "[1,2]",
        R"j({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})j", "17", request(2, "shutdown", "null")},
       {initialized, R"j({"id":null,"error":{"code":-32700}})j", R"j({"id":null,"error":{"code":-32700}})j",
        R"j({"id":null,"error":{"code":-32700}})j", R"j({"id":null,"error":{"code":-32600}})j",
        R"j({"id":null,"error":{"code":-32600}})j", R"j({"id":null,"error":{"code":-32600}})j",
        R"j({"id":2,"result":null})j"}},
      {"params of the wrong types",
       {initialize(), open(bat), request(2, "textDocument/hover", R"j({"textDocument":{"uri":7},"position":"x"})j"),
        request(3, "textDocument/didChange", "[]"), request(4, "textDocument/hover", "null"),
        R"j({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///d.a"},"contentChanges":[{"range":{"start":1},"text":"x"},{"text":7}]}})j",
        at(5, "textDocument/hover", 8, 0)},
       {initialized, clean, R"j({"id":2,"error":{"code":-32602}})j", R"j({"id":3,"result":null})j",
        R"j({"id":4,"error":{"code":-32602}})j",
        R"j({"id":5,"result":{"contents":{"value":"~Frame 0 of animation 0 (fly)"}}})j"}},
      {"a change to a document never opened, and one to a closed document",
       {initialize(),
        R"j({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///x.a","version":2},"contentChanges":[{"text":"x"}]}})j",
        open(bat), R"j({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///d.a"}}})j",
        R"j({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///d.a","version":2},"contentChanges":[{"text":"x"}]}})j",
        at(2, "textDocument/hover", 0, 0)},
       {initialized, clean, clean, R"j({"id":2,"error":{"code":-32602}})j"}},
      {"a message split across reads, and two in one",
       {initialize(), "RAW:Content-Len", "RAW:gth: 58\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":2,",
        "RAW:\"method\":\"shutdown\",\"params\":null}" + framed(R"j({"jsonrpc":"2.0","method":"exit"})j")},
       {initialized, R"j({"id":2,"result":null})j"},
       0},
  };
  // Rows share nothing, since run makes its own server, so they can be reordered or added freely.
  for (const exchange &e : table)
    run(e);
}

// Checks what is published after an opening or a change: the places, the codes, the related places
// and the version. The arrays are matched exactly, so an extra warning fails a row too.
TEST(lsp, diagnostics)
{
  // A two-byte and a four-byte character outside any token before a
  // warning on its line: 'é' is 1 UTF-16 unit or 2 bytes, the emoji 2 units
  // or 4 bytes.
  std::string accented = std::string(bat) + "Frame 0 1 \xc3\xa9\xf0\x9f\x98\x80 9\n";
  // The same characters in a comment on the line before.
  std::string commented = std::string(bat) + "// caf\xc3\xa9 \xf0\x9f\x98\x80\nFrame 1 x\n";
  const std::vector<exchange> table = {
      {"a syntax error at its place, UTF-16",
       {initialize(), open(commented)},
       {initialized,
        R"j({"params":{"uri":"file:///d.a","version":1,"diagnostics":[{"range":{"start":{"line":15,"character":7}},
            "severity":1,"source":"quorvel","code":"syntax","message":"~expecting the delay",
            "relatedInformation":[{"location":{"range":{"start":{"line":15,"character":0}}},"message":"~Frame is written"}]}]}})j"}},
      {"after a string of non-ASCII characters, UTF-16",
       {initialize(), open(accented)},
       {initialized,
        R"j({"params":{"diagnostics":[{"code":"stray-character","range":{"start":{"line":14,"character":10},"end":{"line":14,"character":13}}},
            {"code":"frame-position","range":{"start":{"line":14,"character":14},"end":{"line":14,"character":15}}}]}})j"}},
      {"after a string of non-ASCII characters, UTF-8",
       {initialize(R"j({"general":{"positionEncodings":["utf-8"]}})j"), open(accented)},
       {R"j({"id":1})j", R"j({"params":{"diagnostics":[{"code":"stray-character","range":{"start":{"line":14,"character":10},"end":{"line":14,"character":16}}},
            {"code":"frame-position","range":{"start":{"line":14,"character":17},"end":{"line":14,"character":18}}}]}})j"}},
      {"a property defined twice: both places",
       {initialize(), open("Symbol a\nSymbol b\n")},
       {initialized, R"j({"params":{"diagnostics":[{"range":{"start":{"line":1,"character":0}},"code":"repeated",
            "relatedInformation":[{"location":{"range":{"start":{"line":0,"character":0}}},"message":"defined first here"}]}]}})j"}},
      {"a repeated index: the warning and the statement that has the number",
       {initialize(), open(std::string(bat).replace(std::string(bat).find("Position 1"), 10, "Position 0"))},
       {initialized, R"j({"params":{"diagnostics":[{"range":{"start":{"line":5,"character":9},"end":{"line":5,"character":10}},
            "severity":2,"code":"numbering","source":"quorvel-lint",
            "relatedInformation":[{"location":{"range":{"start":{"line":4,"character":0}}}}]}]}})j"}},
      {"lint warnings with their checks as codes",
       {initialize(), open(std::string(bat) + "Animation 2\nFrame 3 0 7\n;;\n")},
       {initialized, R"j({"params":{"diagnostics":[
            {"code":"zero-delay","range":{"start":{"line":15,"character":8}}},
            {"code":"frame-position","range":{"start":{"line":15,"character":10}}},
            {"code":"stray-character","range":{"start":{"line":16,"character":0},"end":{"line":16,"character":2}}}]}})j"}},
      {"as the author types: broken, then mended, incrementally",
       {initialize(), open(bat),
        R"j({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///d.a","version":2},
            "contentChanges":[{"range":{"start":{"line":2,"character":17},"end":{"line":2,"character":19}},"text":"65"}]}})j",
        R"j({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///d.a","version":3},
            "contentChanges":[{"range":{"start":{"line":2,"character":18},"end":{"line":2,"character":19}},"text":""},
                              {"range":{"start":{"line":2,"character":18},"end":{"line":2,"character":18}},"text":"4"}]}})j"},
       {initialized, clean,
        R"j({"params":{"version":2,"diagnostics":[{"code":"check","range":{"start":{"line":2,"character":0}},
            "message":"~which make 64 bytes","relatedInformation":[{"location":{"range":{"start":{"line":1}}}}]}]}})j",
        R"j({"params":{"version":3,"diagnostics":[]}})j"}},
      {"lines added by one change place the next change and the diagnostics",
       {initialize(), open(bat),
        R"j({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///d.a","version":2},
            "contentChanges":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"text":"// a\n// b\n"},
                              {"range":{"start":{"line":4,"character":17},"end":{"line":4,"character":19}},"text":"65"}]}})j"},
       {initialized, clean,
        R"j({"params":{"version":2,"diagnostics":[{"code":"check","range":{"start":{"line":4,"character":0}},
            "message":"~PictureSizeBytes 65 does not match","relatedInformation":[{"location":{"range":{"start":{"line":3}}}}]}]}})j"}},
      {"lines ended by CR LF and lone CR",
       {initialize(), open("Symbol a\r\nPictureSizePixels 8 8\rPictureSizeBytes 32\r\nPictureBPP 4 Position 0 0 0 BoundingBox 0 0 0\r\nAnimation 0 Frame 0 x\n")},
       {initialized, R"j({"params":{"diagnostics":[{"range":{"start":{"line":4,"character":19}}}]}})j"}},
  };
  for (const exchange &e : table)
    run(e);
}

// Checks the requests that read a description without changing it: hover, definition, references,
// outline, folding and inlay hints.
TEST(lsp, answers)
{
  const std::vector<exchange> table = {
      {"hover on a frame: everything it becomes",
       {initialize(), open(bat), at(2, "textDocument/hover", 9, 0)},
       {initialized, clean,
        R"j({"id":2,"result":{"contents":{"kind":"markdown","value":"~Frame 1 of animation 0 (fly): picture 1, 4 ticks (66.7 ms) at 60 ticks a second.\n\nDrawn at position 1 (-8, -9); hit by bounding box 0 (-6 to 5).\n\nIn the array at byte 32: 4 1 1 0 (delay, picture, position, bounding box)"},
            "range":{"start":{"line":9,"character":0},"end":{"line":9,"character":11}}}})j"}},
      {"hover on an argument: what it names",
       {initialize(), open(bat), at(2, "textDocument/hover", 9, 10), at(3, "textDocument/hover", 8, 8)},
       {initialized, clean,
        R"j({"id":2,"result":{"contents":{"value":"~**position** 1: `Position <index> <x> <y>`"},"range":{"start":{"character":10},"end":{"character":11}}}})j",
        R"j({"id":3,"result":{"contents":{"value":"~**delay** 4 ticks = 66.7 ms"}}})j"}},
      {"hover on Next, PictureSizeBytes, an animation",
       {initialize(), open(bat), at(2, "textDocument/hover", 13, 0), at(3, "textDocument/hover", 2, 0),
        at(4, "textDocument/hover", 11, 0)},
       {initialized, clean,
        R"j({"id":2,"result":{"contents":{"value":"~animation 1 (hit) goes to frame 1 of animation 0 (fly): picture 1"}}})j",
        R"j({"id":3,"result":{"contents":{"value":"~16 x 8 pixels at 4 bits per pixel make 64 bytes, as written"}}})j",
        R"j({"id":4,"result":{"contents":{"value":"~Animation 1 (hit): 1 frame, 10 ticks (166.7 ms"}}})j"}},
      {"hover outside any statement", {initialize(), open("// only\n")}, {initialized, R"j({"params":{}})j"}},
      {"Next and Frame before any Animation: every request answers",
       {initialize(), open("Next 0 1\nFrame 1 2\n"), at(2, "textDocument/hover", 0, 0), at(3, "textDocument/hover", 0, 5),
        at(4, "textDocument/definition", 0, 7),
        at(5, "textDocument/references", 0, 5, R"j(,"context":{"includeDeclaration":true})j"),
        on_document(6, "textDocument/documentSymbol"), on_document(7, "textDocument/inlayHint"),
        on_document(8, "textDocument/codeAction", R"j(,"context":{"diagnostics":[]})j"),
        on_document(9, "textDocument/semanticTokens/full"), at(10, "textDocument/completion", 0, 7),
        at(11, "textDocument/signatureHelp", 0, 7), on_document(12, "textDocument/foldingRange")},
       {initialized, R"j({"params":{"diagnostics":[{"message":"~Next before any Animation"}]}})j",
        R"j({"id":2,"result":{"contents":{"value":"~`Next <animation> [<frame>]`"}}})j",
        R"j({"id":3,"result":{"contents":{"value":"~**animation** 0"}}})j", R"j({"id":4,"result":null})j",
        R"j({"id":5,"result":[{"range":{"start":{"line":0,"character":0}}}]})j", R"j({"id":6,"result":[]})j",
        R"j({"id":7,"result":[]})j", R"j({"id":8,"result":[]})j", R"j({"id":9})j", R"j({"id":10})j", R"j({"id":11})j",
        R"j({"id":12,"result":[]})j"}},
      {"definition: position, box, Next's animation and frame",
       {initialize(), open(bat), at(2, "textDocument/definition", 9, 10), at(3, "textDocument/definition", 13, 5),
        at(4, "textDocument/definition", 13, 7), at(5, "textDocument/definition", 8, 6)},
       {initialized, clean,
        R"j({"id":2,"result":{"uri":"file:///d.a","range":{"start":{"line":5,"character":0},"end":{"line":5,"character":16}}}})j",
        R"j({"id":3,"result":{"range":{"start":{"line":7,"character":0}}}})j",
        R"j({"id":4,"result":{"range":{"start":{"line":9,"character":0}}}})j", R"j({"id":5,"result":null})j"}},
      {"references: of a position, of an animation, from a use",
       {initialize(), open(bat), at(2, "textDocument/references", 5, 3, R"j(,"context":{"includeDeclaration":true})j"),
        at(3, "textDocument/references", 7, 0, R"j(,"context":{"includeDeclaration":false})j"),
        at(4, "textDocument/references", 4, 0, R"j(,"context":{"includeDeclaration":false})j")},
       {initialized, clean,
        R"j({"id":2,"result":[{"range":{"start":{"line":5,"character":0}}},{"range":{"start":{"line":9,"character":10},"end":{"line":9,"character":11}}}]})j",
        R"j({"id":3,"result":[{"range":{"start":{"line":10,"character":5}}},{"range":{"start":{"line":13,"character":5}}}]})j",
        R"j({"id":4,"result":[{"range":{"start":{"line":8,"character":0}}},{"range":{"start":{"line":12,"character":0}}}]})j"}},
      {"outline and folding",
       {initialize(), open(bat), on_document(2, "textDocument/documentSymbol"), on_document(3, "textDocument/foldingRange")},
       {initialized, clean,
        R"j({"id":2,"result":[{"name":"Symbol bat"},{"name":"Position 0 (-8, -8)"},{"name":"Position 1 (-8, -9)"},
            {"name":"BoundingBox 0 (-6 to 5)"},
            {"name":"Animation 0 fly","detail":"2 frames, 133.3 ms","range":{"start":{"line":7},"end":{"line":10,"character":6}},
             "children":[{"name":"Frame 0"},{"name":"Frame 1"},{"name":"Next","detail":"0 0"}]},
            {"name":"Animation 1 hit","children":[{"name":"Frame 0"},{"name":"Next","detail":"0 1"}]}]})j",
        R"j({"id":3,"result":[{"startLine":7,"endLine":10},{"startLine":11,"endLine":13}]})j"}},
      {"inlay hints",
       {initialize(), open(bat),
        on_document(2, "textDocument/inlayHint", R"j(,"range":{"start":{"line":11,"character":0},"end":{"line":13,"character":0}})j")},
       {initialized, clean,
        R"j({"id":2,"result":[{"label":"total 10 ticks, 166.7 ms","position":{"line":11,"character":11}},
            {"label":"166.7 ms","position":{"line":12,"character":10}}]})j"}},
  };
  for (const exchange &e : table)
    run(e);
}

// Checks the requests that help while typing, mostly on text that is still incomplete, so the
// diagnostics in these rows are matched by an empty params object.
TEST(lsp, writing)
{
  // The trailing blank matters: the line is 10 characters long, and the cursor at character 10
  // stands where a third argument would begin, with no token there yet.
  std::string typing = std::string(bat) + "Frame 1 4 ";
  // Here the cursor at character 7 stands where Next's frame would go, so the frames of animation
  // 0 are offered.
  std::string next = std::string(bat) + "Next 0 ";
  // With this capability the server may answer with placeholders such as ${1:picture} and
  // insertTextFormat 2.
  std::string snippets = R"j({"textDocument":{"completion":{"completionItem":{"snippetSupport":true}}}})j";
  const std::vector<exchange> table = {
      {"completion at a frame's position: the positions that exist, then the statements",
       {initialize(), open(typing), at(2, "textDocument/completion", 14, 10)},
       {initialized, R"j({"params":{}})j",
        R"j({"id":2,"result":{"items":[{"label":"0","detail":"position 0 (-8, -8)"},{"label":"1","detail":"position 1 (-8, -9)"},
            {"label":"Symbol"},{"label":"PictureSizePixels"},{"label":"PictureSizeBytes"},{"label":"PictureBPP"},
            {"label":"Position"},{"label":"BoundingBox"},{"label":"Animation"},{"label":"Frame"},{"label":"Next"},{"label":"End"}]}})j"}},
      {"completion at Next's frame: that animation's frames",
       {initialize(), open(next), at(2, "textDocument/completion", 14, 7)},
       {initialized, R"j({"params":{}})j",
        R"j({"id":2,"result":{"items":[{"label":"0","detail":"frame 0 of animation 0 (fly): picture 0, 4 ticks (66.7 ms)"},
            {"label":"1"},{"label":"Symbol"},{"label":"PictureSizePixels"},{"label":"PictureSizeBytes"},{"label":"PictureBPP"},
            {"label":"Position"},{"label":"BoundingBox"},{"label":"Animation"},{"label":"Frame"},{"label":"Next"},{"label":"End"}]}})j"}},
      {"completion of a keyword, with snippets",
       {initialize(snippets), open(std::string(bat) + "Fr"), at(2, "textDocument/completion", 14, 2)},
       {R"j({"id":1})j", R"j({"params":{}})j",
        R"j({"id":2,"result":{"items":[{},{},{},{},{},{},{},
            {"label":"Frame","insertText":"Frame ${1:picture} ${2:delay}","insertTextFormat":2},{},{}]}})j"}},
      {"signature help marks the argument being typed",
       {initialize(), open(typing), at(2, "textDocument/signatureHelp", 14, 10), at(3, "textDocument/signatureHelp", 14, 8)},
       {initialized, R"j({"params":{}})j",
        R"j({"id":2,"result":{"signatures":[{"label":"Frame <picture> <delay> [<position> [<bounding box>]]",
            "parameters":[{"label":[6,15]},{"label":[16,23]},{"label":[25,35]},{"label":[37,51]}]}],"activeParameter":2}})j",
        R"j({"id":3,"result":{"activeParameter":1}})j"}},
      {"semantic tokens: roles of the numbers",
       {initialize(), open("Position 0 -8 9 // p\nFrame 2 4 1 x $\n"), on_document(2, "textDocument/semanticTokens/full")},
       {initialized, R"j({"params":{}})j",
        R"j({"id":2,"result":{"data":[0,0,8,0,0, 0,9,1,1,3, 0,2,2,1,8, 0,3,1,1,8, 0,2,4,3,0,
                                     1,0,5,0,0, 0,6,1,1,16, 0,2,1,1,4, 0,2,1,1,2, 0,2,1,2,0, 0,2,1,5,0]}})j"}},
      {"code action: PictureSizeBytes from the size and the depth",
       {initialize(), open(std::string(bat).replace(std::string(bat).find("Bytes 64"), 8, "Bytes 60")),
        on_document(2, "textDocument/codeAction",
                    R"j(,"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":0}},"context":{"diagnostics":[]})j")},
       {initialized, R"j({"params":{}})j",
        R"j({"id":2,"result":[{"title":"Set PictureSizeBytes to 64","kind":"quickfix","edit":{"changes":{"file:///d.a":[
            {"range":{"start":{"line":2,"character":17},"end":{"line":2,"character":19}},"newText":"64"}]}}}]})j"}},
      {"code actions: a missing Next, a stray character",
       {initialize(), open(std::string(bat) + "Animation 2 ;\nFrame 0 1 // last\n"),
        on_document(2, "textDocument/codeAction", R"j(,"range":{"start":{"line":14,"character":0},"end":{"line":14,"character":13}},"context":{"diagnostics":[]})j")},
       {initialized, R"j({"params":{}})j",
        R"j({"id":2,"result":[{"title":"Remove the stray character","edit":{"changes":{"file:///d.a":[{"range":{"start":{"line":14,"character":12},"end":{"line":14,"character":13}},"newText":""}]}}},
            {"title":"Add 'Next 2': the animation loops","edit":{"changes":{"file:///d.a":[{"range":{"start":{"line":16,"character":0}},"newText":"Next 2\n"}]}}},
            {"title":"Add 'Next 255 255': the animation stops on its last frame"}]})j"}},
  };
  for (const exchange &e : table)
    run(e);
}

}  // namespace

namespace {

// Makes an analysed document without a server or messages, for the tests that call the formatter
// directly. The analysis must run before formatting, since check_format reads its status from
// d.a.r.
lsp_document document_of(const std::string &text)
{
  lsp_document d;
  d.uri = "file:///d.a";
  d.text = text;
  lsp_analyse(&d);
  return d;
}

// Formats an accepted description; its layout must compile to the same
// output (the bytes, the echoed characters, the text) and be its own layout.
void check_format(const std::string &text, const std::string &what, const lsp_format_options &o = {})
{
  lsp_document d = document_of(text);
  // Descriptions that do not compile have no layout, so there is nothing to compare. Random
  // descriptions may land here and then pass without any further check.
  if (d.a.r.status != 0)
    return;
  std::string formatted;
  ASSERT_TRUE(lsp_format_text(d, &formatted, o)) << what << ":\n" << text;
  // Both texts are compiled under the same name, so the name cannot cause a difference. The status
  // of the formatted text is asserted first, because comparing the output of a failed compilation
  // would only hide the cause.
  quorvel_result a, b;
  quorvel_compile_text("d.a", text, &a);
  quorvel_compile_text("d.a", formatted, &b);
  ASSERT_EQ(b.status, 0) << what;
  EXPECT_EQ(a.out, b.out) << what;
  EXPECT_EQ(a.bytes, b.bytes) << what;
  // The layout is formatted once more with the same options and must come back unchanged.
  // Otherwise each formatting request on an unchanged document could produce a new edit.
  std::string again;
  ASSERT_TRUE(lsp_format_text(document_of(formatted), &again, o)) << what;
  EXPECT_EQ(formatted, again) << what << ": not its own layout";
}

}  // namespace

TEST(lsp, large_description)
{
  // 100,000 frames, most in the last animation: every feature answers, at
  // the end of the text too.
  std::string text = generate_description(100000);
  // Counts line breaks. For a text that ends with one, the count is the number of the empty line
  // after it, so last - 1 is the final written line and last - 2 the one above it.
  int64_t last = 0;
  for (char c : text)
    last += c == '\n';
  // The places are computed and not written out, so the row follows the generator. It has no time
  // limit of its own; it checks that the answers at the far end of the text are right.
  const std::vector<exchange> table = {
      {"100,000 frames",
       {initialize(), open(text), at(2, "textDocument/hover", static_cast<int>(last - 2), 3),
        at(3, "textDocument/definition", static_cast<int>(last - 1), 8)},
       {initialized, R"j({"params":{"diagnostics":[]}})j",
        R"j({"id":2,"result":{"contents":{"value":"~of animation 7 (part 7)"}}})j",
        R"j({"id":3,"result":{"range":{"start":{"character":0}}}})j"}},
  };
  for (const exchange &e : table)
    run(e);
}

// Checks the layout in three ways: exact texts through the server, exact texts for the client's
// options, and the properties in check_format over fixtures and generated descriptions.
TEST(lsp, formatting)
{
  // Holds several statements on one line, a statement broken across two lines, three blank lines
  // in a row and comments in different places. It has 13 lines, which is where the end of the
  // wanted edit comes from.
  std::string messy =
      "// the bat\nSymbol bat PictureSizePixels 16 8\nPictureSizeBytes 64 // bytes\nPictureBPP 4\n\n\n\n"
      "Position 0 -8 -8 Position 1 -8\n -10\nBoundingBox 0 -6 5\nAnimation 0 // fly\nFrame 0 4 Frame 10 4 1\nNext 0\n";
  // The first argument column starts one blank after the longest keyword of a block: at 18 after
  // PictureSizePixels and at 12 after BoundingBox, as the blank line starts a new block. Numbers
  // align right within their column, the symbol's name left. Comments stand two blanks after the
  // longest statement of the block: "PictureSizePixels  16 8" ends at 23, so "// bytes" starts at
  // 25.
  std::string tidy =
      "// the bat\n"
      "Symbol            bat\n"
      "PictureSizePixels  16 8\n"
      "PictureSizeBytes   64    // bytes\n"
      "PictureBPP          4\n"
      "\n"
      "Position     0 -8  -8\n"
      "Position     1 -8 -10\n"
      "BoundingBox  0 -6   5\n"
      "Animation    0         // fly\n"
      "Frame        0  4\n"
      "Frame       10  4   1\n"
      "Next         0\n";
  const std::vector<exchange> table = {
      {"one statement a line, columns aligned, comments kept",
       {initialize(), open(messy), on_document(2, "textDocument/formatting", R"j(,"options":{"tabSize":2,"insertSpaces":true})j")},
       {initialized, R"j({"params":{}})j",
        json({{"id", 2},
              {"result", {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 13}, {"character", 0}}}}},
                           {"newText", tidy}}}}})
            .dump()}},
      {"a layout already canonical: no edit",
       {initialize(), open(tidy), on_document(2, "textDocument/formatting")},
       {initialized, R"j({"params":{}})j", R"j({"id":2,"result":[]})j"}},
      {"a description that does not compile: no layout",
       {initialize(), open("Frame 1\n"), on_document(2, "textDocument/formatting")},
       {initialized, R"j({"params":{}})j", R"j({"id":2,"result":null})j"}},
  };
  for (const exchange &e : table)
    run(e);

  // The client's options, each row the text, the options and the layout.
  const std::string rest = "PictureSizeBytes 32\nPictureBPP 4\nPosition 0 0 0\nBoundingBox 0 0 0\nAnimation 0\nFrame 0 1";
  // The shared part ends without a line break, so that each row can choose its own ending; here
  // one is added.
  const std::string small = "Symbol b PictureSizePixels 8 8 // px\n" + rest + "\n";
  // Options stay JSON text, as a client sends them, so that reading them is tested together with
  // the layout.
  struct options_case {
    const char *what;
    std::string text, options, layout;
  };
  // Tabs must land on the columns of the plain layout. With stops every 4, Symbol ends at 6, three
  // tabs reach 8, 12 and 16, and two blanks reach 18. With stops every 8, two tabs reach 16 and
  // the same two blanks follow. The two blanks from 17 to 19 after PictureSizePixels reach no stop
  // and stay blanks. A tab size of 0 gives the same text as 4. Turning insertFinalNewline off adds
  // no line end but does not remove one that is there.
  const options_case with_options[] = {
      {"tabs: the same columns, tabs where the blanks reach a stop", small,
       R"j({"tabSize":4,"insertSpaces":false})j",
       "Symbol\t\t\t  b\nPictureSizePixels  8 8\t  // px\nPictureSizeBytes  32\nPictureBPP\t\t   4\nPosition\t\t   0 0 0\nBoundingBox\t\t   0 0 0\nAnimation\t\t   0\nFrame\t\t\t   0 1\n"},
      {"tabs every 8 columns", small, R"j({"tabSize":8,"insertSpaces":false})j",
       "Symbol\t\t  b\nPictureSizePixels  8 8\t  // px\nPictureSizeBytes  32\nPictureBPP\t   4\nPosition\t   0 0 0\nBoundingBox\t   0 0 0\nAnimation\t   0\nFrame\t\t   0 1\n"},
      {"spaces asked for: the plain layout", small, R"j({"tabSize":2,"insertSpaces":true})j",
       "Symbol            b\nPictureSizePixels  8 8    // px\nPictureSizeBytes  32\nPictureBPP         4\nPosition           0 0 0\nBoundingBox        0 0 0\nAnimation          0\nFrame              0 1\n"},
      {"no line end added where the document has none", "Symbol b\nPictureSizePixels 8 8\n" + rest,
       R"j({"insertFinalNewline":false})j",
       "Symbol            b\nPictureSizePixels  8 8\nPictureSizeBytes  32\nPictureBPP         4\nPosition           0 0 0\nBoundingBox        0 0 0\nAnimation          0\nFrame              0 1"},
      {"a line end added where asked", "Symbol b\nPictureSizePixels 8 8\n" + rest, R"j({"insertFinalNewline":true})j",
       "Symbol            b\nPictureSizePixels  8 8\nPictureSizeBytes  32\nPictureBPP         4\nPosition           0 0 0\nBoundingBox        0 0 0\nAnimation          0\nFrame              0 1\n"},
      {"a document's last line end kept", "Symbol b\nPictureSizePixels 8 8\n" + rest + "\n", R"j({"insertFinalNewline":false})j",
       "Symbol            b\nPictureSizePixels  8 8\nPictureSizeBytes  32\nPictureBPP         4\nPosition           0 0 0\nBoundingBox        0 0 0\nAnimation          0\nFrame              0 1\n"},
      {"blank lines at the end kept as one", "Symbol b\nPictureSizePixels 8 8\n" + rest + "\n\n\n  \n", R"j({"trimFinalNewlines":false})j",
       "Symbol            b\nPictureSizePixels  8 8\nPictureSizeBytes  32\nPictureBPP         4\nPosition           0 0 0\nBoundingBox        0 0 0\nAnimation          0\nFrame              0 1\n\n"},
      {"blank lines at the end trimmed by default", "Symbol b\nPictureSizePixels 8 8\n" + rest + "\n\n\n", R"j({"trimFinalNewlines":true})j",
       "Symbol            b\nPictureSizePixels  8 8\nPictureSizeBytes  32\nPictureBPP         4\nPosition           0 0 0\nBoundingBox        0 0 0\nAnimation          0\nFrame              0 1\n"},
      {"a bad tab size: the default", small, R"j({"tabSize":0,"insertSpaces":false})j",
       "Symbol\t\t\t  b\nPictureSizePixels  8 8\t  // px\nPictureSizeBytes  32\nPictureBPP\t\t   4\nPosition\t\t   0 0 0\nBoundingBox\t\t   0 0 0\nAnimation\t\t   0\nFrame\t\t\t   0 1\n"},
  };
  // These rows call the formatter directly, which gives the layout itself and not an edit. The
  // exchange after the loop covers the way through the server once.
  for (const options_case &c : with_options) {
    lsp_document d = document_of(c.text);
    // Parsed with exceptions on, so a mistake in a row's options stops the test at once. The value
    // is kept in a variable because its address is passed on below.
    const lsp_json options = json::parse(c.options);
    std::string layout;
    lsp_format_text(d, &layout, lsp_format_options_of(&options));
    EXPECT_EQ(layout, c.layout) << c.what;
  }
  // Through the server: the request's options reach the layout.
  run({"the request's options",
       {initialize(), open(small),
        on_document(2, "textDocument/formatting", R"j(,"options":{"tabSize":8,"insertSpaces":false})j")},
       {initialized, R"j({"params":{}})j",
        json({{"id", 2},
              {"result", {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 7}, {"character", 0}}}}},
                           {"newText", "Symbol\t\t  b\nPictureSizePixels  8 8\t  // px\nPictureSizeBytes  32\nPictureBPP\t   4\nPosition\t   0 0 0\nBoundingBox\t   0 0 0\nAnimation\t   0\nFrame\t\t   0 1\n"}}}}})
            .dump()}});
  // Every option alone, then all of them, over the fixtures and the
  // random descriptions.
  const lsp_format_options option_sets[] = {
      {}, {3, false, true, true}, {4, true, false, true}, {4, true, true, false}, {3, false, false, false}};
  // Stray characters, strings the scanner drops, splices, CR LF, comments
  // inside statements.
  for (const char *text : {
           "Symbol a ; PictureSizePixels 8 8 PictureSizeBytes 32 PictureBPP 4 Position 0 0 0 BoundingBox 0 0 0 "
           "Animation 0 Frame 0 1 \\\n 2 // c\r\n",
           "\xef\xbb\xbfSymbol a\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\nPosition 0 0 0\n"
           "BoundingBox 0 0 0 // x\n 9\nAnimation 0 \"a\" Frame 0 1 \\x\n#\n",
           "Symbol a\nPictureSizePixels 8 8\nPictureSizeBytes 32\nPictureBPP 4\nPosition 0 0 0\nBoundingBox 0 0 0\n"
           "Animation 0\nFrame 0 / / 1\n\\",
       })
    for (const lsp_format_options &o : option_sets)
      check_format(text, "fixture", o);
  // Uses the default options on a long text. The loop after it takes seeds 1 to 400 with each of
  // the five option sets, 2000 checks in all, and names the seed and the set in its messages so
  // that a failure can be repeated alone.
  check_format(generate_description(2000), "generated, 2000 frames");
  for (uint64_t seed = 1; seed <= 400; seed++)
    for (size_t k = 0; k < std::size(option_sets); k++)
      check_format(random_description(seed),
                   "random description " + std::to_string(seed) + ", options " + std::to_string(k), option_sets[k]);
}

// An edit's lines, followed from the lines before it, against the lines of
// the edited text counted afresh.
TEST(lsp, lines_follow_edits)
{
  // One edit: the bytes of text from from up to, but not including, to are replaced by with. Equal
  // ends mean a plain insertion.
  struct edit {
    const char *text;
    size_t from, to;
    const char *with;
    // Whether lsp_lines_edit is to update the line starts itself. False means the caller has to
    // count them again from the edited text.
    bool followed;
  };
  // The rows cover breaks added, removed and exchanged, at the start, in the middle and at the
  // end. Replacing bytes 1 to 6 of "a\nb\nc\nd\n" by nothing leaves "ad\n", so three breaks go at
  // once. Replacing the "b" by "x\ny\nz" adds two breaks and moves the later lines by 4 bytes, 5
  // in and 1 out. A carriage return in the text or in the insertion makes the edit one that is not
  // followed.
  const edit table[] = {
      {"Frame 0 1\nFrame 1 1\n", 0, 0, " ", true},
      {"Frame 0 1\nFrame 1 1\n", 0, 0, "\n\n", true},
      {"a\nb\nc\nd\n", 1, 6, "", true},       // breaks removed
      {"a\nb\nc\nd\n", 2, 3, "x\ny\nz", true},  // more breaks than replaced
      {"a\nb\nc\nd\n", 1, 7, "\n", true},     // fewer
      {"a\nb\nc\nd\n", 1, 2, "\n", true},     // a break for a break
      {"a\nb", 3, 3, "\nc\n", true},          // at the end
      {"", 0, 0, "x\n", true},
      {"a\nb\n", 0, 4, "", true},
      {"a\r\nb\n", 3, 3, "x", false},         // carriage returns: counted again
      {"a\nb\n", 1, 1, "\r", false},
  };
  for (const edit &e : table) {
    std::string text = e.text;
    lsp_lines l = lsp_lines_of(text);
    // The call comes before the text is changed, because it takes the old text and the range in
    // it. Swapping the two steps would make from and to point into the wrong text.
    ASSERT_EQ(lsp_lines_edit(&l, text, e.from, e.to, e.with), e.followed) << e.text;
    if (!e.followed) {
      // A refused edit must leave the line starts as they were, not half updated. The text has not
      // been edited yet, so counting it gives the old starts to compare with.
      EXPECT_EQ(l.starts, lsp_lines_of(text).starts) << e.text << ": changed when not followed";
      continue;
    }
    // The edit is now made on the text itself, and a fresh count of the result is the reference
    // for the starts that were followed.
    text.replace(e.from, e.to - e.from, e.with);
    EXPECT_EQ(l.starts, lsp_lines_of(text).starts) << e.text << " [" << e.from << ", " << e.to << ") <- " << e.with;
  }
}
