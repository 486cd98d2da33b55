// SPDX-License-Identifier: Zlib
// The sprite-sheet JSON reader. Parsing is nlohmann-json's (built without
// exceptions: nothing here throws, a wrong type is checked before it is
// read); every check and every message is ours, naming the file and the
// JSON path of what is wrong.
#include "sheet_json.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace {

// The hash form keeps its frames in the file's order: an ordered object.
using json = nlohmann::ordered_json;

// The library's tree builder, which also keeps where a syntax error is.
struct dom_with_place : nlohmann::detail::json_sax_dom_parser<json> {
  size_t error_at = 0;
  explicit dom_with_place(json &root) : nlohmann::detail::json_sax_dom_parser<json>(root, false) {}
  template <class E>
  bool parse_error(size_t position, const std::string &token, const E &e)
  {
    error_at = position;
    return nlohmann::detail::json_sax_dom_parser<json>::parse_error(position, token, e);
  }
};

struct reader {
  const char *name;
  std::string *why;
};

// What a message shows of a value: its JSON text, cut short.
std::string shown(const json &v)
{
  std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (s.size() > 40)
    s = s.substr(0, 37) + "...";
  return s;
}

bool fail(reader &r, const std::string &path, const std::string &what)
{
  *r.why = std::string(r.name) + ": " + (path.empty() ? "" : path + ": ") + what;
  return false;
}

bool fail_found(reader &r, const std::string &path, const char *expected, const json &found)
{
  return fail(r, path, std::string("expected ") + expected + ", found " + shown(found));
}

// A whole number in [lo, hi]; `what` names it in the message.
bool get_int(reader &r, const json &v, const std::string &path, long long lo, long long hi, const char *what, int *out)
{
  long long n;
  if (v.is_number_unsigned()) {
    unsigned long long u = v.get<unsigned long long>();
    n = u > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)u;
  } else if (v.is_number_integer()) {
    n = v.get<long long>();
  } else {
    return fail_found(r, path, what, v);
  }
  if (n < lo || n > hi)
    return fail_found(r, path, what, v);
  *out = (int)n;
  return true;
}

