/*
 * Packs and unpacks whole in-memory buffers in gzip format through zlib. Compression makes one
 * deflate call into a buffer sized up front, while decompression inflates in 64 KiB pieces because
 * the output size is not known beforehand. Each return after a successful init ends the zlib
 * stream first.
 */
#include "platform/engine/gzip.h"

#include <zlib.h>

#include <cstring>

namespace platform::engine {

std::optional<std::vector<std::uint8_t>> GzipCompress(std::span<const std::uint8_t> data) {
  z_stream zs;
  // Null allocator fields make zlib use its default allocator.
  std::memset(&zs, 0, sizeof zs);
  // 15 window bits + 16: write a gzip header and trailer.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // deflateBound gives the worst-case size, so a single Z_FINISH call can complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  std::size_t written = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::vector<std::uint8_t>> GzipDecompress(std::span<const std::uint8_t> data,
                                                        std::size_t maxOutput) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[64 * 1024];
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      return std::nullopt;  // corrupt, or truncated (Z_BUF_ERROR with no input left)
    }
    std::size_t produced = sizeof chunk - zs.avail_out;
    // Checked before the append, so out never grows past maxOutput. With a limit of 100000, a full
    // first chunk of 65536 passes; a second would make 131072 and is refused.
    if (out.size() + produced > maxOutput) {
      inflateEnd(&zs);
      return std::nullopt;
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_OK && zs.avail_in == 0 && produced == 0) {
      inflateEnd(&zs);
      return std::nullopt;  // input ended before the stream did
    }
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace platform::engine
