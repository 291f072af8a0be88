/*
 * Fetches the sources of several packages ahead of their use and checks the report each package
 * gets. One source is put in the cache beforehand, one has no checksum, and one points at an
 * address where nothing answers, so no outside network is needed. The reports are waited for on
 * two threads, then the cache is searched for leftovers.
 */
#include "packages/sources/ahead.hpp"
#include "tests/unit/packages/sources/cachedir.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *hello_md5 = "b1946ac92492d2347c6235b4d2611184";  // "hello\n"

using AheadTest = SourceCacheDirTest;
using packages::SourceResult;

}  // namespace

TEST_F(AheadTest, EachPackageGetsItsSourcesReportInItsOrderASharedSourceFetchedOnce) {
  packages::SourceCache cache = open("sources");
  ASSERT_TRUE(cache.usable());
  put(dir_ + "/hello", "hello\n");
  ASSERT_EQ(cache.keep_copy(dir_ + "/hello", hello_md5, "hello-1.0.tar.gz"), 0);
  // Nothing answers on the loopback's port 9: that download fails at once,
  // and goes nowhere else.
  for (const char *proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy"})
    ::unsetenv(proxy);
  // An empty wgetrc keeps the user's own wget settings, a proxy among them, out of the test.
  put(dir_ + "/wgetrc", "");
  ::setenv("WGETRC", (dir_ + "/wgetrc").c_str(), 1);
  // Its address answers no better than the others, so this source can only succeed from the copy
  // kept above.
  packages::Source cached{"http://127.0.0.1:9/hello-1.0.tar.gz", "hello-1.0.tar.gz", hello_md5};
  packages::Source unreachable{"http://127.0.0.1:9/gone-1.0.tar.gz", "gone-1.0.tar.gz",
                               "0123456789abcdef0123456789abcdef"};
  packages::Source no_md5{"http://127.0.0.1:9/plain.tar.gz", "plain.tar.gz", ""};
  packages::DownloadsAhead ahead(cache, "", {{"first", {cached, no_md5}},
                                             {"second", {unreachable, cached}}},
                                 2);

  // Waited for on another thread too.
  packages::AheadReport second;
  std::thread other([&] { second = ahead.wait_for("second"); });
  packages::AheadReport first = ahead.wait_for("first");
  // The thread writes second through a reference, so it must have ended before second is read
  // below.
  other.join();

  ASSERT_EQ(first.sources.size(), 2u);
  EXPECT_EQ(first.sources[0].result, SourceResult::already_cached);
  EXPECT_EQ(first.sources[0].lines, std::vector<std::string>{});
  // Without an md5 there is nothing to check a file against, and the source ends as a checksum
  // failure, not as a failed download.
  EXPECT_EQ(first.sources[1].result, SourceResult::failed_checksum);
  EXPECT_EQ(first.sources[1].lines, std::vector<std::string>{"No checksum for plain.tar.gz."});
  EXPECT_EQ(first.log, "No checksum for plain.tar.gz.\n");

  ASSERT_EQ(second.sources.size(), 2u);
  EXPECT_EQ(second.sources[0].source.TARBALL, "gone-1.0.tar.gz");
  EXPECT_EQ(second.sources[0].result, SourceResult::failed_download);
  EXPECT_EQ(second.sources[0].lines, std::vector<std::string>{"Download of gone-1.0.tar.gz failed."});
  // wget's own lines, then what was said of it.
  EXPECT_NE(second.log.find("127.0.0.1:9"), std::string::npos) << second.log;
  EXPECT_TRUE(second.log.ends_with("Download of gone-1.0.tar.gz failed.\n")) << second.log;
  // The first package's source: once, and already there for the second.
  EXPECT_EQ(second.sources[1].result, SourceResult::already_cached);
  EXPECT_EQ(second.sources[1].lines, std::vector<std::string>{});

  // A name that was never given returns an empty report and does not block.
  EXPECT_TRUE(ahead.wait_for("none").sources.empty());
  ahead.stop();
  // Nothing of the failed download is left in the cache.
  EXPECT_EQ(std::system(("test -z \"$(find '" + dir_ + "/sources' -name '.partial-*')\"").c_str()),
            0);
  EXPECT_FALSE(exists(dir_ + "/sources/0123456789abcdef0123456789abcdef/gone-1.0.tar.gz"));
  ::unsetenv("WGETRC");
}