const json *member(const json &object, const char *key)
{
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool get_member_int(reader &r, const json &object, const std::string &path, const char *key, long long lo,
                    long long hi, const char *what, int *out)
{
  const json *v = member(object, key);
  if (!v)
    return fail(r, path, std::string("missing \"") + key + "\"");
  return get_int(r, *v, path + "." + key, lo, hi, what, out);
}

bool get_object(reader &r, const json &v, const std::string &path)
{
  return v.is_object() || fail_found(r, path, "an object", v);
}

// {x, y, w, h}; `with_place` false reads only {w, h}.
bool get_rect(reader &r, const json &object, const std::string &path, const char *key, bool with_place,
              long long lo_xy, quorvel_sheet_rect *out)
{
  const json *v = member(object, key);
  std::string p = path + "." + key;
  if (!v)
    return fail(r, path, std::string("missing \"") + key + "\"");
  if (!get_object(r, *v, p))
    return false;
  out->x = out->y = 0;
  if (with_place && (!get_member_int(r, *v, p, "x", lo_xy, INT_MAX, "a whole number", &out->x) ||
                     !get_member_int(r, *v, p, "y", lo_xy, INT_MAX, "a whole number", &out->y)))
    return false;
  return get_member_int(r, *v, p, "w", 0, INT_MAX, "a whole number, 0 or more", &out->w) &&
         get_member_int(r, *v, p, "h", 0, INT_MAX, "a whole number, 0 or more", &out->h);
}

bool get_bool(reader &r, const json &object, const std::string &path, const char *key, bool *out)
{
  const json *v = member(object, key);
  *out = false;
  if (!v)
    return true;
  if (!v->is_boolean())
    return fail_found(r, path + "." + key, "true or false", *v);
  *out = v->get<bool>();
  return true;
}

bool read_frame(reader &r, const json &v, const std::string &path, quorvel_sheet_frame *f)
{
  if (!get_object(r, v, path) || !get_rect(r, v, path, "frame", true, 0, &f->frame) ||
      !get_bool(r, v, path, "rotated", &f->rotated) || !get_bool(r, v, path, "trimmed", &f->trimmed))
    return false;
  f->path = path;
  // Packers that neither trim nor time leave these out.
  f->sprite_source = {0, 0, f->frame.w, f->frame.h};
  if (member(v, "spriteSourceSize") && !get_rect(r, v, path, "spriteSourceSize", true, 0, &f->sprite_source))
    return false;
  quorvel_sheet_rect size = {0, 0, f->sprite_source.x + f->sprite_source.w, f->sprite_source.y + f->sprite_source.h};
  if (member(v, "sourceSize")) {
    if (!get_rect(r, v, path, "sourceSize", false, 0, &size))
      return false;
    if (size.w < 1 || size.h < 1)
      return fail(r, path + ".sourceSize", "expected a size of 1 x 1 or more, found " + shown(v["sourceSize"]));
  }
  f->source_w = size.w;
  f->source_h = size.h;
  f->duration_ms = 0;
  if (const json *d = member(v, "duration"))
    return get_int(r, *d, path + ".duration", 1, INT_MAX, "a positive number", &f->duration_ms);
  return true;
}

std::string quoted(const std::string &key)
{
  return json(key).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool read_frames(reader &r, const json &root, quorvel_sheet *s)
{
  const json *frames = member(root, "frames");
  if (!frames)
    return fail(r, "frames", "missing: the file has no \"frames\"");
  if (frames->is_array()) {
    for (size_t i = 0; i < frames->size(); i++) {
      quorvel_sheet_frame f{};
      std::string path = "frames[" + std::to_string(i) + "]";
      if (!read_frame(r, (*frames)[i], path, &f))
        return false;
      if (const json *n = member((*frames)[i], "filename"); n && n->is_string())
        f.name = n->get<std::string>();
      s->frames.push_back(f);
    }
  } else if (frames->is_object()) {
    for (auto it = frames->begin(); it != frames->end(); ++it) {
      quorvel_sheet_frame f{};
      if (!read_frame(r, it.value(), "frames[" + quoted(it.key()) + "]", &f))
        return false;
      f.name = it.key();
      s->frames.push_back(f);
    }
  } else {
    return fail_found(r, "frames", "an array or an object", *frames);
  }
  if (s->frames.empty())
    return fail(r, "frames", "no frame");
  return true;
}

bool get_string(reader &r, const json &object, const std::string &path, const char *key, std::string *out)
{
  const json *v = member(object, key);
  if (!v)
    return fail(r, path, std::string("missing \"") + key + "\"");
  if (!v->is_string())
    return fail_found(r, path + "." + key, "a string", *v);
  *out = v->get<std::string>();
  return true;
}

bool read_tag(reader &r, const json &v, const std::string &path, int n_frames, quorvel_sheet_tag *t)
{
  t->path = path;
  if (!get_object(r, v, path) || !get_string(r, v, path, "name", &t->name))
    return false;
  std::string range = "a frame from 0 to " + std::to_string(n_frames - 1);
  if (!get_member_int(r, v, path, "from", 0, n_frames - 1, range.c_str(), &t->from) ||
      !get_member_int(r, v, path, "to", 0, n_frames - 1, range.c_str(), &t->to))
    return false;
  if (t->to < t->from)
    return fail(r, path + ".to", "expected a frame from " + std::to_string(t->from) + " (\"from\") on, found " +
                                     std::to_string(t->to));
  t->direction = sheet_forward;
  if (const json *d = member(v, "direction")) {
    static const char *const names[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
    const char *expected = "\"forward\", \"reverse\", \"pingpong\" or \"pingpong_reverse\"";
    if (!d->is_string())
      return fail_found(r, path + ".direction", expected, *d);
    std::string s = d->get<std::string>();
    size_t k = 0;
    while (k < 4 && s != names[k])
      k++;
    if (k == 4)
      return fail_found(r, path + ".direction", expected, *d);
    t->direction = (quorvel_sheet_direction)k;
  }
  // The editor writes the count as a string of digits; a number is taken too.
  t->repeat = 0;
  if (const json *rep = member(v, "repeat")) {
    const char *expected = "a count of 0 or more";
    if (rep->is_string()) {
      std::string s = rep->get<std::string>();
      long long n = 0;
      if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return fail_found(r, path + ".repeat", expected, *rep);
      for (char c : s)
        n = n * 10 + (c - '0');
      t->repeat = (int)n;
    } else if (!get_int(r, *rep, path + ".repeat", 0, INT_MAX, expected, &t->repeat)) {
      return false;
    }
  }
  return true;
}

bool read_slice(reader &r, const json &v, const std::string &path, int n_frames, quorvel_sheet_slice *sl)
{
  if (!get_object(r, v, path) || !get_string(r, v, path, "name", &sl->name))
    return false;
  const json *keys = member(v, "keys");
  if (!keys)
    return fail(r, path, "missing \"keys\"");
  if (!keys->is_array() || keys->empty())
    return fail_found(r, path + ".keys", "an array of one key or more", *keys);
  for (size_t i = 0; i < keys->size(); i++) {
    const json &k = (*keys)[i];
    quorvel_sheet_slice_key key{};
    key.path = path + ".keys[" + std::to_string(i) + "]";
    int first = sl->keys.empty() ? 0 : sl->keys.back().frame + 1;
    std::string range = first == 0 ? "a frame from 0 to " + std::to_string(n_frames - 1)
                                   : "a frame after " + std::to_string(first - 1) + " (keys in frame order), up to " +
                                         std::to_string(n_frames - 1);
    if (!get_object(r, k, key.path) ||
        !get_member_int(r, k, key.path, "frame", first, n_frames - 1, range.c_str(), &key.frame) ||
        !get_rect(r, k, key.path, "bounds", true, INT_MIN, &key.bounds))
      return false;
    if (const json *p = member(k, "pivot")) {
      std::string pp = key.path + ".pivot";
      if (!get_object(r, *p, pp) || !get_member_int(r, *p, pp, "x", INT_MIN, INT_MAX, "a whole number", &key.pivot_x) ||
          !get_member_int(r, *p, pp, "y", INT_MIN, INT_MAX, "a whole number", &key.pivot_y))
        return false;
      key.has_pivot = true;
    }
    sl->keys.push_back(key);
  }
  return true;
}

bool read_meta(reader &r, const json &root, quorvel_sheet *s)
{
  const json *meta = member(root, "meta");
  if (!meta)
    return true;
  if (!get_object(r, *meta, "meta"))
    return false;
  if (const json *image = member(*meta, "image")) {
    if (!image->is_string())
      return fail_found(r, "meta.image", "a string", *image);
    s->image = image->get<std::string>();
  }
  int n = (int)s->frames.size();
  if (const json *tags = member(*meta, "frameTags")) {
    if (!tags->is_array())
      return fail_found(r, "meta.frameTags", "an array", *tags);
    for (size_t i = 0; i < tags->size(); i++) {
      quorvel_sheet_tag t{};
      if (!read_tag(r, (*tags)[i], "meta.frameTags[" + std::to_string(i) + "]", n, &t))
        return false;
      s->tags.push_back(t);
    }
  }
  if (const json *slices = member(*meta, "slices")) {
    if (!slices->is_array())
      return fail_found(r, "meta.slices", "an array", *slices);
    for (size_t i = 0; i < slices->size(); i++) {
      quorvel_sheet_slice sl{};
      if (!read_slice(r, (*slices)[i], "meta.slices[" + std::to_string(i) + "]", n, &sl))
        return false;
      s->slices.push_back(sl);
    }
  }
  return true;
}

}  // namespace

bool quorvel_sheet_parse(const char *name, const std::string &text, quorvel_sheet *sheet, std::string *why)
{
  *sheet = quorvel_sheet{};
  reader r{name, why};
  json root;
  dom_with_place dom(root);
  json::sax_parse(text, &dom);
  if (dom.is_errored()) {
    // The library counts the characters it read, the offending one last.
    size_t at = dom.error_at > 0 ? dom.error_at - 1 : 0;
    if (at > text.size())
      at = text.size();
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; i++) {
      if (text[i] == '\n') {
        line++;
        column = 1;
      } else {
        column++;
      }
    }
    *why = std::string(name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON" +
           (at >= text.size() ? " (the text ends too early)" : "");
    return false;
  }
  if (!root.is_object())
    return fail_found(r, "", "an object with \"frames\"", root);
  if (!read_frames(r, root, sheet) || !read_meta(r, root, sheet)) {
    *sheet = quorvel_sheet{};
    return false;
  }
  return true;
}

bool quorvel_sheet_read(const char *path, quorvel_sheet *sheet, std::string *why)
{
  *sheet = quorvel_sheet{};
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    *why = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  bool bad = std::ferror(f);
  int err = errno;
  std::fclose(f);
  if (bad) {
    *why = std::string(path) + ": " + std::strerror(err);
    return false;
  }
  return quorvel_sheet_parse(path, text, sheet, why);
}
