#include "runtime/confine/seccomp.hpp"

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>

#include "runtime/confine/initreport.hpp"

namespace runtime {

namespace {

#if defined(__x86_64__)
constexpr unsigned native_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned native_arch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned native_arch = AUDIT_ARCH_I386;
#elif defined(__arm__)
constexpr unsigned native_arch = AUDIT_ARCH_ARM;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned native_arch = AUDIT_ARCH_PPC64LE;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr unsigned native_arch = AUDIT_ARCH_RISCV64;
#elif defined(__s390x__)
constexpr unsigned native_arch = AUDIT_ARCH_S390X;
#else
#error "the seccomp filter needs the audit architecture of this machine"
#endif

// The calls refused outright, by this architecture's numbers.
constexpr long native_refused[] = {
    SYS_keyctl, SYS_add_key, SYS_request_key, SYS_kexec_load,
#ifdef SYS_kexec_file_load
    SYS_kexec_file_load,
#endif
    SYS_init_module, SYS_finit_module, SYS_delete_module, SYS_bpf, SYS_perf_event_open,
    SYS_userfaultfd, SYS_mount,
#ifdef SYS_umount
    SYS_umount,
#endif
    SYS_umount2, SYS_pivot_root, 428 /* open_tree */, 429 /* move_mount */, 430 /* fsopen */,
    431 /* fsconfig */, 432 /* fsmount */, 433 /* fspick */, 442 /* mount_setattr */, SYS_swapon,
    SYS_swapoff, SYS_reboot, SYS_acct, SYS_settimeofday,
#ifdef SYS_stime
    SYS_stime,
#endif
    SYS_clock_settime,
#ifdef SYS_clock_settime64
    SYS_clock_settime64,
#endif
};

#if defined(__x86_64__)
// The same calls by their i386 numbers, which 32-bit programs use on an
// x86-64 kernel; and ioctl and ptrace there.
constexpr long i386_refused[] = {288, 286, 287, 283, 128, 350, 129, 357, 336, 374, 21, 22,
                                 52,  217, 428, 429, 430, 431, 432, 433, 442, 87,  115, 88,
                                 51,  79,  25,  264, 404};
constexpr long i386_ioctl = 54;
constexpr long i386_ptrace = 26;
constexpr unsigned x32_bit = 0x40000000;
#endif

constexpr unsigned refuse = SECCOMP_RET_ERRNO | EPERM;
constexpr unsigned allow = SECCOMP_RET_ALLOW;
constexpr unsigned nr_offset = offsetof(struct seccomp_data, nr);
constexpr unsigned arch_offset = offsetof(struct seccomp_data, arch);
// The low halves of the first two arguments, on either byte order.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned low_half = 0;
#else
constexpr unsigned low_half = 4;
#endif
constexpr unsigned arg0_offset = offsetof(struct seccomp_data, args) + low_half;
constexpr unsigned arg1_offset = offsetof(struct seccomp_data, args) + 8 + low_half;

// A filter program built into a fixed array: no allocation.
struct Program {
  struct sock_filter code[160];
  unsigned short size = 0;

  void add(struct sock_filter instruction) { code[size++] = instruction; }
  void load(unsigned offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void give(unsigned action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }
  // When the accumulator is value: the next instruction, else the one after.
  void if_is(unsigned value) { add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1)); }

  void refuse_all(const long *calls, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if_is(static_cast<unsigned>(calls[i]));
      give(refuse);
    }
  }

  // call refused when its argument at offset is one of the two values; the
  // accumulator holds the call number before and after, unless it matched.
  void refuse_with(long call, unsigned offset, unsigned first, unsigned second) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 5));
    load(offset);
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, first, 2, 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, second, 1, 0));
    give(allow);
    give(refuse);
  }

  // The checks of one architecture's calls, the call number loaded first.
  void section(const long *calls, std::size_t count, long ioctl, long ptrace) {
    load(nr_offset);
    refuse_with(ioctl, arg1_offset, TIOCSTI, TIOCLINUX);
    refuse_with(ptrace, arg0_offset, PTRACE_ATTACH, PTRACE_SEIZE);
    refuse_all(calls, count);
    give(allow);
  }
};

}  // namespace

void filter_calls(int report_fd) {
  Program program;
  program.load(arch_offset);
  std::size_t native_count = sizeof native_refused / sizeof native_refused[0];
  // Another architecture jumps past the native section, its length known
  // once it is written.
  unsigned short arch_jump = program.size;
  program.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 0, 0));
#if defined(__x86_64__)
  program.load(nr_offset);
  program.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, x32_bit, 0, 1));
  program.give(refuse);
#endif
  program.section(native_refused, native_count, SYS_ioctl, SYS_ptrace);
  program.code[arch_jump].jf = static_cast<unsigned char>(program.size - arch_jump - 1);
#if defined(__x86_64__)
  program.if_is(AUDIT_ARCH_I386);
  program.add(BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0));
  program.give(refuse);
  program.section(i386_refused, sizeof i386_refused / sizeof i386_refused[0], i386_ioctl,
                  i386_ptrace);
#else
  program.give(refuse);
#endif
  struct sock_fprog filter = {program.size, program.code};
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
    give_up(report_fd, Call::seccomp);
}

}  // namespace runtime
