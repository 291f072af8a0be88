#include "packages/sources/fetchsource.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "packages/sources/archive.hpp"
#include "packages/trust/checksum.hpp"
#include "runtime/shell.hpp"

namespace packages {

namespace {

constexpr std::string_view WGETBIN = "wget -nc ";

using runtime::shell_word;

// Step 2: the download of URL into target.
void download(const SourceSteps &steps, const std::string &URL, const std::string &target) {
  if (steps.downloading)
    steps.downloading(target);
  // Whether anything good arrived is the check's to say.
  (void)steps.run(std::string(WGETBIN) + shell_word(URL) + " -O " + shell_word(target));
}

bool is_nonempty_file(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Step 3: nothing when the file at target is a good copy of source;
// otherwise the fault, said when say is set.
std::optional<SourceResult> check(const SourceSteps &steps, const Source &source,
                                  const std::string &target, bool say) {
  std::optional<std::string> md5;
  if (is_nonempty_file(target))
    md5 = file_md5(target);
  std::string line;
  std::optional<SourceResult> fault;
  if (!md5) {
    line = "Download of " + source.TARBALL + " failed.";
    fault = SourceResult::failed_download;
  } else if (source.MD5.empty()) {
    line = "No checksum for " + source.TARBALL + ".";
    fault = SourceResult::failed_checksum;
  } else if (!same_checksum(*md5, source.MD5)) {
    line = "Checksum mismatch for " + source.TARBALL + ".";
    fault = SourceResult::failed_checksum;
  }
  if (fault && say)
    steps.say(line);
  return fault;
}

void remove_quietly(const std::string &path) {
  // A file left behind stays a file that fails its check: wget -nc keeps
  // it, and the archive's copy is then "no good copy".
  (void)::unlink(path.c_str());
}

// The download of source into target and its check, and when it failed,
// from the archive; the first attempt's fault, or nothing once good.
std::optional<SourceResult> download_checked(const SourcePlaces &places, const SourceSteps &steps,
                                             const Source &source, const std::string &key,
                                             const std::string &target) {
  download(steps, source.URL, target);
  std::optional<SourceResult> fault = check(steps, source, target, true);
  if (!fault || key.empty() || places.SOURCE_ARCHIVE.empty())
    return fault;
  steps.say("Trying the source archive for " + source.TARBALL + ".");
  remove_quietly(target);
  download(steps, archive_address(places.SOURCE_ARCHIVE, key, source.TARBALL), target);
  if (!check(steps, source, target, false))
    return std::nullopt;
  steps.say("The source archive has no good copy of " + source.TARBALL + ".");
  return fault;
}

void say_not_kept(const SourceSteps &steps, const Source &source, int error) {
  steps.say("Cannot keep " + source.TARBALL + " in the source cache: " + std::strerror(error) +
            ".");
}

// Into the cache: source has the MD5 key.
SourceResult fetch_into_cache(const SourcePlaces &places, const SourceSteps &steps,
                              const Source &source, const std::string &key) {
  const SourceCache &cache = places.cache;
  if (cache.holds(key, source.TARBALL)) {
    if (cache.entry_is_good(key, source.TARBALL))
      return SourceResult::already_cached;
    cache.forget(key, source.TARBALL);
    steps.say("Checksum mismatch for " + source.TARBALL +
              " in the source cache; downloading it again.");
  }
  int error = 0;
  std::string partial = cache.partial(key, error);
  if (partial.empty()) {
    say_not_kept(steps, source, error);
    return SourceResult::failed_download;
  }
  std::optional<SourceResult> fault = download_checked(places, steps, source, key, partial);
  if (!fault) {
    error = cache.keep_partial(partial, key, source.TARBALL);
    if (error == 0)
      return SourceResult::arrived;
    say_not_kept(steps, source, error);
    fault = SourceResult::failed_download;
  }
  remove_quietly(partial);
  return *fault;
}

}  // namespace

SourceResult fetch_source(const SourcePlaces &places, const SourceSteps &steps,
                          const Source &source, const std::string &DIR) {
  const SourceCache &cache = places.cache;
  // No file has an MD5 that is not one: such a source is never cached.
  std::string key = md5_key(source.MD5);
  if (DIR.empty()) {
    if (!key.empty())
      return fetch_into_cache(places, steps, source, key);
    // What the check of any download of it would say, without one.
    steps.say((source.MD5.empty() ? "No checksum for " : "Checksum mismatch for ") +
              source.TARBALL + ".");
    return SourceResult::failed_checksum;
  }
  std::string target = DIR + source.TARBALL;
  bool cached = !key.empty() && cache.holds(key, source.TARBALL);
  if (cached) {
    steps.say("Using " + source.TARBALL + " from the source cache.");
    if (cache.take(key, source.TARBALL, target))
      return SourceResult::arrived;
    cache.forget(key, source.TARBALL);
    steps.say("Checksum mismatch for " + source.TARBALL +
              " in the source cache; downloading it again.");
  }
  std::optional<SourceResult> fault = download_checked(places, steps, source, key, target);
  if (fault)
    return *fault;
  if (!key.empty() && cache.usable()) {
    if (int error = cache.keep_copy(target, key, source.TARBALL); error != 0)
      say_not_kept(steps, source, error);
  }
  return SourceResult::arrived;
}

}  // namespace packages
