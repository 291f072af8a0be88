#include "packages/trust/signedlist.hpp"

#include <algorithm>
#include <optional>

#include "packages/branch/recipefiles.hpp"
#include "packages/trust/checksum.hpp"
#include "runtime/jobs.hpp"

namespace packages {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The name of md5sum's escaped form, unescaped; nothing for an escape it
// never writes.
std::optional<std::string> unescape(std::string_view name) {
  std::string plain;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      plain += name[i];
      continue;
    }
    if (++i == name.size())
      return std::nullopt;
    if (name[i] == '\\')
      plain += '\\';
    else if (name[i] == 'n')
      plain += '\n';
    else if (name[i] == 'r')
      plain += '\r';
    else
      return std::nullopt;
  }
  return plain;
}

// Whether path names a file inside the branch in one way only.
bool is_branch_path(std::string_view path) {
  if (path.empty())
    return false;
  std::size_t at = 0;
  for (;;) {
    std::size_t slash = path.find('/', at);
    std::string_view part = path.substr(at, slash == std::string_view::npos ? slash : slash - at);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (slash == std::string_view::npos)
      return true;
    at = slash + 1;
  }
}

// Whether path names a file called file_name; every file when file_name
// is empty.
bool is_named(std::string_view path, std::string_view file_name) {
  if (file_name.empty())
    return true;
  std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == file_name;
}

// One line of the list; nothing for a line of another shape, or of a file
// of another name than file_name.
std::optional<ListedFile> read_line(std::string_view line, std::string_view file_name) {
  bool escaped = !line.empty() && line[0] == '\\';
  if (escaped)
    line.remove_prefix(1);
  if (line.size() < 36 || line.substr(32, 4) != "  ./")
    return std::nullopt;
  std::string_view name = line.substr(36);
  if (!escaped && !is_named(name, file_name))
    return std::nullopt;
  std::string_view md5 = line.substr(0, 32);
  if (!std::all_of(md5.begin(), md5.end(), is_hex))
    return std::nullopt;
  ListedFile file;
  if (escaped) {
    std::optional<std::string> plain = unescape(name);
    if (!plain)
      return std::nullopt;
    file.path = std::move(*plain);
  } else {
    file.path = std::string(name);
  }
  if (!is_named(file.path, file_name) || !is_branch_path(file.path))
    return std::nullopt;
  file.md5 = std::string(md5);
  std::transform(file.md5.begin(), file.md5.end(), file.md5.begin(), lower);
  return file;
}

}  // namespace

ChecksumList read_checksum_list(std::string_view content, std::string_view file_name) {
  ChecksumList list;
  while (!content.empty()) {
    // The lines as runtime::text_lines splits them, one at a time: a list
    // has some 60,000.
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (std::optional<ListedFile> file = read_line(line, file_name))
      list.push_back(std::move(*file));
  }
  return list;
}

std::size_t check_listed_files(const std::string &branch, const ChecksumList &list,
                               Md5Cache &cache,
                               const std::function<void(const std::string &)> &fault) {
  std::vector<FileMd5> found = runtime::results_in_order<FileMd5>(
      list.size(), [&](std::size_t i) { return cache.md5_of(branch, list[i].path); });
  for (std::size_t i = 0; i < list.size(); ++i) {
    cache.keep(list[i].path, found[i]);
    // A file that is there but cannot be read, or is no regular file (a
    // link, a directory), is not what was signed.
    if (found[i].state == FileMd5::State::missing)
      fault("Missing since signing: ./" + list[i].path);
    else if (found[i].state != FileMd5::State::known || found[i].md5_text() != list[i].md5)
      fault("Changed since signing: ./" + list[i].path);
  }
  cache.end_pass();
  return list.size();
}

bool only_source_archives(const std::set<std::string> &unlisted, const SourceNames &sources) {
  std::vector<std::string> archives = sources();
  return std::all_of(unlisted.begin(), unlisted.end(), [&](const std::string &file) {
    return file.find('/') == std::string::npos &&
           std::find(archives.begin(), archives.end(), file) != archives.end();
  });
}

ChecksumIndex::ChecksumIndex(const ChecksumList &list) {
  for (const ListedFile &file : list) {
    auto [entry, added] = md5_of_.emplace(file.path, file.md5);
    if (!added && entry->second != file.md5)
      entry->second.clear();  // no file has two sums
  }
}

bool ChecksumIndex::recipe_matches(const std::string &branch, const std::string &DIR,
                                   const std::string &NAME, const SourceNames &sources) const {
  std::string package = DIR + "/" + NAME + "/";
  RecipeFiles found = recipe_files(branch + "/" + package);
  if (!found.only_files)
    return false;
  std::set<std::string> unlisted;
  std::size_t matched = 0;
  bool info_matches = false;
  for (const std::string &file : found.files) {
    auto listed = md5_of_.find(package + file);
    if (listed == md5_of_.end()) {
      unlisted.insert(file);
      continue;
    }
    std::optional<std::string> md5 = file_md5(branch + "/" + package + file);
    if (!md5 || *md5 != listed->second)
      return false;
    ++matched;
    info_matches = info_matches || file == NAME + ".info";
  }
  std::size_t listed_here = 0;
  for (auto it = md5_of_.lower_bound(package); it != md5_of_.end() && it->first.starts_with(package);
       ++it)
    ++listed_here;
  if (matched != listed_here)
    return false;  // a file the list gives is not there
  return unlisted.empty() || (info_matches && only_source_archives(unlisted, sources));
}

const std::string *ChecksumIndex::md5_of(const std::string &path) const {
  auto listed = md5_of_.find(path);
  return listed == md5_of_.end() || listed->second.empty() ? nullptr : &listed->second;
}

}  // namespace packages
