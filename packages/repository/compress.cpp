#include "packages/repository/compress.hpp"

#include <bzlib.h>
#include <climits>
#include <zlib.h>

namespace packages {

std::optional<std::string> gzip_text(std::string_view text) {
  z_stream stream = {};
  // windowBits 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = text.size() > UINT_MAX ? Z_BUF_ERROR : deflate(&stream, Z_FINISH);
  std::size_t written = out.size() - stream.avail_out;
  (void)deflateEnd(&stream);  // frees the state; what was written stays
  if (status != Z_STREAM_END)
    return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::string> bzip2_text(std::string_view text) {
  if (text.size() > UINT_MAX / 2)
    return std::nullopt;
  // The size bzip2 promises never to exceed: the input, 1% and 600 bytes.
  unsigned int size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
  std::string out(size, '\0');
  int status = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char *>(text.data()),
                                        static_cast<unsigned int>(text.size()), 9, 0, 0);
  if (status != BZ_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace packages
