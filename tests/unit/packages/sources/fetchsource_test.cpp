/*
 * Follows a source from its address to the package directory or into the cache, comparing the
 * result, the lines said, the commands run and what the cache holds. No network is used: the run
 * step takes the wget command apart and writes the file itself from a map of addresses to
 * contents, so a test sets what a server has by changing the map. Both records are cleared at the
 * start of a fetch and so show that fetch alone. The cache and the package directory last through
 * a whole test, so earlier fetches affect later ones.
 */
#include "packages/sources/fetchsource.hpp"
#include "tests/unit/packages/sources/cachedir.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char *hello_md5 = "b1946ac92492d2347c6235b4d2611184";  // "hello\n"
constexpr const char *archive = "http://archive.test/by-md5/";
constexpr const char *upstream = "http://files.test/hello-1.0.tar.gz";
// Under the archive's address come the first and second digits of the MD5 as directories, then the
// whole MD5, then the file name.
constexpr const char *in_archive =
    "http://archive.test/by-md5/b/1/b1946ac92492d2347c6235b4d2611184/hello-1.0.tar.gz";

// The words of a command line made of single-quoted shell words.
std::vector<std::string> words_of(const std::string &line) {
  // Starts with one empty word for characters to be added to. Quotes are dropped and only switch
  // the state, so 'a'\''b' gives a'b: the backslash outside quotes takes the next character as it
  // is.
  std::vector<std::string> words(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char ch = line[i];
    if (ch == '\'')
      quoted = !quoted;
    else if (ch == ' ' && !quoted)
      words.emplace_back();
    else if (ch == '\\' && !quoted && i + 1 < line.size())
      words.back() += line[++i];
    else
      words.back() += ch;
  }
  return words;
}

// Fetches through steps that record what is said and run, and a wget of
// its own: "wget -nc URL -O FILE" writes what served gives URL (an empty
// file for an address served nothing, as wget does), and leaves a file
// that is there.
class FetchTest : public SourceCacheDirTest {
protected:
  void SetUp() override {
    SourceCacheDirTest::SetUp();
    // A skip in the parent's SetUp returns from that function only, so without this check the rest
    // would run with no directory made.
    if (IsSkipped())
      return;
    cache = open("sources");
    ASSERT_TRUE(cache.usable());
    ASSERT_EQ(::mkdir((dir_ + "/pkg").c_str(), 0755), 0);
    // Ends in a slash because the tests append file names to it directly.
    DIR = dir_ + "/pkg/";
  }

  // An empty into means into the cache itself rather than a package directory.
  packages::SourceResult fetch(const packages::Source &source, const std::string &into,
                               const std::string &SOURCE_ARCHIVE = archive) {
    said.clear();
    ran.clear();
    packages::SourceSteps steps{[this](const std::string &line) {
                                  ran.push_back(line);
                                  std::vector<std::string> words = words_of(line);
                                  EXPECT_EQ(words.size(), 5u) << line;
                                  // The count is tested again because EXPECT_EQ does not stop the
                                  // step, and words[4] would be out of range. A file already there
                                  // is left alone, as -nc asks.
                                  if (words.size() == 5 && !exists(words[4])) {
                                    auto found = served.find(words[2]);
                                    put(words[4], found == served.end() ? "" : found->second);
                                  }
                                  // Success even when nothing was served, so a failed download can
                                  // be told only by the empty file.
                                  return 0;
                                },
                                [this](const std::string &line) { said.push_back(line); },
                                nullptr};
    return packages::fetch_source(packages::SourcePlaces{cache, SOURCE_ARCHIVE}, steps, source,
                                  into);
  }

  // The files in the entry directory of the MD5 of "hello\n".
  std::string entries() {
    // The list lies outside the listed directory, so it never shows up in itself. -A also shows
    // names that begin with a dot, such as a partial left behind. A missing directory gives the
    // same empty string as an empty one.
    std::string list = dir_ + "/list";
    std::string command = "ls -A '" + dir_ + "/sources/" + hello_md5 + "' > '" + list + "' 2>&1";
    return std::system(command.c_str()) == 0 ? content_of(list) : "";
  }

  using Lines = std::vector<std::string>;
  packages::SourceCache cache;
  std::string DIR;
  std::map<std::string, std::string> served;
  Lines said, ran;
  packages::Source hello{upstream, "hello-1.0.tar.gz", hello_md5};
};

using packages::SourceResult;

