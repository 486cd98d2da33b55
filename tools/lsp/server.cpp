// SPDX-License-Identifier: Zlib
#include "server.h"

#include "quorvel_version.h"

namespace {

// Turns the client's bytes into handled JSON-RPC messages and queued answers. lsp_receive feeds
// the reader and passes each whole body to lsp_handle, which checks the message's shape and the
// server's state, finds the method in the table and runs it. Notifications change the open
// documents and may publish diagnostics; requests on a document go through document_request, which
// locates the place first and then asks the matching feature function. All of them share one
// lsp_server, and whatever they send is only appended to its out buffer, for the caller to write.
// The state goes from new through running to shut down, and it gates what is accepted.
enum method_id {
  m_initialize,
  m_initialized,
  m_shutdown,
  m_exit,
  m_did_open,
  m_did_change,
  m_did_close,
  m_did_save,
  m_hover,
  m_definition,
  m_references,
  m_document_symbol,
  m_folding_range,
  m_completion,
  m_signature_help,
  m_semantic_tokens,
  m_formatting,
  m_code_action,
  m_inlay_hint,
  m_ignored,  // notifications the server has nothing to do for
};

struct method {
  const char *name;
  method_id id;
};

// Names are compared whole and with case. A cancel can be ignored because messages are handled one
// after another: by the time it is read, the answer to an earlier request is already in the out
// buffer.
const method methods[] = {
    {"initialize", m_initialize},
    {"initialized", m_initialized},
    {"shutdown", m_shutdown},
    {"exit", m_exit},
    {"textDocument/didOpen", m_did_open},
    {"textDocument/didChange", m_did_change},
    {"textDocument/didClose", m_did_close},
    {"textDocument/didSave", m_did_save},
    {"textDocument/hover", m_hover},
    {"textDocument/definition", m_definition},
    {"textDocument/references", m_references},
    {"textDocument/documentSymbol", m_document_symbol},
    {"textDocument/foldingRange", m_folding_range},
    {"textDocument/completion", m_completion},
    {"textDocument/signatureHelp", m_signature_help},
    {"textDocument/semanticTokens/full", m_semantic_tokens},
    {"textDocument/formatting", m_formatting},
    {"textDocument/codeAction", m_code_action},
    {"textDocument/inlayHint", m_inlay_hint},
    {"$/cancelRequest", m_ignored},
    {"$/setTrace", m_ignored},
    {"workspace/didChangeConfiguration", m_ignored},
    {"workspace/didChangeWatchedFiles", m_ignored},
};

// Null means the method is unknown; lsp_handle turns that into an error for a request and into
// silence for a notification.
const method *find_method(const std::string &name)
{
  for (const method &m : methods)
    if (name == m.name)
      return &m;
  return nullptr;
}

// The single way out for messages: respond, fail and notify all end here. Frames are appended, so
// they leave in the order they were made.
void send(lsp_server *s, const lsp_json &message) { lsp_frame(lsp_dump(message), &s->out); }

void respond(lsp_server *s, const lsp_json &id, lsp_json result)
{
  send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// The id is null when the request's own could not be read, as JSON-RPC asks; otherwise it is the
// request's id, so that the client can match the error.
void fail(lsp_server *s, const lsp_json &id, int code, const std::string &message)
{
  send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(lsp_server *s, const char *method, lsp_json params)
{
  send(s, {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// The pointer goes into the documents vector, so it holds only until a document is opened or
// closed.
lsp_document *find_document(lsp_server *s, const std::string &uri)
{
  for (lsp_document &d : s->documents)
    if (d.uri == uri)
      return &d;
  return nullptr;
}

// The helpers accept null and return null, so missing params, a missing textDocument or a uri that
// is not a string all come out as null here. The string belongs to the parsed message, not to a
// document.
const std::string *document_uri(const lsp_json *params)
{
  return lsp_string(lsp_object(params, "textDocument"), "uri");
}

// On failure *out may be half written, for example the line without the character, so callers must
// not use it after false.
bool read_position(const lsp_json *p, lsp_position *out)
{
  return p != nullptr && lsp_integer(p, "line", &out->line) && lsp_integer(p, "character", &out->character);
}

bool read_range(const lsp_json *r, lsp_range *out)
{
  return read_position(lsp_object(r, "start"), &out->start) && read_position(lsp_object(r, "end"), &out->end);
}

// Reads the negotiated encoding, so initialize must have run before. Each provider announced here
// needs its row in the method table and its case in document_request. For change, 2 means edits by
// range and 1 means the whole text each time.
lsp_json capabilities(const lsp_server *s)
{
  lsp_json c = {
      {"positionEncoding", s->client.utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", s->incremental ? 2 : 1}, {"save", false}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"completionProvider", {{"triggerCharacters", {" "}}}},
      {"signatureHelpProvider", {{"triggerCharacters", {" "}}, {"retriggerCharacters", {" "}}}},
      {"semanticTokensProvider", {{"legend", lsp_semantic_tokens_legend()}, {"full", true}}},
      {"documentFormattingProvider", true},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
      {"inlayHintProvider", true},
  };
  return c;
}

void initialize(lsp_server *s, const lsp_json *params)
{
  const lsp_json *caps = lsp_object(params, "capabilities");
  const lsp_json *encodings = lsp_array(lsp_object(caps, "general"), "positionEncodings");
  // UTF-8 is used only when the client lists it; otherwise positions count UTF-16 units, the
  // protocol's default.
  if (encodings != nullptr)
    for (const lsp_json &e : *encodings)
      if (e.is_string() && e.get_ref<const std::string &>() == "utf-8")
        s->client.utf8 = true;
  const lsp_json *text = lsp_object(caps, "textDocument");
  s->client.snippets =
      lsp_bool(lsp_object(lsp_object(text, "completion"), "completionItem"), "snippetSupport");
  const lsp_json *pd = lsp_object(text, "publishDiagnostics");
  // Unlike snippets, which are off unless announced, related information is on when the client
  // says nothing about it. Only a member that is present and not true turns it off.
  s->client.related = pd == nullptr || lsp_member(pd, "relatedInformation") == nullptr || lsp_bool(pd, "relatedInformation");
  s->state = lsp_state_running;
}

void publish(lsp_server *s, const lsp_document &d) { notify(s, "textDocument/publishDiagnostics", lsp_diagnostics(d, s->client)); }

void did_open(lsp_server *s, const lsp_json *params)
{
  const lsp_json *item = lsp_object(params, "textDocument");
  const std::string *uri = lsp_string(item, "uri");
  const std::string *text = lsp_string(item, "text");
  if (uri == nullptr || text == nullptr)
    return;
  // Opening a URI that is already open reuses its entry, so a URI is in the vector at most once;
  // did_close relies on that when it stops at the first match.
  lsp_document *d = find_document(s, *uri);
  if (d == nullptr) {
    s->documents.emplace_back();
    d = &s->documents.back();
    d->uri = *uri;
  }
  // lsp_integer leaves the variable alone when the member is missing, so 0 stands in for an absent
  // version.
  int64_t version = 0;
  lsp_integer(item, "version", &version);
  d->version = version;
  d->text = *text;
  lsp_analyse(d);
  publish(s, *d);
}

// Applies the changes in order; a change with a range replaces it (ranges
// out of the text are clamped), one without replaces the whole text.
void did_change(lsp_server *s, const lsp_json *params)
{
  lsp_document *d = nullptr;
  if (const std::string *uri = document_uri(params))
    d = find_document(s, *uri);
  const lsp_json *changes = lsp_array(params, "contentChanges");
  if (d == nullptr || changes == nullptr)
    return;  // a document never opened: nothing to change
  bool changed = false;
  // The lines follow an edit of a range, for the next range and the
  // analysis: a keystroke does not count the whole text's lines again.
  bool lines_current = true;
  // Each change is relative to the text left by the one before it, so offsets are worked out anew
  // in every round and never ahead of time.
  for (const lsp_json &c : *changes) {
    const std::string *text = lsp_string(&c, "text");
    if (text == nullptr)
      continue;
    lsp_range r;
    // Tests for presence, not type: a range that is null or malformed skips the change, rather
    // than letting its text replace the whole document.
    if (lsp_member(&c, "range") != nullptr) {
      if (!read_range(lsp_object(&c, "range"), &r))
        continue;
      // The lines are stale after a whole-text change, or when lsp_lines_edit gave up because of a
      // carriage return. Offsets taken from them would be wrong.
      if (!lines_current)
        lsp_lines_into(d->text, &d->lines);
      size_t from = lsp_offset_at(d->text, d->lines, r.start, s->client.utf8);
      size_t to = lsp_offset_at(d->text, d->lines, r.end, s->client.utf8);
      // A reversed range is put in order, since to - from below is unsigned and would wrap.
      if (to < from)
        std::swap(from, to);
      // Must run before the replace, because it works on the old text. With "ab\ncd" and line
      // starts 0 and 3, replacing the "c" (from 3, to 4) by "x\ny" adds a start at 5, which fits
      // the new text "ab\nx\nyd".
      lines_current = lsp_lines_edit(&d->lines, d->text, from, to, *text);
      d->text.replace(from, to - from, *text);
    } else {
      d->text = *text;
      lines_current = false;
    }
    changed = true;
  }
  // The old version is kept if the message has none, and a new one is stored even when no change
  // could be applied.
  int64_t version = d->version;
  lsp_integer(lsp_object(params, "textDocument"), "version", &version);
  d->version = version;
  if (!changed)
    return;
  lsp_analyse(d, lines_current);
  publish(s, *d);
}

void did_close(lsp_server *s, const lsp_json *params)
{
  const std::string *uri = document_uri(params);
  if (uri == nullptr)
    return;
  for (size_t i = 0; i < s->documents.size(); i++)
    if (s->documents[i].uri == *uri) {
      s->documents.erase(s->documents.begin() + static_cast<long>(i));
      // An empty list makes the client clear the diagnostics it still shows. The uri points into
      // the message, so it outlives the erased document.
      notify(s, "textDocument/publishDiagnostics", {{"uri", *uri}, {"diagnostics", lsp_json::array()}});
      return;
    }
}

// A request about a place in a document: the document and the offset.
lsp_document *at_position(lsp_server *s, const lsp_json *params, size_t *offset)
{
  // Null covers both a document that is not open and a missing or malformed position;
  // document_request gives the same error for both.
  const std::string *uri = document_uri(params);
  lsp_document *d = uri != nullptr ? find_document(s, *uri) : nullptr;
  lsp_position p;
  if (d == nullptr || !read_position(lsp_object(params, "position"), &p))
    return nullptr;
  *offset = lsp_offset_at(d->text, d->lines, p, s->client.utf8);
  return d;
}

// A request about a range of a document (all of it without one).
lsp_document *in_range(lsp_server *s, const lsp_json *params, size_t *from, size_t *to)
{
  const std::string *uri = document_uri(params);
  lsp_document *d = uri != nullptr ? find_document(s, *uri) : nullptr;
  if (d == nullptr)
    return nullptr;
  lsp_range r;
  *from = 0;
  *to = d->text.size();
  // A missing or unreadable range is not an error: the bounds set above then stand for the whole
  // text.
  if (read_range(lsp_object(params, "range"), &r)) {
    *from = lsp_offset_at(d->text, d->lines, r.start, s->client.utf8);
    *to = lsp_offset_at(d->text, d->lines, r.end, s->client.utf8);
  }
  return d;
}

// A request on a document: the answer, or an error when the params do not
// name an open document.
void document_request(lsp_server *s, method_id m, const lsp_json &id, const lsp_json *params)
{
  size_t offset = 0, from = 0, to = 0;
  lsp_document *d = nullptr;
  // The first switch only locates. Requests for a whole document also take the default branch,
  // where they simply leave from and to unused.
  switch (m) {
  case m_hover:
  case m_definition:
  case m_references:
  case m_completion:
  case m_signature_help:
    d = at_position(s, params, &offset);
    break;
  default:
    d = in_range(s, params, &from, &to);
    break;
  }
  if (d == nullptr) {
    fail(s, id, lsp_invalid_params, "no open document at that place");
    return;
  }
  const lsp_client &c = s->client;
  switch (m) {
  case m_hover:
    respond(s, id, lsp_hover(*d, offset, c));
    break;
  case m_definition:
    respond(s, id, lsp_definition(*d, offset, c));
    break;
  case m_references:
    respond(s, id, lsp_references(*d, offset, lsp_bool(lsp_object(params, "context"), "includeDeclaration"), c));
    break;
  case m_completion:
    respond(s, id, lsp_completion(*d, offset, c));
    break;
  case m_signature_help:
    respond(s, id, lsp_signature_help(*d, offset));
    break;
  case m_document_symbol:
    respond(s, id, lsp_document_symbols(*d, c));
    break;
  case m_folding_range:
    respond(s, id, lsp_folding_ranges(*d));
    break;
  case m_semantic_tokens:
    respond(s, id, lsp_semantic_tokens(*d, c));
    break;
  case m_formatting:
    respond(s, id, lsp_formatting(*d, lsp_format_options_of(lsp_object(params, "options")), c));
    break;
  case m_code_action:
    respond(s, id, lsp_code_actions(*d, from, to, c));
    break;
  case m_inlay_hint:
    respond(s, id, lsp_inlay_hints(*d, from, to, c));
    break;
  // Reached only if a method in the table gets this far without a case of its own above.
  default:
    fail(s, id, lsp_method_not_found, "not a document request");
    break;
  }
}

}  // namespace

void lsp_handle(lsp_server *s, std::string_view body)
{
  if (s->exited)
    return;
  // With exceptions turned off, a syntax error yields a discarded value, which has to be tested
  // before anything is read from it.
  lsp_json msg = lsp_json::parse(body.begin(), body.end(), nullptr, false);
  if (msg.is_discarded()) {
    fail(s, nullptr, lsp_parse_error, "the message is not JSON");
    return;
  }
  if (msg.is_array()) {
    // Batches are not part of the protocol.
    fail(s, nullptr, lsp_invalid_request, "batches are not supported");
    return;
  }
  const lsp_json *id = lsp_member(&msg, "id");
  if (id != nullptr && !id->is_string() && !id->is_number_integer() && !id->is_number_unsigned() && !id->is_null()) {
    fail(s, nullptr, lsp_invalid_request, "the id is neither a number nor a string");
    return;
  }
  // Also null when the method is not a string or the message is not an object. So
  // {"id":7,"method":5} is answered with an error for id 7, while {"id":7,"result":null} counts as
  // a response and is dropped.
  const std::string *name = lsp_string(&msg, "method");
  if (name == nullptr) {
    // A response to nothing the server asked, or no method at all.
    if (id != nullptr && lsp_member(&msg, "result") == nullptr && lsp_member(&msg, "error") == nullptr)
      fail(s, *id, lsp_invalid_request, "a request without a method");
    else if (!msg.is_object())
      fail(s, nullptr, lsp_invalid_request, "a message is a JSON object");
    return;
  }
  const lsp_json *params = lsp_member(&msg, "params");
  // Presence of the id alone makes a request, so an explicit null id is answered too.
  bool request = id != nullptr;
  lsp_json rid = request ? *id : lsp_json(nullptr);
  const method *m = find_method(*name);
  // Comes before the state checks because exit is obeyed in every state; the state only decides
  // the status.
  if (m != nullptr && m->id == m_exit) {
    s->exited = true;
    s->exit_status = s->state == lsp_state_shut_down ? 0 : 1;
    return;
  }
  if (s->state == lsp_state_new && !(m != nullptr && m->id == m_initialize)) {
    if (request)
      fail(s, rid, lsp_server_not_initialized, "initialize comes first");
    return;
  }
  if (s->state == lsp_state_shut_down) {
    if (request)
      fail(s, rid, lsp_invalid_request, "the server is shut down: only exit is left");
    return;
  }
  if (m == nullptr) {
    if (request)
      fail(s, rid, lsp_method_not_found, quorvel_cat({"unknown method ", *name}));
    return;
  }
  switch (m->id) {
  case m_initialize:
    if (!request)
      return;
    // The checks above let only the new and running states through, so this catches a second
    // initialize while running.
    if (s->state != lsp_state_new) {
      fail(s, rid, lsp_invalid_request, "initialize comes once");
      return;
    }
    // Has to come before capabilities, which reports the encoding chosen here.
    initialize(s, params);
    respond(s, rid,
            {{"capabilities", capabilities(s)}, {"serverInfo", {{"name", "quorvel-lsp"}, {"version", QUORVEL_VERSION_STRING}}}});
    break;
  case m_shutdown:
    // Without an id, shutdown is ignored and the state stays as it was, so a later exit would
    // still give 1.
    if (request) {
      s->state = lsp_state_shut_down;
      respond(s, rid, nullptr);
    }
    break;
  case m_did_open:
  case m_did_change:
  case m_did_close:
  case m_initialized:
  case m_did_save:
  case m_ignored:
    if (m->id == m_did_open)
      did_open(s, params);
    else if (m->id == m_did_change)
      did_change(s, params);
    else if (m->id == m_did_close)
      did_close(s, params);
    // A notification sent with an id still gets the answer every request has.
    if (request)
      respond(s, rid, nullptr);
    break;
  case m_exit:
    break;
  default:
    if (request)
      document_request(s, m->id, rid, params);
    break;
  }
}

void lsp_receive(lsp_server *s, std::string_view bytes)
{
  lsp_reader_add(&s->reader, bytes);
  std::string body;
  // One read may hold part of a message or several, so frames are taken until none is whole. A bad
  // frame gets its error and the loop goes on; after exit, what is left in the buffer is not
  // handled.
  while (!s->exited) {
    lsp_frame_status f = lsp_reader_take(&s->reader, &body);
    if (f == lsp_frame_none)
      break;
    if (f == lsp_frame_bad_header)
      fail(s, nullptr, lsp_parse_error, "a header without a Content-Length");
    else if (f == lsp_frame_too_large)
      fail(s, nullptr, lsp_request_failed, "the message is too large");
    else
      lsp_handle(s, body);
  }
}

// A stream that ends without exit gives 1, even if shutdown had been answered.
int lsp_end_of_input(lsp_server *s) { return s->exited ? s->exit_status : 1; }
