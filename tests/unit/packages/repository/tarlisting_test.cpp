/*
 * Checks the listing of a tar archive against what the system's tar prints for it, and that files
 * which are no package are refused. Two tests hand members or names straight to the code, so the
 * expected text stands beside them. The other two go through fixture(), which writes a Python
 * script into the test's directory and runs it to make a real archive. They therefore need
 * python3, tar, gzip, awk and head on the machine.
 */
#include "packages/repository/tarlisting.hpp"

#include <gtest/gtest.h>
#include <string>

#include "tests/unit/commandoutput.hpp"
#include "tests/unit/tempdir.hpp"

namespace {

using packages::TarListing;
using packages::TarMember;

class TarListingTest : public TempDirTest {
protected:
  // A package file made by Python's tarfile in format ("GNU", "PAX" or
  // "USTAR"): every kind of member, owners with and without names, long
  // and strange names, special modes, a big file, and times far apart.
  std::string fixture(const std::string &format) {
    std::string path = dir_ + "/fixture-" + format + ".tgz";
    // The order of the members matters: the big file's owner and size,
    // "a-rather-long-user-name/group 3000000", take 37 columns, and the members after it show that
    // the column stays that wide. The name with 120 d's is past the 100 bytes of a tar header's
    // name field, so each format has to store it in its own way.
    std::string script = R"(
import io, sys, tarfile
fmt = getattr(tarfile, sys.argv[2] + '_FORMAT')
t = tarfile.open(sys.argv[1], 'w:gz', format=fmt)
def add(name, kind=tarfile.REGTYPE, data=b'', mode=0o644, uname='root', gname='root',
        uid=0, gid=0, mtime=1700000000, link='', major=0, minor=0, size=None):
    m = tarfile.TarInfo(name)
    m.type, m.mode, m.uname, m.gname, m.uid, m.gid, m.mtime = kind, mode, uname, gname, uid, gid, mtime
    m.linkname, m.devmajor, m.devminor = link, major, minor
    m.size = len(data) if size is None else size
    t.addfile(m, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
add('./', tarfile.DIRTYPE, mode=0o755)
add('./install/', tarfile.DIRTYPE, mode=0o755)
add('./install/slack-desc', data=b'kiln: kiln (a fixture)\nkiln:\nother: no\n')
add('./usr/bin/kiln', data=b'#!/bin/sh\n', mode=0o4755)
add('./usr/bin/kiln-sg', data=b'x', mode=0o2750, uname='', gname='', uid=123456, gid=654321)
add('./usr/bin/kiln-link', tarfile.SYMTYPE, mode=0o777, link='kiln')
add('./usr/bin/kiln-hard', tarfile.LNKTYPE, link='./usr/bin/kiln')
add('./var/tmp/', tarfile.DIRTYPE, mode=0o1777)
add('./var/tmp2/', tarfile.DIRTYPE, mode=0o1776)
add('./dev/null', tarfile.CHRTYPE, mode=0o666, major=1, minor=3)
add('./dev/sda', tarfile.BLKTYPE, mode=0o660, uname='root', gname='disk', gid=6, major=8, minor=0)
add('./run/fifo', tarfile.FIFOTYPE, mode=0o600)
add('./usr/share/big', data=b'0' * 3000000, uname='a-rather-long-user-name', gname='group')
add('./usr/share/old', data=b'old', mtime=0)
add('./usr/share/' + 'd' * 120 + '/file', data=b'long')
add('./usr/share/odd name\twith\\tab', data=b'odd')
add('./usr/share/S', mode=0o4644)
add('./usr/share/small', data=b'after the wide one')
if fmt != tarfile.PAX_FORMAT:
    add(b'./usr/share/caf\xc3\xa9'.decode('utf-8', 'surrogateescape'), data=b'latin')
t.close()
)";
    write("make-fixture.py", script);
    // The script joins the format to "_FORMAT" to find tarfile's constant, so any other word makes
    // python3 fail. That fails the test here, but the path is still returned.
    EXPECT_EQ(std::system(("python3 '" + dir_ + "/make-fixture.py' '" + path + "' " + format)
                              .c_str()),
              0);
    return path;
  }
};

// The numbers after the owners are size, major, minor and time. Owner and size share 19 columns at
// first; "a-long-user/a-long-group 123456789" needs 34, and every later row is padded to 34 too.
TEST_F(TarListingTest, ColumnsWidenAsTarsDoAndStayWide) {
  TarListing listing;
  listing.add(TarMember{'d', 0755, "root", "root", 0, 0, 0, 0, "./", ""});
  listing.add(TarMember{'-', 04755, "a-long-user", "a-long-group", 123456789, 0, 0, 86400, "./f", ""});
  listing.add(TarMember{'l', 0777, "root", "root", 0, 0, 0, 0, "./l", "f"});
  listing.add(TarMember{'h', 0644, "root", "root", 0, 0, 0, 0, "./h", "./f"});
  listing.add(TarMember{'c', 0666, "0", "0", 0, 1, 3, 0, "./n", ""});
  // 253402300800 is the first second of the year 10000, whose date takes 17 characters instead of
  // 16; the next row gets one more space before its name. Mode 01000 is sticky without execute for
  // others, hence T and not t.
  listing.add(TarMember{'-', 01000, "root", "root", 1, 0, 0, 253402300800LL, "./y", ""});
  listing.add(TarMember{'-', 0644, "root", "root", 1, 0, 0, 0, "./z", ""});
  EXPECT_EQ(listing.text(),
            "drwxr-xr-x root/root         0 1970-01-01 00:00 ./\n"
            "-rwsr-xr-x a-long-user/a-long-group 123456789 1970-01-02 00:00 ./f\n"
            "lrwxrwxrwx root/root                        0 1970-01-01 00:00 ./l -> f\n"
            "hrw-r--r-- root/root                        0 1970-01-01 00:00 ./h link to ./f\n"
            "crw-rw-rw- 0/0                            1,3 1970-01-01 00:00 ./n\n"
            "---------T root/root                        1 10000-01-01 00:00 ./y\n"
            "-rw-r--r-- root/root                        1 1970-01-01 00:00  ./z\n");
}

// Spaces and quotes stay as they are, while a backslash is doubled. A byte with no letter escape
// becomes three octal digits, byte by byte: 0xc3 0xa9 gives \303\251, although together they are
// one UTF-8 character.
TEST_F(TarListingTest, NamesAreQuotedAsTarQuotesThem) {
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"./usr/bin/plain", "./usr/bin/plain"},
      {"a b'c\"d", "a b'c\"d"},
      {"back\\slash", "back\\\\slash"},
      {"tab\there", "tab\\there"},
      {"line\nend", "line\\nend"},
      {std::string("\a\b\f\r\v", 5), "\\a\\b\\f\\r\\v"},
      {"caf\xc3\xa9", "caf\\303\\251"},
      {"\x01\x7f", "\\001\\177"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packages::tar_quoted(c.name), c.shown) << c.shown;
}