// The tests compare this with the recorded line as text, so spacing and quoting must be just what
// fetch_source produces.
std::string wget(const std::string &URL, const std::string &file) {
  return "wget -nc '" + URL + "' -O '" + file + "'";
}

}  // namespace

TEST_F(FetchTest, ADownloadThatPassesItsCheckIsKeptAndTheNextUseTakesItFromTheCache) {
  served[upstream] = "hello\n";
  EXPECT_EQ(fetch(hello, DIR), SourceResult::arrived);
  EXPECT_EQ(said, Lines{});
  EXPECT_EQ(ran, Lines{wget(upstream, DIR + "hello-1.0.tar.gz")});
  EXPECT_EQ(entries(), "hello-1.0.tar.gz\n");

  // Upstream gone, the file of the package directory gone: from the cache.
  served.clear();
  ASSERT_EQ(::unlink((DIR + "hello-1.0.tar.gz").c_str()), 0);
  EXPECT_EQ(fetch(hello, DIR), SourceResult::arrived);
  EXPECT_EQ(said, Lines{"Using hello-1.0.tar.gz from the source cache."});
  EXPECT_EQ(ran, Lines{});
  EXPECT_EQ(content_of(DIR + "hello-1.0.tar.gz"), "hello\n");

  // A cached copy that went bad is removed, and the source downloaded again.
  put(cache.entry(hello_md5, "hello-1.0.tar.gz"), "hellO\n");
  // The bad copy has the same length as the good one, so only its MD5 gives it away.
  ASSERT_EQ(::unlink((DIR + "hello-1.0.tar.gz").c_str()), 0);
  served[upstream] = "hello\n";
  EXPECT_EQ(fetch(hello, DIR), SourceResult::arrived);
  EXPECT_EQ(said, (Lines{"Using hello-1.0.tar.gz from the source cache.",
                         "Checksum mismatch for hello-1.0.tar.gz in the source cache; "
                         "downloading it again."}));
  EXPECT_EQ(ran, Lines{wget(upstream, DIR + "hello-1.0.tar.gz")});
  // The new download has taken the place of the bad copy in the cache.
  EXPECT_TRUE(cache.entry_is_good(hello_md5, "hello-1.0.tar.gz"));
}

TEST_F(FetchTest, TheArchiveAfterADownloadThatFailedOrAWrongFileTheFirstFaultStandingWhenItHasNone) {
  struct Case {
    const char *upstream;  // nullptr: nothing served there
    const char *archived;
    SourceResult result;
    Lines said;
  } cases[] = {
      {nullptr, "hello\n", SourceResult::arrived,
       {"Download of hello-1.0.tar.gz failed.", "Trying the source archive for hello-1.0.tar.gz."}},
      {"a changed file\n", "hello\n", SourceResult::arrived,
       {"Checksum mismatch for hello-1.0.tar.gz.",
        "Trying the source archive for hello-1.0.tar.gz."}},
      {nullptr, nullptr, SourceResult::failed_download,
       {"Download of hello-1.0.tar.gz failed.", "Trying the source archive for hello-1.0.tar.gz.",
        "The source archive has no good copy of hello-1.0.tar.gz."}},
      {"a changed file\n", "changed too\n", SourceResult::failed_checksum,
       {"Checksum mismatch for hello-1.0.tar.gz.",
        "Trying the source archive for hello-1.0.tar.gz.",
        "The source archive has no good copy of hello-1.0.tar.gz."}},
  };
  for (const Case &c : cases) {
    std::string label = std::string(c.upstream ? c.upstream : "-") + "|" +
                        (c.archived ? c.archived : "-");
    served.clear();
    // A nullptr leaves the address out of the map, which yields an empty file and so a failed
    // download; other contents yield a wrong checksum.
    if (c.upstream)
      served[upstream] = c.upstream;
    if (c.archived)
      served[in_archive] = c.archived;
    // Each case must start with neither copy. One left in the cache would be used without running
    // anything, and one left in the package directory would keep the wget step from writing.
    cache.forget(hello_md5, "hello-1.0.tar.gz");
    (void)::unlink((DIR + "hello-1.0.tar.gz").c_str());
    EXPECT_EQ(fetch(hello, DIR), c.result) << label;
    EXPECT_EQ(said, c.said) << label;
    // Both commands write to the same file. As the step leaves an existing file alone, the
    // archive's copy can arrive only if the empty or wrong one was removed in between.
    EXPECT_EQ(ran, (Lines{wget(upstream, DIR + "hello-1.0.tar.gz"),
                          wget(in_archive, DIR + "hello-1.0.tar.gz")}))
        << label;
    EXPECT_EQ(cache.holds(hello_md5, "hello-1.0.tar.gz"), c.result == SourceResult::arrived)
        << label;
    if (c.result == SourceResult::arrived) {
      EXPECT_EQ(content_of(DIR + "hello-1.0.tar.gz"), "hello\n") << label;
    }
  }
}

