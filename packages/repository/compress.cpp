#include "packages/repository/compress.hpp"

#include <algorithm>
#include <bzlib.h>
#include <climits>
#include <zlib.h>

#include "runtime/jobs.hpp"

namespace packages {

std::optional<std::string> gzip_text(std::string_view text) {
  z_stream stream = {};
  // windowBits 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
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

namespace {

// The smallest piece worth a thread of its own.
constexpr std::size_t least_piece = 256 * 1024;

// text as one bzip2 stream.
std::optional<std::string> bzip2_stream(std::string_view text) {
  if (text.size() > UINT_MAX / 2)
    return std::nullopt;
  // The size bzip2 promises never to exceed: the input, 1% and 600 bytes.
  unsigned int size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
  std::string out(size, '\0');
  // Blocks of 100k to 900k, no larger than the piece needs: the
  // compressor's memory is eight times its block.
  int block = static_cast<int>(std::min<std::size_t>(9, text.size() / 100000 + 1));
  int status = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char *>(text.data()),
                                        static_cast<unsigned int>(text.size()), block, 0, 0);
  if (status != BZ_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::string_view> text_pieces(std::string_view text, std::size_t piece) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    std::size_t end = text.size() <= piece ? std::string_view::npos : text.find('\n', piece);
    std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    pieces.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return pieces;
}

std::optional<std::string> bzip2_text(std::string_view text) {
  if (text.empty())
    return bzip2_stream(text);
  std::size_t piece = std::max(least_piece, text.size() / runtime::usable_processors() + 1);
  std::vector<std::string_view> pieces = text_pieces(text, piece);
  std::vector<std::optional<std::string>> streams = runtime::results_in_order<
      std::optional<std::string>>(pieces.size(), [&](std::size_t i) { return bzip2_stream(pieces[i]); });
  std::string out;
  for (const std::optional<std::string> &stream : streams) {
    if (!stream)
      return std::nullopt;
    out += *stream;
  }
  return out;
}

}  // namespace packages