TEST_F(TarListingTest, TheListingIsWhatGnuTarPrintsForEveryFormat) {
  for (std::string format : {"GNU", "PAX", "USTAR"}) {
    std::string path = fixture(format);
    std::optional<packages::PackageContents> contents = packages::read_package(path);
    ASSERT_TRUE(contents) << format;
    // tar's dates follow the time zone and its quoting the locale, so both are fixed for the
    // comparison.
    EXPECT_EQ(contents->listing, command_output("LC_ALL=C TZ=UTC tar -tvvf '" + path + "'")) << format;
    // The second line of gzip -l holds the figures, with the uncompressed size in its second
    // column.
    std::string gzip_list = command_output("gzip -l '" + path + "' | awk 'NR == 2 { print $2 }'");
    EXPECT_EQ(std::to_string(contents->uncompressed) + "\n", gzip_list) << format;
    EXPECT_EQ(contents->slack_desc, "kiln: kiln (a fixture)\nkiln:\nother: no\n") << format;
  }
}

TEST_F(TarListingTest, WhatIsNoGzipCompressedTarArchiveIsNoPackage) {
  EXPECT_FALSE(packages::read_package(dir_ + "/missing.tgz"));
  EXPECT_FALSE(packages::read_package(write("plain.tgz", "not an archive\n")));
  std::string path = fixture("GNU");
  std::string cut = dir_ + "/cut.tgz";
  // Deflate shrinks data about 1032 to 1 at best, so the 3000000 bytes of the big file alone need
  // over 2900. The first 2000 bytes thus end inside the compressed stream.
  ASSERT_EQ(std::system(("head -c 2000 '" + path + "' > '" + cut + "'").c_str()), 0);
  EXPECT_FALSE(packages::read_package(cut));
}

}  // namespace
