// SPDX-License-Identifier: Zlib
// Framing and the JSON helpers.
#include "protocol.h"

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y)
      return false;
  }
  return true;
}

std::string_view trim(std::string_view s)
{
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The Content-Length of a header block, or false when it has none, or one
// that is not a plain decimal number.
bool content_length(std::string_view headers, uint64_t *n)
{
  bool found = false;
  while (!headers.empty()) {
    size_t eol = headers.find('\n');
    std::string_view line = headers.substr(0, eol);
    headers.remove_prefix(eol == std::string_view::npos ? headers.size() : eol + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !same_ignoring_case(trim(line.substr(0, colon)), "content-length"))
      continue;
    std::string_view v = trim(line.substr(colon + 1));
    if (v.empty() || v.size() > 19)
      return false;
    uint64_t x = 0;
    for (char c : v) {
      if (c < '0' || c > '9')
        return false;
      x = x * 10 + static_cast<uint64_t>(c - '0');
    }
    *n = x;
    found = true;
  }
  return found;
}

// Drops what was taken once it is most of the buffer, so that a long
// stream of messages costs no more than its bytes.
void compact(lsp_reader *r)
{
  if (r->start > 0 && (r->start >= r->buf.size() || r->start > 65536)) {
    r->buf.erase(0, r->start);
    r->start = 0;
  }
}

}  // namespace

void lsp_reader_add(lsp_reader *r, std::string_view bytes)
{
  if (r->skip > 0) {
    size_t n = bytes.size() < r->skip ? bytes.size() : static_cast<size_t>(r->skip);
    r->skip -= n;
    bytes.remove_prefix(n);
  }
  r->buf.append(bytes.data(), bytes.size());
}

lsp_frame_status lsp_reader_take(lsp_reader *r, std::string *body)
{
  compact(r);
  std::string_view rest(r->buf.data() + r->start, r->buf.size() - r->start);
  // Headers end at an empty line; a client that ends lines with \n alone
  // is understood too.
  size_t end = std::string_view::npos, body_at = 0;
  for (size_t i = 0; i < rest.size(); i++) {
    if (rest[i] != '\n')
      continue;
    if (i + 1 < rest.size() && rest[i + 1] == '\n') {
      end = i;
      body_at = i + 2;
      break;
    }
    if (i + 2 < rest.size() && rest[i + 1] == '\r' && rest[i + 2] == '\n') {
      end = i;
      body_at = i + 3;
      break;
    }
  }
  if (end == std::string_view::npos) {
    // Nothing but line breaks between messages is not a header.
    size_t blank = 0;
    while (blank < rest.size() && (rest[blank] == '\r' || rest[blank] == '\n'))
      blank++;
    if (blank > 0 && blank == rest.size())
      r->start += blank;
    // A header block this long is no header: it is dropped, so that a
    // stream of garbage does not grow without bound.
    if (rest.size() > 65536) {
      r->start = r->buf.size();
      return lsp_frame_bad_header;
    }
    return lsp_frame_none;
  }
  uint64_t n = 0;
  if (!content_length(rest.substr(0, end), &n)) {
    r->start += body_at;
    return lsp_frame_bad_header;
  }
  if (n > lsp_max_body) {
    r->start += body_at;
    uint64_t have = r->buf.size() - r->start;
    uint64_t dropped = have < n ? have : n;
    r->start += static_cast<size_t>(dropped);
    r->skip = n - dropped;
    return lsp_frame_too_large;
  }
  if (rest.size() - body_at < n)
    return lsp_frame_none;
  body->assign(rest.data() + body_at, static_cast<size_t>(n));
  r->start += body_at + static_cast<size_t>(n);
  return lsp_frame_body;
}

void lsp_frame(std::string_view body, std::string *out)
{
  *out += "Content-Length: ";
  *out += std::to_string(body.size());
  *out += "\r\n\r\n";
  out->append(body.data(), body.size());
}

const lsp_json *lsp_member(const lsp_json *o, const char *key)
{
  if (o == nullptr || !o->is_object())
    return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &*it;
}

const std::string *lsp_string(const lsp_json *o, const char *key)
{
  const lsp_json *m = lsp_member(o, key);
  return m != nullptr && m->is_string() ? m->get_ptr<const std::string *>() : nullptr;
}

bool lsp_integer(const lsp_json *o, const char *key, int64_t *v)
{
  const lsp_json *m = lsp_member(o, key);
  if (m == nullptr)
    return false;
  if (m->is_number_integer()) {
    *v = m->get<int64_t>();
    return true;
  }
  if (m->is_number_unsigned()) {
    uint64_t u = m->get<uint64_t>();
    *v = u > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(u);
    return true;
  }
  return false;
}

bool lsp_bool(const lsp_json *o, const char *key)
{
  const lsp_json *m = lsp_member(o, key);
  return m != nullptr && m->is_boolean() && m->get<bool>();
}

const lsp_json *lsp_object(const lsp_json *o, const char *key)
{
  const lsp_json *m = lsp_member(o, key);
  return m != nullptr && m->is_object() ? m : nullptr;
}

const lsp_json *lsp_array(const lsp_json *o, const char *key)
{
  const lsp_json *m = lsp_member(o, key);
  return m != nullptr && m->is_array() ? m : nullptr;
}

std::string lsp_dump(const lsp_json &j)
{
  // Invalid UTF-8 in a document's text is replaced, never a failure.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
