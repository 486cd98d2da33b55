// SPDX-License-Identifier: Zlib
// The PNG reader shared by the companions (png_read.h).
#include "png_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <png.h>
#include <zlib.h>

namespace {

bool read_all(const char *path, std::string *bytes, std::string *why)
{
  FILE *f = fopen(path, "rb");
  if (f == nullptr) {
    *why = strerror(errno);
    return false;
  }
  // A file is read at once into room of its size; what comes past that
  // size (a file still growing, or one that tells none) after it.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<unsigned long long>(st.st_size) < bytes->max_size()) {
    bytes->resize(static_cast<size_t>(st.st_size));
    bytes->resize(fread(bytes->data(), 1, bytes->size(), f));
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    bytes->append(buf, n);
  bool ok = !ferror(f);
  if (!ok)
    *why = strerror(errno);
  fclose(f);
  return ok;
}

bool unreadable(png_image *im, std::string *why)
{
  *why = std::string("not a readable PNG file (") + im->message + ")";
  png_image_free(im);
  return false;
}

// Whether every chunk the file declares lies within it. libpng takes the
// memory a chunk's length claims before it reads the chunk, so a few bytes
// that claim a chunk of hundreds of megabytes would cost that much memory
// before the file is found short.
bool chunks_fit(const unsigned char *p, size_t size)
{
  size_t at = 8;  // past the signature, which libpng checks
  while (size - at >= 8) {  // a chunk's length and type, then its data and its check
    uint64_t length = uint64_t{p[at]} << 24 | uint64_t{p[at + 1]} << 16 | uint64_t{p[at + 2]} << 8 | p[at + 3];
    if (size - at < 12 || length > size - at - 12)
      return false;
    bool end = memcmp(p + at + 4, "IEND", 4) == 0;
    at += 12 + static_cast<size_t>(length);
    if (end)
      break;
  }
  return true;
}

bool begin(png_image *im, const void *bytes, size_t size, std::string *why)
{
  if (size >= 8 && !chunks_fit(static_cast<const unsigned char *>(bytes), size)) {
    *why = "not a readable PNG file (a chunk runs past the end of the file)";
    return false;
  }
  memset(im, 0, sizeof *im);
  im->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(im, bytes, size))
    return unreadable(im, why);
  if (im->width == 0 || im->height == 0 || static_cast<unsigned long>(im->width) * im->height > quorvel_png_max_pixels) {
    *why = "a PNG of " + std::to_string(im->width) + "x" + std::to_string(im->height) + " pixels is too large";
    png_image_free(im);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The whole file through libpng's simplified reader, which converts any
// PNG to RGBA.
bool decode_whole(png_image *im, quorvel_png *png, std::string *why)
{
  png->w = static_cast<int>(im->width);
  png->h = static_cast<int>(im->height);
  size_t n = static_cast<size_t>(im->width) * im->height;
  // An indexed file read as a colour map keeps its entries as they are:
  // libpng copies the palette in order and hands out the indices.
  png->indexed = (im->format & PNG_FORMAT_FLAG_COLORMAP) != 0 && im->colormap_entries <= 256;
  png->entries.clear();
  png->palette.clear();
  if (png->indexed) {
    im->format = PNG_FORMAT_RGBA_COLORMAP;
    png->entries.resize(n);
    png->palette.resize(im->colormap_entries);
    if (!png_image_finish_read(im, nullptr, png->entries.data(), 0, png->palette.data()))
      return unreadable(im, why);
    png->px.resize(n);
    for (size_t i = 0; i < n; i++)
      png->px[i] = png->entries[i] < png->palette.size() ? png->palette[png->entries[i]] : quorvel_png_rgba{0, 0, 0, 0};
    return true;
  }
  im->format = PNG_FORMAT_RGBA;
  png->px.resize(n);
  if (!png_image_finish_read(im, nullptr, png->px.data(), 0, nullptr))
    return unreadable(im, why);
  return true;
}

// libpng's full reader, for the files whose rows are already RGBA, or RGB
// to which an opaque alpha is added: what the simplified reader gives for
// them, without its copy of every row. Nothing here has a destructor, so
// that libpng's longjmp on an error skips none.
struct plain_read {
  png_structp png;
  png_infop info;
  quorvel_png_reading *rd;
  char message[200];
};

void plain_error(png_structp png, png_const_charp text)
{
  plain_read *p = static_cast<plain_read *>(png_get_error_ptr(png));
  snprintf(p->message, sizeof p->message, "%s", text);
  png_longjmp(png, 1);
}

void plain_warning(png_structp, png_const_charp) {}

void plain_bytes(png_structp png, png_bytep out, size_t n)
{
  quorvel_png_reading *rd = static_cast<quorvel_png_reading *>(png_get_io_ptr(png));
  if (n > rd->size - rd->at)
    png_error(png, "Read Error: the file ends early");
  memcpy(out, rd->bytes + rd->at, n);
  rd->at += n;
}

// Whether the file was opened for reading a row at a time; false with the
// libpng state gone when it is one the simplified reader must convert.
bool plain_open(plain_read *p)
{
  p->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, p, plain_error, plain_warning);
  p->info = p->png != nullptr ? png_create_info_struct(p->png) : nullptr;
  if (p->info == nullptr) {
    png_destroy_read_struct(&p->png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(p->png))) {
    png_destroy_read_struct(&p->png, &p->info, nullptr);
    return false;
  }
  png_set_read_fn(p->png, p->rd, plain_bytes);
  png_read_info(p->png, p->info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(p->png, p->info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  // Colour chunks and transparency make the simplified reader convert.
  bool plain = depth == 8 && interlace == PNG_INTERLACE_NONE &&
               (type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_RGB) &&
               png_get_valid(p->png, p->info, PNG_INFO_tRNS | PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_iCCP | PNG_INFO_sRGB) == 0;
  if (!plain) {
    png_destroy_read_struct(&p->png, &p->info, nullptr);
    return false;
  }
  if (type == PNG_COLOR_TYPE_RGB)
    png_set_filler(p->png, 0xff, PNG_FILLER_AFTER);
  // The rows start with the first read (quorvel_png_skip_sum may come
  // before it).
  return true;
}

// Rows from rd->rows on into `px`, which begins at row rd->first.
bool plain_rows(plain_read *p, quorvel_png *png, int more)
{
  if (setjmp(png_jmpbuf(p->png)))
    return false;
  int last = png->h - p->rd->rows > more ? p->rd->rows + more : png->h;
  for (int y = p->rd->rows; y < last; y++) {
    png_read_row(p->png,
                 reinterpret_cast<png_bytep>(png->px.data() +
                                             static_cast<size_t>(y - p->rd->first) * static_cast<size_t>(png->w)),
                 nullptr);
    p->rd->rows = y + 1;
  }
  // With the last row libpng reads the compressed data to its end and
  // checks its sum, as the simplified reader does; the chunks after it
  // are read by neither.
  return true;
}

}  // namespace

bool quorvel_png_begin(const void *bytes, size_t size, quorvel_png_reading *rd, quorvel_png *png, std::string *why)
{
  *rd = quorvel_png_reading();
  png_image im;
  if (!begin(&im, bytes, size, why))
    return false;
  rd->bytes = static_cast<const unsigned char *>(bytes);
  rd->size = size;
  plain_read p{nullptr, nullptr, rd, {}};
  if (!plain_open(&p)) {
    bool ok = decode_whole(&im, png, why);  // which frees `im` either way
    rd->rows = png->h;
    return ok;
  }
  png_image_free(&im);
  rd->png = p.png;
  rd->info = p.info;
  png->w = static_cast<int>(png_get_image_width(p.png, p.info));
  png->h = static_cast<int>(png_get_image_height(p.png, p.info));
  png->indexed = false;
  png->entries.clear();
  png->palette.clear();
  png->px.clear();
  return true;
}

namespace {

bool next_rows(quorvel_png_reading *rd, quorvel_png *png, int more, std::string *why)
{
  plain_read p{static_cast<png_structp>(rd->png), static_cast<png_infop>(rd->info), rd, {}};
  png_set_error_fn(p.png, &p, plain_error, plain_warning);
  bool ok = plain_rows(&p, png, more);
  if (!ok)
    *why = std::string("not a readable PNG file (") + p.message + ")";
  if (!ok || rd->rows == png->h)
    quorvel_png_finish(rd);
  return ok;
}

}  // namespace

void quorvel_png_skip_sum(quorvel_png_reading *rd)
{
  if (rd->png != nullptr && rd->rows == 0)
    png_set_option(static_cast<png_structp>(rd->png), PNG_IGNORE_ADLER32, PNG_OPTION_ON);
}

bool quorvel_png_next_rows(quorvel_png_reading *rd, quorvel_png *png, int more, std::string *why)
{
  if (rd->png == nullptr)
    return true;
  png->px.resize(static_cast<size_t>(png->w) * static_cast<size_t>(png->h));
  return next_rows(rd, png, more, why);
}

bool quorvel_png_next_band(quorvel_png_reading *rd, quorvel_png *png, int more, std::string *why)
{
  if (rd->png == nullptr)
    return true;
  // The same memory for every band, which stays in the cache.
  rd->first = rd->rows;
  more = std::min(more, png->h - rd->rows);
  if (png->px.size() < static_cast<size_t>(png->w) * static_cast<size_t>(more))
    png->px.resize(static_cast<size_t>(png->w) * static_cast<size_t>(more));
  return next_rows(rd, png, more, why);
}

void quorvel_png_finish(quorvel_png_reading *rd)
{
  png_structp png = static_cast<png_structp>(rd->png);
  png_infop info = static_cast<png_infop>(rd->info);
  if (png != nullptr)
    png_destroy_read_struct(&png, &info, nullptr);
  rd->png = rd->info = nullptr;
}

bool quorvel_png_rows_sound(const void *bytes, size_t size)
{
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  auto be32 = [p](size_t at) {
    return uint32_t{p[at]} << 24 | uint32_t{p[at + 1]} << 16 | uint32_t{p[at + 2]} << 8 | uint32_t{p[at + 3]};
  };
  static const unsigned char signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  // IHDR first, always: 13 bytes; and no chunk past the end, which the
  // reader refuses first.
  if (size < 33 || memcmp(p, signature, 8) != 0 || be32(8) != 13 || memcmp(p + 12, "IHDR", 4) != 0 ||
      !chunks_fit(p, size))
    return false;
  uint64_t w = be32(16), h = be32(20);
  int depth = p[24], type = p[25], interlace = p[28];
  if (depth != 8 || interlace != 0 || (type != 2 && type != 6) || w == 0 || h == 0)
    return false;
  const uint64_t row = 1 + w * (type == 6 ? 4 : 3);  // the filter byte, then the pixels
  const uint64_t need = row * h;
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return false;
  unsigned char out[65536];
  uint64_t produced = 0;
  bool sound = true, ended = false, seen_idat = false;
  size_t at = 8;
  while (sound && !ended) {
    if (size - at < 12) {
      sound = false;
      break;
    }
    uint64_t length = be32(at);
    if (length > size - at - 12) {
      sound = false;
      break;
    }
    const unsigned char *type_at = p + at + 4, *data = p + at + 8;
    bool idat = memcmp(type_at, "IDAT", 4) == 0;
    if (!idat && seen_idat) {  // the rows' data ends before the stream does
      sound = false;
      break;
    }
    if (idat) {
      seen_idat = true;
      uLong crc = crc32(crc32(0, nullptr, 0), type_at, 4);
      crc = crc32(crc, data, static_cast<uInt>(length));
      if (crc != be32(at + 8 + static_cast<size_t>(length))) {
        sound = false;
        break;
      }
      z.next_in = const_cast<Bytef *>(data);
      z.avail_in = static_cast<uInt>(length);
      while (sound && !ended && z.avail_in > 0) {
        z.next_out = out;
        z.avail_out = sizeof out;
        int ret = inflate(&z, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END)
          sound = false;
        // Every row's filter byte among what came out: one of the five.
        uint64_t got = sizeof out - z.avail_out;
        for (uint64_t f = (produced + row - 1) / row * row; f < produced + got && f < need; f += row)
          if (out[f - produced] > 4)
            sound = false;
        produced += got;
        ended = ret == Z_STREAM_END;  // its checksum found right
      }
    }
    at += 12 + static_cast<size_t>(length);
  }
  inflateEnd(&z);
  return sound && ended && produced >= need;
}

bool quorvel_png_decode(const void *bytes, size_t size, quorvel_png *png, std::string *why)
{
  quorvel_png_reading rd;
  bool ok = quorvel_png_begin(bytes, size, &rd, png, why);
  while (ok && rd.rows < png->h)
    ok = quorvel_png_next_rows(&rd, png, png->h, why);
  quorvel_png_finish(&rd);
  return ok;
}

bool quorvel_png_load(const char *path, std::string *bytes, std::string *why) { return read_all(path, bytes, why); }

bool quorvel_png_read(const char *path, quorvel_png *png, std::string *why)
{
  std::string bytes;
  if (!read_all(path, &bytes, why))
    return false;
  return quorvel_png_decode(bytes.data(), bytes.size(), png, why);
}
