/*
 * Runs gpg, gpgv and gpgconf as shell commands and judges them by exit status and by the files
 * their output is redirected into. Signature checks pass gpgv's status lines to
 * valid_signature_time; key listings pass their colon records to listed_primary_fingerprints. The
 * state between calls lives in the home directory and keyring files the caller names, so
 * import_keys comes before primary_fingerprints, and make_signing_key before signing in the same
 * home. Paths and user text enter a command only through shell_word.
 */
#include "runtime/gnupg.hpp"

#include <charconv>
#include <ctime>

#include "runtime/jobs.hpp"
#include "runtime/linereader.hpp"
#include "runtime/privatedir.hpp"
#include "runtime/shell.hpp"
#include "runtime/text.hpp"

namespace runtime {

namespace {

// Public keys only: no agent is started, and the default keyring stays out, so gpg_files must name
// the one to use. Options are appended directly, hence the blank that ends each program string
// here.
constexpr std::string_view GPGBIN = "gpg --batch --quiet --no-autostart --no-default-keyring ";
constexpr std::string_view GPGVBIN = "gpgv ";
// In a signing home gpg needs its agent for the secret key: no --no-autostart.
constexpr std::string_view SIGNGPGBIN = "gpg --batch --quiet ";
constexpr std::string_view GPGCONFBIN = "gpgconf ";
// Drops both streams, so it suits commands judged by exit status alone. Where standard output goes
// to a file, no_messages is used instead: it leaves that redirection in force.
constexpr std::string_view quietly = " > /dev/null 2>&1";
constexpr std::string_view no_messages = " 2> /dev/null";
// The closing blank belongs to the prefix: what follows it starts at the fingerprint, which makes
// that field 0.
constexpr std::string_view valid_signature = "[GNUPG:] VALIDSIG ";

// The options that give gpg its home and its one keyring.
std::string gpg_files(const std::string &home, const std::string &keyring) {
  // The "gnupg-ring:" prefix makes gpg treat the file as a plain keyring, not a keybox. It is
  // quoted together with the path, as one shell word.
  return "--homedir " + shell_word(home) + " --keyring " + shell_word("gnupg-ring:" + keyring);
}

// The fields of one record (a listing's, split at colons; a status line's,
// at blanks).
std::vector<std::string_view> fields_of(std::string_view record, char separator) {
  // The fields are views into record and last only as long as its text. Empty fields are kept, so
  // "a::b" gives "a", "" and "b", and an empty record gives one empty field: fields[0] always
  // exists.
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
  // from_chars would take a leading minus sign, so the first byte is checked here. A value too
  // large for 64 bits, or bytes left over after the digits, give nothing below.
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
  // 20240305T143007 gives date 20240305 and time 143007: year 2024 - 1900 = 124, month 3 - 1 = 2
  // (counted from 0), day 5, then 14, 30 and 7. timegm reads these as UTC whatever the local time
  // zone, giving 1709649007.
  struct tm parts = {};
  parts.tm_year = static_cast<int>(*date / 10000 - 1900);
  parts.tm_mon = static_cast<int>(*date / 100 % 100 - 1);
  parts.tm_mday = static_cast<int>(*date % 100);
  parts.tm_hour = static_cast<int>(*time / 10000);
  parts.tm_min = static_cast<int>(*time / 100 % 100);
  parts.tm_sec = static_cast<int>(*time % 100);
  return static_cast<std::int64_t>(timegm(&parts));
}

// The gpgv command that checks signature against data with keyring, its
// status lines into status.
std::string gpgv_command(const std::string &home, const std::string &keyring,
                         const std::string &signature, const std::string &data,
                         const std::string &status) {
  // Status lines go to descriptor 1, which the shell redirects into the status file; gpgv's
  // messages for people are dropped.
  return std::string(GPGVBIN) + "--homedir " + shell_word(home) + " --keyring " +
         shell_word(keyring) + " --status-fd 1 " + shell_word(signature) + " " +
         shell_word(data) + " > " + shell_word(status) + std::string(no_messages);
}

// The gpg command that signs data with the signing home's key fingerprint
// ("!": that key itself, no subkey).
std::string sign_command(const std::string &home, const std::string &fingerprint,
                         const std::string &data, const std::string &signature) {
  // Without --yes, batch mode would refuse to replace a signature file that already exists.
  return std::string(SIGNGPGBIN) + "--homedir " + shell_word(home) + " --yes --local-user " +
         shell_word(fingerprint + "!") + " --armor --detach-sign --output " +
         shell_word(signature) + " " + shell_word(data) + std::string(quietly);
}

bool has_content(const std::string &path) {
  std::optional<std::string> content = read_plain_file(path);
  return content && !content->empty();
}

}  // namespace

// Gives a time only when gpgv exits with success and its status also holds a valid signature line
// with a readable time. The status file lies in the private home, so it is read while home still
// lives.
std::optional<std::int64_t> good_signature_time(const std::string &workdir,
                                                const std::string &keyring,
                                                const std::string &signature,
                                                const std::string &data) {
  PrivateDirectory home(workdir, "gnupg.");
  std::string status = home.path() + "/status";
  if (!command_succeeded(run_command(gpgv_command(home.path(), keyring, signature, data, status))))
    return std::nullopt;
  return valid_signature_time(read_whole_file(status));
}

// The result has one entry for each file, in the same order. The checks share one home, but each
// writes a status file named by its index, so commands running side by side don't overwrite each
// other's.
std::vector<bool> good_signatures(const std::string &workdir, const std::string &keyring,
                                  const std::vector<SignedFile> &files) {
  PrivateDirectory home(workdir, "gnupg.");
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < files.size(); ++i)
    commands.push_back(gpgv_command(home.path(), keyring, files[i].signature, files[i].data,
                                    home.path() + "/status." + std::to_string(i)));
  std::vector<int> statuses = run_commands(commands, usable_processors());
  std::vector<bool> good(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::optional<std::string> status =
        read_plain_file(home.path() + "/status." + std::to_string(i));
    // The test is whether a time was found, not its value, so a signature made at time 0 still
    // counts. An unreadable status file fails its own entry only.
    good[i] = command_succeeded(statuses[i]) && status && valid_signature_time(*status);
  }
  return good;
}

