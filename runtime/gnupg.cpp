#include "runtime/gnupg.hpp"

#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"
#include "runtime/text.hpp"

namespace runtime {

namespace {

constexpr std::string_view GPGBIN = "gpg --batch --quiet --no-autostart --no-default-keyring ";
constexpr std::string_view GPGVBIN = "gpgv ";
constexpr std::string_view quietly = " > /dev/null 2>&1";

// The options that give gpg its home and its one keyring.
std::string gpg_files(const std::string &home, const std::string &keyring) {
  return "--homedir " + shell_word(home) + " --keyring " + shell_word("gnupg-ring:" + keyring);
}

// The fields of one colon-separated record.
std::vector<std::string_view> fields_of(std::string_view record) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t colon = record.find(':', at);
    fields.push_back(record.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos)
      return fields;
    at = colon + 1;
  }
}

}  // namespace

bool signature_verifies(const std::string &workdir, const std::string &keyring,
                        const std::string &signature, const std::string &data) {
  PrivateDirectory home(workdir, "gnupg.");
  return command_succeeded(run_command(std::string(GPGVBIN) + "--homedir " +
                                       shell_word(home.path()) + " --keyring " +
                                       shell_word(keyring) + " " + shell_word(signature) + " " +
                                       shell_word(data) + std::string(quietly)));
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
                                     shell_word(listing))))
    return std::nullopt;
  return listed_primary_fingerprints(read_whole_file(listing));
}

std::vector<std::string> listed_primary_fingerprints(std::string_view listing) {
  std::vector<std::string> fingerprints;
  bool after_pub = false;
  for (std::string_view record : text_lines(listing)) {
    std::vector<std::string_view> fields = fields_of(record);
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
