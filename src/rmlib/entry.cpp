/*
 * Produces the parts of a library entry: a random version 4 identifier, a metadata record stamped
 * with the given time, and the exact JSON text of the .metadata and .content files built with
 * jsonWriter. write stores an encoded metadata record through base::WriteFileWhole with mode 0644.
 */
#include "rmlib/entry.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/files.h"
#include "base/text.h"
#include "rmlib/json.h"

namespace rmlib {

namespace {

// Everything in the library is readable by the tablet's reader, which runs as another user.
constexpr mode_t fileMode = 0644;

}  // namespace

base::Result<std::string> newID() {
  unsigned char b[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked for, so the loop continues until all 16 are
  // filled, retrying on EINTR.
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(std::string("getrandom: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  // The high nibble of byte 6 becomes 4, which shows up as the first digit of the third group.
  b[6] = (b[6] & 0x0F) | 0x40;  // version 4: random
  b[8] = (b[8] & 0x3F) | 0x80;  // the RFC 4122 variant
  std::string id;
  for (int i = 0; i < 16; i++) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits, 36 characters in
    // all.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += base::kLowerHex[b[i] >> 4];
    id += base::kLowerHex[b[i] & 0xF];
  }
  return id;
}

Metadata meta(std::string_view type, std::string_view name, std::string_view parent, Time now) {
  using namespace std::chrono;
  Metadata m;
  // floor rounds toward the earlier millisecond: 1234.9 ms after the epoch becomes "1234".
  m.LastModified = std::to_string(floor<milliseconds>(now).time_since_epoch().count());
  m.Parent = parent;
  m.Type = type;
  m.VisibleName = name;
  return m;
}

std::string encode(const Metadata& m) {
  jsonWriter w;
  w.open();
  w.boolean("deleted", m.Deleted);
  w.string("lastModified", m.LastModified);
  w.boolean("metadatamodified", m.MetadataModified);
  w.boolean("modified", m.Modified);
  w.string("parent", m.Parent);
  w.boolean("pinned", m.Pinned);
  w.boolean("synced", m.Synced);
  w.string("type", m.Type);
  w.number("version", m.Version);
  w.string("visibleName", m.VisibleName);
  w.close();
  return w.take();
}

std::string encode(const Content&) {
  jsonWriter w;
  w.open();
  // The empty object is written as {} on one line.
  w.open("extraMetadata");
  w.close();
  w.string("fileType", "pdf");
  w.string("fontName", "");
  w.number("lastOpenedPage", 0);
  w.number("lineHeight", -1);
  w.number("margins", 100);
  w.number("pageCount", 0);
  w.number("textScale", 1);
  w.open("transform");
  // The identity matrix: the reader shows the page as it is.
  const char* names[] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
  // i % 4 == 0 holds for indexes 0, 4 and 8, which are m11, m22 and m33: the diagonal.
  for (int i = 0; i < 9; i++) w.number(names[i], i % 4 == 0 ? 1 : 0);
  w.close();
  w.close();
  return w.take();
}

base::Status write(const std::string& path, const Metadata& m) {
  return base::WriteFileWhole(path, encode(m), fileMode);
}

}  // namespace rmlib