TEST_F(FetchTest, WithoutAnArchiveOrAnMd5NothingMoreIsTriedAndNothingIsKept) {
  // The archive does have a good copy, so the failure below shows that an empty SOURCE_ARCHIVE
  // keeps it from being asked.
  served[in_archive] = "hello\n";
  served[upstream] = "a changed file\n";
  EXPECT_EQ(fetch(hello, DIR, ""), SourceResult::failed_checksum);
  EXPECT_EQ(said, Lines{"Checksum mismatch for hello-1.0.tar.gz."});
  EXPECT_EQ(ran, Lines{wget(upstream, DIR + "hello-1.0.tar.gz")});

  packages::Source no_md5{upstream, "hello-1.0.tar.gz", ""};
  (void)::unlink((DIR + "hello-1.0.tar.gz").c_str());
  served[upstream] = "hello\n";
  // The contents are right, but with no MD5 to check them by they count as failed and do not enter
  // the cache.
  EXPECT_EQ(fetch(no_md5, DIR), SourceResult::failed_checksum);
  EXPECT_EQ(said, Lines{"No checksum for hello-1.0.tar.gz."});
  EXPECT_EQ(ran, Lines{wget(upstream, DIR + "hello-1.0.tar.gz")});
  EXPECT_EQ(entries(), "");

  // An MD5 in upper case is the same MD5.
  packages::Source upper{upstream, "hello-1.0.tar.gz", "B1946AC92492D2347C6235B4D2611184"};
  EXPECT_EQ(fetch(upper, DIR), SourceResult::arrived);
  // entries() looks under the MD5 in lower case, so the entry directory does not take the recipe's
  // spelling.
  EXPECT_EQ(entries(), "hello-1.0.tar.gz\n");
}

TEST_F(FetchTest, IntoTheCacheThroughAPartialRenamedWhenGoodRemovedWhenNot) {
  served[upstream] = "hello\n";
  EXPECT_EQ(fetch(hello, ""), SourceResult::arrived);
  EXPECT_EQ(said, Lines{});
  ASSERT_EQ(ran.size(), 1u);
  // The fifth word is the file after -O; the size check above makes ran[0] valid.
  std::string partial = words_of(ran[0])[4];
  // The partial lies in the entry's own directory, so the rename stays within one file system.
  EXPECT_EQ(partial.substr(0, partial.rfind('/')), dir_ + "/sources/" + hello_md5);
  EXPECT_TRUE(packages::SourceCache::is_partial_name(partial.substr(partial.rfind('/') + 1)));
  EXPECT_EQ(entries(), "hello-1.0.tar.gz\n");
  EXPECT_EQ(mode_of(cache.entry(hello_md5, "hello-1.0.tar.gz")), 0644u);

  // There already: checked, nothing run.
  EXPECT_EQ(fetch(hello, ""), SourceResult::already_cached);
  EXPECT_EQ(ran, Lines{});

  // Not to be had: nothing left of it.
  cache.forget(hello_md5, "hello-1.0.tar.gz");
  served.clear();
  EXPECT_EQ(fetch(hello, ""), SourceResult::failed_download);
  EXPECT_EQ(said, (Lines{"Download of hello-1.0.tar.gz failed.",
                         "Trying the source archive for hello-1.0.tar.gz.",
                         "The source archive has no good copy of hello-1.0.tar.gz."}));
  EXPECT_EQ(ran.size(), 2u);
  // Upstream and the archive each left an empty file, and neither may remain.
  EXPECT_EQ(entries(), "");

  // Without an MD5 that a file can have, nothing is downloaded.
  for (const char *MD5 : {"", "not an md5"}) {
    // Unlike a fetch into the package directory, which downloads even without an MD5, this one
    // stops before running anything.
    EXPECT_EQ(fetch(packages::Source{upstream, "hello-1.0.tar.gz", MD5}, ""),
              SourceResult::failed_checksum);
    EXPECT_EQ(said, Lines{std::string(*MD5 ? "Checksum mismatch for " : "No checksum for ") +
                          "hello-1.0.tar.gz."});
    EXPECT_EQ(ran, Lines{});
  }
}
