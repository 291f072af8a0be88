#include "runtime/gnupg.hpp"

#include <charconv>
#include <ctime>

#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"
#include "runtime/text.hpp"

namespace runtime {

namespace {

constexpr std::string_view GPGBIN = "gpg --batch --quiet --no-autostart --no-default-keyring ";
constexpr std::string_view GPGVBIN = "gpgv ";
constexpr std::string_view quietly = " > /dev/null 2>&1";
constexpr std::string_view no_messages = " 2> /dev/null";
constexpr std::string_view valid_signature = "[GNUPG:] VALIDSIG ";

// The options that give gpg its home and its one keyring.
std::string gpg_files(const std::string &home, const std::string &keyring) {
  return "--homedir " + shell_word(home) + " --keyring " + shell_word("gnupg-ring:" + keyring);
}

// The fields of one record (a listing's, split at colons; a status line's,
// at blanks).
std::vector<std::string_view> fields_of(std::string_view record, char separator) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = record.find(separator, at);
    fields.push_back(record.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos)
      return fields;
    at = end + 1;
  }
}

// digits as a number, all of them; nothing for anything else.
std::optional<std::int64_t> number_of(std::string_view digits) {
  std::int64_t value = 0;
  if (digits.empty() || digits[0] < '0' || digits[0] > '9')
    return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

// A time in gpg's ISO 8601 form, YYYYMMDDTHHMMSS, in UTC.
std::optional<std::int64_t> iso_time(std::string_view text) {
  if (text.size() != 15 || text[8] != 'T')
    return std::nullopt;
  auto date = number_of(text.substr(0, 8));
  auto time = number_of(text.substr(9));
  if (!date || !time)
    return std::nullopt;
  struct tm parts = {};
  parts.tm_year = static_cast<int>(*date / 10000 - 1900);
  parts.tm_mon = static_cast<int>(*date / 100 % 100 - 1);
  parts.tm_mday = static_cast<int>(*date % 100);
  parts.tm_hour = static_cast<int>(*time / 10000);
  parts.tm_min = static_cast<int>(*time / 100 % 100);
  parts.tm_sec = static_cast<int>(*time % 100);
  return static_cast<std::int64_t>(timegm(&parts));
}

}  // namespace

std::optional<std::int64_t> good_signature_time(const std::string &workdir,
                                                const std::string &keyring,
                                                const std::string &signature,
                                                const std::string &data) {
  PrivateDirectory home(workdir, "gnupg.");
  std::string status = home.path() + "/status";
  if (!command_succeeded(run_command(std::string(GPGVBIN) + "--homedir " +
                                     shell_word(home.path()) + " --keyring " +
                                     shell_word(keyring) + " --status-fd 1 " +
                                     shell_word(signature) + " " + shell_word(data) + " > " +
                                     shell_word(status) + std::string(no_messages))))
    return std::nullopt;
  return valid_signature_time(read_whole_file(status));
}

std::optional<std::int64_t> valid_signature_time(std::string_view status) {
  std::optional<std::int64_t> latest;
  for (std::string_view line : text_lines(status)) {
    if (!line.starts_with(valid_signature))
      continue;
    std::vector<std::string_view> fields = fields_of(line.substr(valid_signature.size()), ' ');
    if (fields.size() < 3)
      continue;
    std::optional<std::int64_t> made = number_of(fields[2]);
    if (!made)
      made = iso_time(fields[2]);
    if (made && (!latest || *made > *latest))
      latest = made;
  }
  return latest;
}

void import_keys(const std::string &home, const std::string &keyring, const std::string &key_file) {
  (void)run_command(std::string(GPGBIN) + gpg_files(home, keyring) + " --import " +
                    shell_word(key_file) + std::string(quietly));
}

std::optional<std::vector<std::string>> primary_fingerprints(const std::string &home,
                                                             const std::string &keyring) {
  std::string listing = home + "/keys";
  // The trust model "always" spares the trust database a check it would
  // report on standard error; the listing shows no trust anyway.
  if (!command_succeeded(run_command(std::string(GPGBIN) + gpg_files(home, keyring) +
                                     " --trust-model always --with-colons --fixed-list-mode"
                                     " --list-keys > " +
                                     shell_word(listing) + std::string(no_messages))))
    return std::nullopt;
  return listed_primary_fingerprints(read_whole_file(listing));
}

std::vector<std::string> listed_primary_fingerprints(std::string_view listing) {
  std::vector<std::string> fingerprints;
  bool after_pub = false;
  for (std::string_view record : text_lines(listing)) {
    std::vector<std::string_view> fields = fields_of(record, ':');
    if (fields[0] == "pub") {
      after_pub = true;
      fingerprints.emplace_back();
    } else if (fields[0] == "fpr" && after_pub) {
      after_pub = false;
      fingerprints.back() = fields.size() > 9 ? std::string(fields[9]) : std::string();
    } else if (fields[0] == "sub") {
      after_pub = false;
    }
  }
  return fingerprints;
}

}  // namespace runtime
