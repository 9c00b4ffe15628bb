// The plot's TrueType reader. Every read goes through Span, which answers false past its end, so no offset
// taken from the file can reach outside it.
#include "tools/levels/plot_font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

namespace levels {

namespace {

// A window of the file: reads inside it or not at all.
struct Span {
  // Borrowed memory: a span is good only while the bytes it points into stay put. A null p also
  // serves load as the mark of a table not found yet.
  const std::uint8_t* p = nullptr;
  std::size_t size = 0;

  // Subtracts instead of adding, because at + n could wrap round. With size 10, (8, 2) fits and
  // (8, 3) does not; an at of 11 fails the first test, before size - at could wrap.
  bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  bool u8(std::size_t at, std::uint32_t& v) const {
    if (!has(at, 1)) return false;
    v = p[at];
    return true;
  }
  // The format stores the high byte first: 0x12, 0x34 reads as 0x1234.
  bool u16(std::size_t at, std::uint32_t& v) const {
    if (!has(at, 2)) return false;
    v = static_cast<std::uint32_t>(p[at]) << 8 | p[at + 1];
    return true;
  }
  bool i16(std::size_t at, int& v) const {
    std::uint32_t u = 0;
    if (!u16(at, u)) return false;
    // Two's complement by hand: 0xFFFE is 65534, less 65536 gives -2.
    v = u >= 0x8000 ? static_cast<int>(u) - 0x10000 : static_cast<int>(u);
    return true;
  }
  bool u32(std::size_t at, std::uint32_t& v) const {
    std::uint32_t hi = 0, lo = 0;
    if (!u16(at, hi) || !u16(at + 2, lo)) return false;
    v = hi << 16 | lo;
    return true;
  }
  // The part [at, at + n), or false when it does not lie inside.
  bool sub(std::size_t at, std::size_t n, Span& out) const {
    if (!has(at, n)) return false;
    out = {p + at, n};
    return true;
  }
};

// Packs four letters in file order, so the result compares directly with a u32 read from the file.
// The array size of 5 is four letters and the closing zero, so other lengths do not compile.
constexpr std::uint32_t tag(const char (&t)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// Composite glyphs nest; real fonts go two or three deep.
constexpr int kMaxDepth = 8;
// Far more points than any letter has: a bound on what a garbled composite can make us build.
constexpr std::size_t kMaxPoints = 20000;

}  // namespace

bool TrueType::load_file(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open it";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return load(std::move(bytes), error);
}

// Starts from an empty object and goes back to one on failure, so a font is either fully loaded or
// answers as empty: the other methods test data_ first. The offsets and counts they use are
// checked here, before any lookup.
bool TrueType::load(std::vector<std::uint8_t> bytes, std::string& error) {
  *this = TrueType{};
  data_ = std::move(bytes);
  // Made only after the bytes have moved into data_, since the spans taken from it point there.
  const Span file{data_.data(), data_.size()};
  auto fail = [&](const char* why) {
    error = why;
    *this = TrueType{};
    return false;
  };
  std::uint32_t version = 0, tables = 0;
  if (!file.u32(0, version) || !file.u16(4, tables)) return fail("not a TrueType font (too short)");
  if (version == tag("OTTO")) return fail("an OpenType font with CFF outlines, not TrueType outlines");
  if (version == tag("ttcf")) return fail("a font collection, not a single TrueType font");
  if (version != 0x00010000 && version != tag("true")) return fail("not a TrueType font (no sfnt header)");
  Span head, hhea, maxp, hmtx, loca, glyf, cmap;
  struct Want {
    std::uint32_t tag;
    Span* span;
  };
  const Want wanted[] = {{tag("head"), &head}, {tag("hhea"), &hhea}, {tag("maxp"), &maxp}, {tag("hmtx"), &hmtx},
                         {tag("loca"), &loca}, {tag("glyf"), &glyf}, {tag("cmap"), &cmap}};
  for (std::uint32_t t = 0; t < tables; ++t) {
    std::uint32_t name = 0, offset = 0, length = 0;
    // A 12-byte header, then records of 16 bytes: tag, checksum (not read), offset, length. The
    // third record starts at 12 + 32 = 44.
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(t);
    if (!file.u32(rec, name) || !file.u32(rec + 8, offset) || !file.u32(rec + 12, length))
      return fail("the table directory runs past the end of the file");
    // The first record with a given tag wins. Tables that are not wanted are not checked against
    // the file's size.
    for (const Want& w : wanted)
      if (w.tag == name && !w.span->p && !file.sub(offset, length, *w.span))
        return fail("a table runs past the end of the file");
  }
  for (const Want& w : wanted)
    if (!w.span->p) return fail("a table the text needs (head, hhea, maxp, hmtx, loca, glyf, cmap) is missing");

  std::uint32_t units = 0, glyphs = 0, metrics = 0;
  int loca_format = 0;
  // Fixed places in the headers: units per em at 18 and glyph index format at 50 in head, glyph
  // count at 4 in maxp, and ascent, descent and long metric count at 4, 6 and 34 in hhea.
  if (!head.u16(18, units) || !head.i16(50, loca_format) || !maxp.u16(4, glyphs) || !hhea.i16(4, ascent_) ||
      !hhea.i16(6, descent_) || !hhea.u16(34, metrics))
    return fail("a header table is too short");
  if (units < 16 || units > 16384) return fail("the units a letter (head) are out of range");
  if (loca_format != 0 && loca_format != 1) return fail("the glyph index format (head) is neither short nor long");
  // The scale divides by the line's height: a flat or upside-down one would make letters of any size.
  if (ascent_ - descent_ < static_cast<int>(units) / 4) return fail("the line height (hhea) is out of range");
  if (glyphs == 0 || metrics == 0 || metrics > glyphs) return fail("the glyph or metric count is out of range");
  if (!hmtx.has(0, 4 * static_cast<std::size_t>(metrics))) return fail("the metrics (hmtx) are cut short");
  const std::size_t entry = loca_format ? 4 : 2;
  // One entry more than there are glyphs, because a glyph ends where the next entry starts.
  if (!loca.has(0, entry * (static_cast<std::size_t>(glyphs) + 1))) return fail("the glyph index (loca) is cut short");
  glyphs_ = static_cast<int>(glyphs);
  long_metrics_ = static_cast<int>(metrics);
  loca_format_ = loca_format;
  // The members keep offsets into data_ and not pointers, so they stay right when the object is
  // moved or copied.
  const auto base = [&](const Span& s) { return static_cast<std::size_t>(s.p - data_.data()); };
  loca_ = base(loca);
  hmtx_ = base(hmtx);
  glyf_ = base(glyf);
  glyf_len_ = glyf.size;

  // The character map: a Unicode subtable, the full repertoire (format 12) first, else the basic one (4, 0).
  std::uint32_t subtables = 0;
  if (!cmap.u16(2, subtables)) return fail("the character map (cmap) is cut short");
  int best = 0;
  for (std::uint32_t i = 0; i < subtables; ++i) {
    std::uint32_t platform = 0, encoding = 0, offset = 0, format = 0;
    const std::size_t rec = 4 + 8 * static_cast<std::size_t>(i);
    if (!cmap.u16(rec, platform) || !cmap.u16(rec + 2, encoding) || !cmap.u32(rec + 4, offset))
      return fail("the character map (cmap) is cut short");
    // Platform 0 is Unicode; platform 3 is Windows, where encoding 1 covers the basic plane and 10
    // the full range.
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    // A subtable that cannot be read is passed over and not fatal, since another one may still
    // serve.
    if (!unicode || !cmap.u16(offset, format)) continue;
    std::uint32_t length = 0;
    // Format 12 has a 32-bit length at 4, the older formats a 16-bit one at 2.
    if (format == 12 ? !cmap.u32(offset + 4, length) : !cmap.u16(offset + 2, length)) continue;
    Span table;
    if (!cmap.sub(offset, length, table)) continue;
    const int rank = format == 12 ? 3 : format == 4 ? 2 : format == 0 ? 1 : 0;
    // Strictly greater, so the first of two equals is kept; formats this reader does not know rank
    // 0 and are never chosen.
    if (rank > best) {
      best = rank;
      cmap_ = base(cmap) + offset;
      cmap_len_ = length;
      cmap_format_ = static_cast<int>(format);
    }
  }
  if (best == 0) return fail("no Unicode character map (cmap format 0, 4 or 12) lies inside the file");

  // The plot's text is ASCII: each of its letters must be there to draw.
  for (std::uint32_t c = 32; c < 127; ++c) {
    // Comes last because the lookups need the fields set above. The contours are thrown away; only
    // success counts. A character the map lacks gives glyph 0, and then that glyph's outline is
    // the one checked.
    std::vector<Contour> contours;
    if (!outline(glyph_index(c), contours)) {
      error = std::string("the outline of '") + static_cast<char>(c) + "' is damaged";
      *this = TrueType{};
      return false;
    }
  }
  return true;
}

// Returns 0, by convention the missing-character glyph, for whatever is unmapped, unreadable or
// past the glyph count, so on a loaded font the result is a valid glyph number.
int TrueType::glyph_index(std::uint32_t c) const {
  if (data_.empty()) return 0;
  const Span t{data_.data() + cmap_, cmap_len_};
  std::uint32_t g = 0;
  if (cmap_format_ == 0) {
    // Format 0 is a 6-byte header and then one glyph byte for each code.
    if (c > 255 || !t.u8(6 + c, g)) return 0;
  } else if (cmap_format_ == 4) {
    std::uint32_t seg2 = 0;
    if (!t.u16(6, seg2)) return 0;
    // Four parallel arrays with two bytes of padding after the first. seg2 is twice the segment
    // count, so i steps in bytes. Three segments give seg2 = 6 and arrays at 14, 22, 28 and 34.
    const std::size_t ends = 14, starts = ends + seg2 + 2, deltas = starts + seg2, ranges = deltas + seg2;
    for (std::size_t i = 0; i + 1 < seg2; i += 2) {
      std::uint32_t end = 0, start = 0, delta = 0, range = 0;
      if (!t.u16(ends + i, end)) return 0;
      // Segments are sorted by end, so the first one ending at or after c is the only candidate;
      // if it starts after c, the character is unmapped.
      if (end < c) continue;
      if (!t.u16(starts + i, start) || !t.u16(deltas + i, delta) || !t.u16(ranges + i, range) || c < start) return 0;
      if (range == 0) {
        // The delta is added modulo 65536, which lets it act as negative: 65 with 0xFFE4 (-28)
        // gives 37.
        g = (c + delta) & 0xFFFF;
      } else {
        // The offset counts from the idRangeOffset entry itself.
        if (!t.u16(ranges + i + range + 2 * static_cast<std::size_t>(c - start), g)) return 0;
        // A zero in the glyph array means no glyph and must not be shifted into a real one.
        if (g != 0) g = (g + delta) & 0xFFFF;
      }
      break;
    }
  } else if (cmap_format_ == 12) {
    std::uint32_t groups = 0;
    if (!t.u32(12, groups)) return 0;
    // The count comes from the file, but a huge one does no harm to the loop: the first read past
    // the table ends it. A group 32 to 126 whose first glyph is 3 maps 65 to 36.
    for (std::uint32_t i = 0; i < groups; ++i) {
      std::uint32_t start = 0, end = 0, first = 0;
      const std::size_t at = 16 + 12 * static_cast<std::size_t>(i);
      if (!t.u32(at, start) || !t.u32(at + 4, end) || !t.u32(at + 8, first)) return 0;
      if (c < start || c > end) continue;
      const std::uint64_t v = static_cast<std::uint64_t>(first) + (c - start);
      g = v > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(v);
      break;
    }
  }
  return g < static_cast<std::uint32_t>(glyphs_) ? static_cast<int>(g) : 0;
}

// px is the height from ascent to descent, not the em size. Ascent 1900 and descent -500 at 12
// pixels give 0.005 pixels a unit.
double TrueType::scale_for(double px) const { return data_.empty() ? 0 : px / static_cast<double>(ascent_ - descent_); }

int TrueType::advance(int glyph) const {
  if (data_.empty() || glyph < 0 || glyph >= glyphs_) return 0;
  const Span m{data_.data() + hmtx_, 4 * static_cast<std::size_t>(long_metrics_)};
  std::uint32_t adv = 0;
  // Glyphs past the long metrics share the last advance; load checked that the long metrics are there.
  const int row = std::min(glyph, long_metrics_ - 1);
  return m.u16(4 * static_cast<std::size_t>(row), adv) ? static_cast<int>(adv) : 0;
}

// Gives the glyph's bytes as offsets inside glyf. The short format stores half the offset, so an
// entry of 100 means byte 200. The caller has to check the glyph number first.
bool TrueType::glyph_span(int glyph, std::size_t& begin, std::size_t& end) const {
  const Span l{data_.data() + loca_, (loca_format_ ? 4 : 2) * (static_cast<std::size_t>(glyphs_) + 1)};
  std::uint32_t a = 0, b = 0;
  const auto g = static_cast<std::size_t>(glyph);
  if (loca_format_ ? !l.u32(4 * g, a) || !l.u32(4 * g + 4, b) : !l.u16(2 * g, a) || !l.u16(2 * g + 2, b)) return false;
  begin = loca_format_ ? a : static_cast<std::size_t>(a) * 2;
  end = loca_format_ ? b : static_cast<std::size_t>(b) * 2;
  return begin <= end && end <= glyf_len_;
}

// Points are in font units with y upward. After a false result contours may hold part of a glyph
// and should not be used.
bool TrueType::outline(int glyph, std::vector<Contour>& contours) const {
  contours.clear();
  if (data_.empty() || glyph < 0 || glyph >= glyphs_) return false;
  return outline_at(glyph, 0, contours);
}

bool TrueType::outline_at(int glyph, int depth, std::vector<Contour>& contours) const {
  std::size_t begin = 0, end = 0;
  // The depth limit also stops a composite that contains itself: the nesting runs out and the
  // whole glyph fails.
  if (depth > kMaxDepth || glyph < 0 || glyph >= glyphs_ || !glyph_span(glyph, begin, end)) return false;
  if (begin == end) return true;  // a glyph with no outline, such as the space
  const Span g{data_.data() + glyf_ + begin, end - begin};
  int n = 0;
  // The contour count; a negative one marks a composite. The four box values after it are skipped,
  // so both kinds continue at byte 10.
  if (!g.i16(0, n)) return false;
  if (n >= 0) {
    // A simple glyph: contour ends, instructions, flags, then the x and y deltas.
    std::vector<std::uint32_t> ends(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (!g.u16(10 + 2 * static_cast<std::size_t>(i), ends[static_cast<std::size_t>(i)])) return false;
      // Rising ends mean no contour is empty and the last end is the highest point number, which
      // gives the size of the point list.
      if (i > 0 && ends[static_cast<std::size_t>(i)] <= ends[static_cast<std::size_t>(i) - 1]) return false;
    }
    if (n == 0) return true;
    const std::size_t points = static_cast<std::size_t>(ends.back()) + 1;
    std::uint32_t instructions = 0;
    std::size_t at = 10 + 2 * static_cast<std::size_t>(n);
    if (points > kMaxPoints || !g.u16(at, instructions)) return false;
    // Hinting instructions are stepped over; a length that overshoots makes the next read fail.
    at += 2 + instructions;
    std::vector<std::uint8_t> flags;
    flags.reserve(points);
    while (flags.size() < points) {
      std::uint32_t f = 0, repeat = 0;
      if (!g.u8(at++, f)) return false;
      // Bit 8 says a byte follows with the number of extra copies: 3 stands for four equal flags
      // in all. Copies beyond the point count are dropped.
      if ((f & 8) && !g.u8(at++, repeat)) return false;
      for (std::uint32_t k = 0; k <= repeat && flags.size() < points; ++k)
        flags.push_back(static_cast<std::uint8_t>(f));
    }
    std::vector<OutlinePoint> pts(points);
    // All x deltas are stored before all y deltas, so at runs on from the first pass into the
    // second. v adds up the deltas from 0.
    for (int axis = 0; axis < 2; ++axis) {
      const std::uint8_t short_bit = axis == 0 ? 2 : 4, same_bit = axis == 0 ? 16 : 32;
      int v = 0;
      for (std::size_t i = 0; i < points; ++i) {
        const std::uint8_t f = flags[i];
        // The second bit has two meanings. With a one-byte delta it is the sign, so 20 without it
        // moves by -20; without the short bit it means the coordinate is unchanged and nothing is
        // stored.
        if (f & short_bit) {
          std::uint32_t d = 0;
          if (!g.u8(at++, d)) return false;
          v += (f & same_bit) ? static_cast<int>(d) : -static_cast<int>(d);
        } else if (!(f & same_bit)) {
          int d = 0;
          if (!g.i16(at, d)) return false;
          at += 2;
          v += d;
        }
        (axis == 0 ? pts[i].x : pts[i].y) = v;
        pts[i].on = (f & 1) != 0;
      }
    }
    std::size_t first = 0;
    // Ends 3 and 7 split the list into points 0 to 3 and 4 to 7.
    for (const std::uint32_t e : ends) {
      contours.emplace_back(pts.begin() + static_cast<std::ptrdiff_t>(first),
                            pts.begin() + static_cast<std::ptrdiff_t>(e) + 1);
      first = static_cast<std::size_t>(e) + 1;
    }
    return true;
  }
  // A composite: components, each another glyph moved and scaled.
  std::size_t at = 10, total = 0;
  for (;;) {
    std::uint32_t flags = 0, index = 0;
    if (!g.u16(at, flags) || !g.u16(at + 2, index)) return false;
    at += 4;
    double dx = 0, dy = 0, a = 1, b = 0, c = 0, d = 1;
    // Bit 1 chooses 16-bit offsets over signed bytes. Both forms must be stepped over even if the
    // values go unused, or the scale after them would be misread.
    if (flags & 1) {
      int x = 0, y = 0;
      if (!g.i16(at, x) || !g.i16(at + 2, y)) return false;
      at += 4;
      dx = x;
      dy = y;
    } else {
      std::uint32_t x = 0, y = 0;
      if (!g.u8(at, x) || !g.u8(at + 1, y)) return false;
      at += 2;
      dx = static_cast<std::int8_t>(x);
      dy = static_cast<std::int8_t>(y);
    }
    if (!(flags & 2)) dx = dy = 0;  // point-matched placement: drawn where it lies
    // Signed fixed point with 14 fraction bits: 16384 is 1.0 and 8192 is 0.5.
    auto f2dot14 = [&](double& out) {
      int v = 0;
      if (!g.i16(at, v)) return false;
      at += 2;
      out = v / 16384.0;
      return true;
    };
    // At most one form is present: a single scale for both axes, one for each, or a full 2 by 2
    // matrix.
    if (flags & 8) {
      if (!f2dot14(a)) return false;
      d = a;
    } else if (flags & 0x40) {
      if (!f2dot14(a) || !f2dot14(d)) return false;
    } else if (flags & 0x80) {
      if (!f2dot14(a) || !f2dot14(b) || !f2dot14(c) || !f2dot14(d)) return false;
    }
    // Each component gets its own list, so the move and scale touch its points alone and not those
    // already placed.
    std::vector<Contour> part;
    if (!outline_at(static_cast<int>(index), depth + 1, part)) return false;
    for (Contour& k : part) {
      total += k.size();
      if (total > kMaxPoints) return false;
      for (OutlinePoint& p : k) {
        // Copies, because p.x is overwritten before p.y is worked out from both.
        const double x = p.x, y = p.y;
        p.x = a * x + c * y + dx;
        p.y = b * x + d * y + dy;
      }
      contours.push_back(std::move(k));
    }
    // Bit 0x20 announces another component. Each round moves at forward, so a list without an end
    // stops at the glyph's last byte.
    if (!(flags & 0x20)) return true;
  }
}

// Turns the contours into stb vertices, then rasterizes them into a box just large enough. True
// with an empty bitmap means a glyph with nothing to draw, such as the space; false means one that
// cannot be drawn.
bool TrueType::bitmap(int glyph, double scale, GlyphBitmap& out) const {
  out = GlyphBitmap{};
  std::vector<Contour> contours;
  // Written as a negation so that a scale that is not a number is refused too.
  if (!(scale > 0) || !outline(glyph, contours)) return false;
  // stb's vertices hold 16-bit coordinates: a point outside them is no letter of a real font.
  std::vector<stbtt_vertex> v;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  auto fits = [](double c) { return c >= -32768 && c <= 32767; };
  auto vertex = [&](unsigned char type, double x, double y, double cx, double cy) {
    stbtt_vertex s{};
    s.type = type;
    s.x = static_cast<stbtt_vertex_type>(std::lround(x));
    s.y = static_cast<stbtt_vertex_type>(std::lround(y));
    s.cx = static_cast<stbtt_vertex_type>(std::lround(cx));
    s.cy = static_cast<stbtt_vertex_type>(std::lround(cy));
    v.push_back(s);
  };
  for (Contour& k : contours) {
    if (k.empty()) continue;
    for (OutlinePoint& p : k) {
      if (!fits(p.x) || !fits(p.y)) return false;
      p.x = std::round(p.x);
      p.y = std::round(p.y);
      if (!any) x0 = x1 = p.x, y0 = y1 = p.y;
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      any = true;
    }
    // Start on a point on the curve: the first, else the last, else the middle of the two.
    const std::size_t n = k.size();
    OutlinePoint start = k[0];
    std::size_t from = 1;
    if (!k[0].on) {
      if (k[n - 1].on) {
        start = k[n - 1];
        from = 0;
      } else {
        start = {(k[0].x + k[n - 1].x) / 2, (k[0].y + k[n - 1].y) / 2, true};
        from = 0;
      }
    }
    vertex(STBTT_vmove, start.x, start.y, 0, 0);
    bool pending = false;
    OutlinePoint control;
    // When the last point serves as the start, it is left out of the walk so it is not visited
    // twice. With four points the walk is 1, 2, 3, start if the first is on the curve; 0, 1, 2,
    // start if only the last is; 0 to 3, start if neither is.
    const std::size_t stop = k[0].on || !k[n - 1].on ? n : n - 1;
    for (std::size_t i = from; i <= stop; ++i) {
      // Past the last point the contour closes on its start.
      const OutlinePoint p = i == stop ? start : k[i];
      // The closing start is on the curve in every case, so a waiting control point is always used
      // up.
      if (p.on) {
        if (pending) vertex(STBTT_vcurve, p.x, p.y, control.x, control.y);
        else vertex(STBTT_vline, p.x, p.y, 0, 0);
        pending = false;
      } else {
        // Two control points in a row imply a curve point halfway between: (0, 0) and (10, 0) meet
        // at (5, 0).
        if (pending) vertex(STBTT_vcurve, (control.x + p.x) / 2, (control.y + p.y) / 2, control.x, control.y);
        control = p;
        pending = true;
      }
    }
  }
  if (!any) return true;
  // A curve stays inside its control points, so their box holds the whole letter.
  const double bx0 = std::floor(x0 * scale), by0 = std::floor(-y1 * scale);
  // Font y goes up and bitmap y down, so the signs flip and the top comes from y1. At scale
  // 0.0625, y from -20 to 160 gives rows -10 to 2, a height of 12.
  const double bx1 = std::ceil(x1 * scale), by1 = std::ceil(-y0 * scale);
  const double w = bx1 - bx0, h = by1 - by0;
  // Tested while still floating point, before the conversion to int and the allocation.
  if (w > 4096 || h > 4096) return false;
  out.w = static_cast<int>(w);
  out.h = static_cast<int>(h);
  out.x = static_cast<int>(bx0);
  out.y = static_cast<int>(by0);
  if (out.w == 0 || out.h == 0) return true;
  out.coverage.assign(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h), 0);
  stbtt__bitmap target{out.w, out.h, out.w, out.coverage.data()};
  const auto s = static_cast<float>(scale);
  // 0.35 is how far, in pixels, a flattened curve may stray. out.x and out.y shift the letter to
  // the bitmap's corner, and the 1 flips y to match the box.
  stbtt_Rasterize(&target, 0.35f, v.data(), static_cast<int>(v.size()), s, s, 0, 0, out.x, out.y, 1, nullptr);
  return true;
}

}  // namespace levels
