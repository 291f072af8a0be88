#include "packages/trust/recipearchive.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <set>
#include <unistd.h>

#include "packages/branch/recipefiles.hpp"

namespace packages {

namespace {

struct ArchiveFree {
  void operator()(archive *a) const {
    (void)archive_read_free(a);  // a reader only: nothing written to lose
  }
};

struct FileClose {
  void operator()(const int *fd) const {
    (void)::close(*fd);  // opened for reading only: nothing to lose
  }
};

// Reads up to size bytes of fd into buffer; the count, or -1 on a failure.
ssize_t read_full(int fd, char *buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Whether the current entry's data is the content of the file at path.
bool same_content(archive *a, const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0)
    return false;
  std::unique_ptr<const int, FileClose> closer(&fd);
  char from_archive[65536];
  char from_file[65536];
  for (;;) {
    la_ssize_t n = archive_read_data(a, from_archive, sizeof from_archive);
    if (n < 0)
      return false;
    if (n == 0)
      return read_full(fd, from_file, 1) == 0;  // the file ends where the entry does
    ssize_t m = read_full(fd, from_file, static_cast<std::size_t>(n));
    if (m != n || !std::equal(from_archive, from_archive + n, from_file))
      return false;
  }
}

// The path of an archive entry inside NAME/; empty when it lies elsewhere
// or could leave the directory.
std::string inside(std::string_view path, const std::string &NAME) {
  if (path.starts_with("./"))
    path.remove_prefix(2);
  if (!path.starts_with(NAME + "/"))
    return {};
  path.remove_prefix(NAME.size() + 1);
  while (path.ends_with("/"))
    path.remove_suffix(1);
  std::size_t at = 0;
  for (;;) {
    std::size_t slash = path.find('/', at);
    std::string_view piece = path.substr(at, slash == std::string_view::npos ? slash : slash - at);
    if (piece.empty() || piece == "." || piece == "..")
      return {};
    if (slash == std::string_view::npos)
      break;
    at = slash + 1;
  }
  return std::string(path);
}

}  // namespace

bool recipe_matches_archive(const std::string &archive_path, const std::string &package_dir,
                            const std::string &NAME, const SourceNames &sources) {
  RecipeFiles found = recipe_files(package_dir);
  if (!found.only_files)
    return false;
  std::set<std::string> unseen(found.files.begin(), found.files.end());
  std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  if (!reader || archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
      archive_read_open_filename(reader.get(), archive_path.c_str(), 65536) != ARCHIVE_OK)
    return false;
  bool info_matches = false;
  for (;;) {
    archive_entry *entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF)
      break;
    if (status != ARCHIVE_OK)
      return false;
    const char *name = archive_entry_pathname(entry);
    if (name == nullptr)
      return false;
    std::string_view entry_name = name;
    if (entry_name == NAME || entry_name == NAME + "/" || entry_name == "./" + NAME ||
        entry_name == "./" + NAME + "/" || entry_name == "./")
      continue;  // the package directory itself
    std::string path = inside(entry_name, NAME);
    if (path.empty())
      return false;
    if (archive_entry_filetype(entry) != AE_IFREG)
      continue;  // only the archive's regular files make the recipe
    if (unseen.erase(path) == 0)
      return false;  // not in the directory, or twice in the archive
    if (!same_content(reader.get(), package_dir + path))
      return false;
    info_matches = info_matches || path == NAME + ".info";
  }
  return unseen.empty() || (info_matches && only_source_archives(unseen, sources));
}

}  // namespace packages
