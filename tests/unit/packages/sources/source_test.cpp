/*
 * Checks how an MD5 is turned into a key, and how the text of a .info becomes either a list of
 * addresses with their file names and MD5s or a refusal with an empty list.
 */
#include "packages/sources/source.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Sources, TheMd5KeyIsThirtyTwoHexDigitsInLowerCase) {
  struct Case {
    const char *MD5;
    const char *key;
  } cases[] = {
      {"d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427e"},
      {"D41D8CD98F00B204E9800998ECF8427E", "d41d8cd98f00b204e9800998ecf8427e"},
      {"", ""},
      {"d41d8cd98f00b204e9800998ecf8427", ""},    // 31 digits
      {"d41d8cd98f00b204e9800998ecf8427ee", ""},  // 33
      {"g41d8cd98f00b204e9800998ecf8427e", ""},
      {"../../../../../../../../etc/passwd", ""},
      {"d41d8cd98f00b204e9800998ecf842/e", ""},
  };
  // The rows with a g and with a slash near the end are 32 characters long, so it is the digits
  // and not the length that rule them out.
  for (const Case &c : cases)
    EXPECT_EQ(packages::md5_key(c.MD5), c.key) << c.MD5;
}

TEST(Sources, EachAddressWithItsFileNameAndMd5OrTheRefusalOfThePackage) {
  packages::PackageSources sources = packages::sources_of(
      "two",
      "DOWNLOAD=\"http://a.example/one-1.0.tar.gz ftp://b.example/x/two.zip\"\n"
      "MD5SUM=\"0123456789abcdef0123456789abcdef\"\n",
      "i586");
  EXPECT_EQ(sources.refusal, "");
  // Stops the test here if the count is wrong, as the indexes below would be out of range.
  ASSERT_EQ(sources.sources.size(), 2u);
  EXPECT_EQ(sources.sources[0].URL, "http://a.example/one-1.0.tar.gz");
  EXPECT_EQ(sources.sources[0].TARBALL, "one-1.0.tar.gz");
  EXPECT_EQ(sources.sources[0].MD5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(sources.sources[1].TARBALL, "two.zip");
  // A missing MD5 does not refuse the package; the source stays in the list without one.
  EXPECT_EQ(sources.sources[1].MD5, "");  // the .info gives none

  // One bad word refuses the whole package: a.tgz is a good address, but the option after it
  // leaves the list empty. An address must also end in a usable file name, which a closing slash,
  // "." and ".." do not give.
  struct Case {
    const char *DOWNLOAD;
    const char *refusal;
  } cases[] = {
      {"", "No download for pkg on i586."},
      {"UNSUPPORTED", "No download for pkg on i586."},
      {"file:///etc/passwd", "Refusing download address for pkg: file:///etc/passwd"},
      {"http://a.example/a.tgz --output-document=/etc/x",
       "Refusing download address for pkg: --output-document=/etc/x"},
      {"http://a.example/dir/", "Refusing download address for pkg: http://a.example/dir/"},
      {"http://a.example/..", "Refusing download address for pkg: http://a.example/.."},
      {"http://a.example/.", "Refusing download address for pkg: http://a.example/."},
  };
  for (const Case &c : cases) {
    sources = packages::sources_of("pkg", std::string("DOWNLOAD=\"") + c.DOWNLOAD + "\"\n", "i586");
    EXPECT_EQ(sources.refusal, c.refusal) << c.DOWNLOAD;
    EXPECT_TRUE(sources.sources.empty()) << c.DOWNLOAD;
  }
  EXPECT_EQ(packages::tarball_of(std::string("http://a.example/a\nb")), "");
}

}  // namespace
