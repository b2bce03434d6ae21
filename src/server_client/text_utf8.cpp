/*
 * Decodes, encodes, checks and repairs UTF-8. Decode, IsValid and Sanitize all rely on
 * SequenceLength, so they agree on what is ill-formed and how long a bad run is. A bad run is at
 * least one byte long, which guarantees that each walk moves forward.
 */
#include "server_client/text_utf8.h"

#include <cstring>

namespace server_client::utf8 {

namespace {

// Length of the well-formed sequence starting at data[0], or 0 with `bad`
// set to the length of the maximal ill-formed prefix.
std::size_t SequenceLength(const unsigned char* p, std::size_t n, std::size_t& bad, char32_t& cp) {
  // Needs n of at least 1, as the first byte is read unchecked.
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need;
  // Bounds for the second byte only. They reject overlong forms (after E0 and F0), surrogates
  // (after ED) and values above U+10FFFF (after F4); later bytes use 80 to BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // Input ended early: the lead and the bytes accepted so far form one bad run, so E2 82 at the
    // end gives 2.
    if (i >= n) {
      bad = i;
      return 0;
    }
    unsigned char b = p[i];
    unsigned char l = i == 1 ? lo : 0x80;
    unsigned char h = i == 1 ? hi : 0xBF;
    // The offending byte is not counted, so in E2 41 the run is 1 and 41 is then read as "A".
    if (b < l || b > h) {
      bad = i;
      return 0;
    }
    // Each step adds six bits: E2 82 AC goes 2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return need + 1;
}

}  // namespace

// `pos` must be less than s.size().
char32_t Decode(std::string_view s, std::size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  std::size_t bad = 0;
  char32_t cp = 0;
  std::size_t len = SequenceLength(p, s.size() - pos, bad, cp);
  if (len == 0) {
    pos += bad;
    return kReplacement;
  }
  pos += len;
  return cp;
}

void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Surrogates have no UTF-8 form. The replacement also takes three bytes, so this branch can go
    // on to write it.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    Append(out, kReplacement);
  }
}

bool IsValid(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // Eight ASCII bytes at a time: the common case for keys and values.
    if (i + 8 <= size) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      // Tests all eight high bits at once, whatever the byte order. A block with any non-ASCII
      // byte is walked singly below.
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    char32_t cp;
    std::size_t len = SequenceLength(data + i, size - i, bad, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string Sanitize(const unsigned char* data, std::size_t size) {
  std::string out;
  // Only a starting size: one bad byte becomes three, so the string may still grow.
  out.reserve(size + 8);
  std::size_t i = 0;
  while (i < size) {
    std::size_t bad = 0;
    char32_t cp;
    std::size_t len = SequenceLength(data + i, size - i, bad, cp);
    if (len == 0) {
      Append(out, kReplacement);
      i += bad;
    } else {
      out.append(reinterpret_cast<const char*>(data + i), len);
      i += len;
    }
  }
  return out;
}

// A sequence cut by `bytes` counts as one unit. For "a" followed by U+1F600, 5 bytes make 3 units,
// while 3 bytes make 2.
std::size_t Utf16Length(std::string_view s, std::size_t bytes) {
  if (bytes > s.size()) bytes = s.size();
  std::string_view prefix = s.substr(0, bytes);
  std::size_t pos = 0, units = 0;
  while (pos < prefix.size()) {
    char32_t cp = Decode(prefix, pos);
    units += cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

}  // namespace server_client::utf8
