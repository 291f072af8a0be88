#include "runtime/console.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "runtime/iofailure.hpp"
#include "runtime/linereader.hpp"
#include "runtime/text.hpp"
#include "runtime/writeall.hpp"

namespace runtime {

namespace {

constexpr std::size_t block_size = 8192;

struct Console {
  // Recursive: the I/O failure report passes on what is pending from inside
  // a write that failed, and a ConsoleTurn's thread writes while it holds it.
  std::recursive_mutex lock;
  std::string pending;
  bool terminal = false;
  bool output_closed = false;
  bool input_closed = false;
  bool output_failed = false;
  LineReader input = LineReader::borrow(STDIN_FILENO);
};

Console &console() {
  static Console c;
  return c;
}

// Whether descriptor fd was closed; it is then opened on /dev/null.
bool occupy_if_closed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
    return false;
  // The descriptors are checked from 0 up, so the lowest free one that open
  // takes is fd itself.
  if (::open("/dev/null", O_RDWR) < 0)
    io_failure(errno);
  return true;
}

// Writes all of pending; false on a failed or short write.
bool write_pending(Console &c) {
  if (c.output_closed)
    return false;
  if (write_all(STDOUT_FILENO, c.pending) != 0)
    return false;
  c.pending.clear();
  return true;
}

}  // namespace

using Hold = std::lock_guard<std::recursive_mutex>;

void console_start() {
  Console &c = console();
  Hold hold(c.lock);
  c.input_closed = occupy_if_closed(STDIN_FILENO);
  c.output_closed = occupy_if_closed(STDOUT_FILENO);
  (void)occupy_if_closed(STDERR_FILENO);  // only the failure report uses it
  c.terminal = ::isatty(STDOUT_FILENO) == 1;
  c.pending.reserve(block_size);
}

void console_flush() {
  Console &c = console();
  Hold hold(c.lock);
  if (c.pending.empty())
    return;
  if (!write_pending(c)) {
    c.output_failed = true;
    c.pending.clear();
    io_failure(EIO);  // every output failure is reported as "Disk Full"
  }
}

void console_write(std::string_view text) {
  Console &c = console();
  Hold hold(c.lock);
  c.pending.append(text);
  if (c.terminal || c.pending.size() >= block_size)
    console_flush();
}

void console_line(std::string_view text) {
  Console &c = console();
  Hold hold(c.lock);
  c.pending.append(text);
  c.pending.push_back('\n');
  if (c.terminal || c.pending.size() >= block_size)
    console_flush();
}

void console_pass_on_pending() {
  Console &c = console();
  Hold hold(c.lock);
  if (!c.output_failed)
    (void)write_pending(c);  // the program is ending through the report
  c.pending.clear();
}

void console_error_line(std::string_view text) {
  Hold hold(console().lock);
  console_flush();
  // A failure is ignored: standard error is the last place to say it.
  (void)write_all(STDERR_FILENO, std::string(text) + "\n");
}

std::string console_answer() {
  Console &c = console();
  Hold hold(c.lock);
  console_flush();
  if (c.input_closed)
    io_failure(EBADF);
  return c.input.read_line();
}

ConsoleTurn::ConsoleTurn() { console().lock.lock(); }

ConsoleTurn::~ConsoleTurn() { console().lock.unlock(); }

bool console_yes(std::string_view question) {
  Hold hold(console().lock);
  console_line(text_cut(question));
  console_write(">");
  return console_answer() == "y";
}

}  // namespace runtime
