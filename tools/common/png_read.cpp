// SPDX-License-Identifier: Zlib
// The PNG reader shared by the companions (png_read.h).
#include "png_read.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace {

bool read_all(const char *path, std::string *bytes, std::string *why)
{
  FILE *f = fopen(path, "rb");
  if (f == nullptr) {
    *why = strerror(errno);
    return false;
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

bool quorvel_png_decode(const void *bytes, size_t size, quorvel_png *png, std::string *why)
{
  png_image im;
  if (!begin(&im, bytes, size, why))
    return false;
  png->w = static_cast<int>(im.width);
  png->h = static_cast<int>(im.height);
  size_t n = static_cast<size_t>(im.width) * im.height;
  // An indexed file read as a colour map keeps its entries as they are:
  // libpng copies the palette in order and hands out the indices.
  png->indexed = (im.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && im.colormap_entries <= 256;
  png->entries.clear();
  png->palette.clear();
  if (png->indexed) {
    im.format = PNG_FORMAT_RGBA_COLORMAP;
    png->entries.resize(n);
    png->palette.resize(im.colormap_entries);
    if (!png_image_finish_read(&im, nullptr, png->entries.data(), 0, png->palette.data()))
      return unreadable(&im, why);
    png->px.resize(n);
    for (size_t i = 0; i < n; i++)
      png->px[i] = png->entries[i] < png->palette.size() ? png->palette[png->entries[i]] : quorvel_png_rgba{0, 0, 0, 0};
    return true;
  }
  im.format = PNG_FORMAT_RGBA;
  png->px.resize(n);
  if (!png_image_finish_read(&im, nullptr, png->px.data(), 0, nullptr))
    return unreadable(&im, why);
  return true;
}

bool quorvel_png_read(const char *path, quorvel_png *png, std::string *why)
{
  std::string bytes;
  if (!read_all(path, &bytes, why))
    return false;
  return quorvel_png_decode(bytes.data(), bytes.size(), png, why);
}