// The empty passphrase lets later batch signing go on without a prompt. The key is 4096-bit RSA,
// for signing only, and does not expire.
bool make_signing_key(const std::string &home, const std::string &user_id) {
  return command_succeeded(run_command(std::string(SIGNGPGBIN) + "--homedir " + shell_word(home) +
                                       " --passphrase '' --quick-gen-key " + shell_word(user_id) +
                                       " rsa4096 sign never" + std::string(quietly)));
}

// Reads the home's own default keyring, unlike primary_fingerprints, and writes the listing to
// "keys" in listing_dir, so calls running at once need different directories.
std::optional<std::vector<std::string>> home_fingerprints(const std::string &home,
                                                          const std::string &listing_dir) {
  std::string listing = listing_dir + "/keys";
  if (!command_succeeded(run_command(
          std::string(SIGNGPGBIN) + "--no-autostart --homedir " + shell_word(home) +
          " --trust-model always --with-colons --fixed-list-mode --list-keys > " +
          shell_word(listing) + std::string(no_messages))))
    return std::nullopt;
  return listed_primary_fingerprints(read_whole_file(listing));
}

// Success of the command is not enough: gpg can export nothing and still exit with success, and
// the shell creates file in any case. The file must therefore have content too.
bool export_public_key(const std::string &home, const std::string &fingerprint,
                       const std::string &file, KeyForm form) {
  std::string armour = form == KeyForm::armoured ? " --armor" : "";
  return command_succeeded(run_command(std::string(SIGNGPGBIN) + "--no-autostart --homedir " +
                                       shell_word(home) + armour + " --export " +
                                       shell_word(fingerprint) + " > " + shell_word(file) +
                                       std::string(no_messages))) &&
         has_content(file);
}

