// SPDX-License-Identifier: Zlib
// The wire of the language server: messages framed by Content-Length
// headers, and JSON-RPC 2.0 requests, responses and notifications in them.
// The JSON library is used without exceptions: every read of a member
// goes through the helpers below, which check its type first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using lsp_json = nlohmann::json;

// The bytes read so far and not yet taken as messages.
struct lsp_reader {
  std::string buf;
  size_t start = 0;  // what lies before it is taken
  uint64_t skip = 0;  // bytes of a body too large to keep, still to come
};

// The largest body kept; a larger one is skipped and answered with an
// error (a description of 100 MB fits well within it).
constexpr uint64_t lsp_max_body = uint64_t{1} << 30;

enum lsp_frame_status {
  lsp_frame_none,  // no whole message yet
  lsp_frame_body,  // *body holds one
  lsp_frame_bad_header,  // a header block without a usable Content-Length, dropped
  lsp_frame_too_large,  // a body past lsp_max_body, being skipped
};

// Adds bytes read from the client.
void lsp_reader_add(lsp_reader *r, std::string_view bytes);
// Takes the next message off the front, if whole.
lsp_frame_status lsp_reader_take(lsp_reader *r, std::string *body);

// "Content-Length: N\r\n\r\n" and the body.
void lsp_frame(std::string_view body, std::string *out);

// JSON-RPC error codes.
enum lsp_error_code {
  lsp_parse_error = -32700,
  lsp_invalid_request = -32600,
  lsp_method_not_found = -32601,
  lsp_invalid_params = -32602,
  lsp_internal_error = -32603,
  lsp_server_not_initialized = -32002,
  lsp_request_failed = -32803,
};

// Members read with their types checked; null when absent or of another type.
const lsp_json *lsp_member(const lsp_json *o, const char *key);
const std::string *lsp_string(const lsp_json *o, const char *key);
bool lsp_integer(const lsp_json *o, const char *key, int64_t *v);
bool lsp_bool(const lsp_json *o, const char *key);
// The member that is an object (or an array), or null.
const lsp_json *lsp_object(const lsp_json *o, const char *key);
const lsp_json *lsp_array(const lsp_json *o, const char *key);

// A JSON text, for the wire.
std::string lsp_dump(const lsp_json &j);