void launch_agent(const std::string &home) {
  // An agent that does not start is started by gpg itself when it signs.
  (void)run_command(std::string(GPGCONFBIN) + "--homedir " + shell_word(home) +
                    " --launch gpg-agent" + std::string(quietly));
}

bool sign_detached(const std::string &home, const std::string &fingerprint,
                   const std::string &data, const std::string &signature) {
  return command_succeeded(run_command(sign_command(home, fingerprint, data, signature)));
}

std::vector<bool> sign_detached(const std::string &home, const std::string &fingerprint,
                                const std::vector<SignedFile> &files) {
  std::vector<std::string> commands;
  for (const SignedFile &file : files)
    commands.push_back(sign_command(home, fingerprint, file.data, file.signature));
  // As many jobs as commands, where good_signatures keeps to the number of processors.
  std::vector<int> statuses = run_commands(commands, commands.size());
  std::vector<bool> made;
  for (int status : statuses)
    made.push_back(command_succeeded(status));
  return made;
}

// Belongs after the last signature in this home, since signing again would start a new agent.
void stop_agent(const std::string &home) {
  // Without a running agent gpgconf has nothing to stop.
  (void)run_command(std::string(GPGCONFBIN) + "--homedir " + shell_word(home) +
                    " --kill gpg-agent" + std::string(quietly));
}

// Data may carry several signatures; the latest time wins, and nothing is returned when no line
// gives one.
std::optional<std::int64_t> valid_signature_time(std::string_view status) {
  std::optional<std::int64_t> latest;
  for (std::string_view line : text_lines(status)) {
    if (!line.starts_with(valid_signature))
      continue;
    std::vector<std::string_view> fields = fields_of(line.substr(valid_signature.size()), ' ');
    if (fields.size() < 3)
      continue;
    // The time is either seconds or the ISO form. The "T" in the latter makes number_of refuse it,
    // so 20240305T143007 can't be mistaken for a count of seconds.
    std::optional<std::int64_t> made = number_of(fields[2]);
    if (!made)
      made = iso_time(fields[2]);
    if (made && (!latest || *made > *latest))
      latest = made;
  }
  return latest;
}

// The outcome is not reported; primary_fingerprints on the same home and keyring shows which keys
// are there.
void import_keys(const std::string &home, const std::string &keyring, const std::string &key_file) {
  (void)run_command(std::string(GPGBIN) + gpg_files(home, keyring) + " --import " +
                    shell_word(key_file) + std::string(quietly));
}

// Nothing means the listing failed; an empty vector means it worked but showed no keys. The
// listing is written into home, which must be writable.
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

// Records "pub", "fpr" A, "sub", "fpr" B give just A: only the first fingerprint after a primary
// key is taken, and a subkey's is passed over.
std::vector<std::string> listed_primary_fingerprints(std::string_view listing) {
  std::vector<std::string> fingerprints;
  bool after_pub = false;
  for (std::string_view record : text_lines(listing)) {
    std::vector<std::string_view> fields = fields_of(record, ':');
    if (fields[0] == "pub") {
      after_pub = true;
      // The entry is made before its fingerprint is seen, so a key without one still counts, as an
      // empty string.
      fingerprints.emplace_back();
    } else if (fields[0] == "fpr" && after_pub) {
      after_pub = false;
      fingerprints.back() = fields.size() > 9 ? std::string(fields[9]) : std::string();
    } else if (fields[0] == "sub") {
      // If a primary key had no fingerprint record, the subkey's would otherwise be taken for it.
      after_pub = false;
    }
  }
  return fingerprints;
}

}  // namespace runtime
