#include "Confinement.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quelvano {

namespace {

// Calls a reader needs on descriptors it holds, for its memory, its clock and
// its own end (abort included).
constexpr int kAllowed[] = {
    SCMP_SYS(read),          SCMP_SYS(readv),
    SCMP_SYS(pread64),       SCMP_SYS(preadv),
    SCMP_SYS(write),         SCMP_SYS(writev),
    SCMP_SYS(lseek),         SCMP_SYS(close),
    SCMP_SYS(fstat),         SCMP_SYS(recvmsg),
    SCMP_SYS(recvfrom),      SCMP_SYS(poll),
    SCMP_SYS(ppoll),         SCMP_SYS(munmap),
    SCMP_SYS(mremap),        SCMP_SYS(brk),
    SCMP_SYS(madvise),       SCMP_SYS(futex),
    SCMP_SYS(exit),          SCMP_SYS(exit_group),
    SCMP_SYS(rt_sigreturn),  SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigaction),  SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),        SCMP_SYS(gettid),
    SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
    SCMP_SYS(nanosleep),     SCMP_SYS(clock_nanosleep),
    SCMP_SYS(getrandom),     SCMP_SYS(sched_yield),
    SCMP_SYS(fcntl),
};

struct FilterContext {
    scmp_filter_ctx Context;
    explicit FilterContext(std::uint32_t defaultAction) : Context(seccomp_init(defaultAction)) {}
    ~FilterContext() {
        if (Context != nullptr) {
            seccomp_release(Context);
        }
    }
};

std::string Failure(const char* what, int result) {
    return std::string(what) + ": " + std::strerror(-result);
}

}  // namespace

bool ConfineToOpenDescriptors(std::string& error) {
    // Whatever is not allowed below fails with EPERM: opening files, sockets,
    // programs, threads, processes, ioctl, links, permissions...
    FilterContext filter(SCMP_ACT_ERRNO(EPERM));
    if (filter.Context == nullptr) {
        error = "seccomp_init";
        return false;
    }
    scmp_filter_ctx ctx = filter.Context;
    int result = 0;
    for (const int call : kAllowed) {
        if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0)) != 0) {
            return error = Failure("seccomp_rule_add", result), false;
        }
    }
    // Memory, but never executable memory: nothing can be loaded or made to run.
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
        if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1,
                                       SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0))) != 0) {
            return error = Failure("seccomp_rule_add", result), false;
        }
    }
    // The status of a descriptor held (fstat is newfstatat on an empty path).
    for (const int call : {SCMP_SYS(newfstatat), SCMP_SYS(statx)}) {
        const unsigned flagsArgument = call == SCMP_SYS(newfstatat) ? 3 : 2;
        const scmp_arg_cmp emptyPath{flagsArgument, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH,
                                     AT_EMPTY_PATH};
        if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, emptyPath)) != 0) {
            return error = Failure("seccomp_rule_add", result), false;
        }
    }
    // Its own limits may be read, not changed.
    if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                                   SCMP_A2(SCMP_CMP_EQ, 0))) != 0) {
        return error = Failure("seccomp_rule_add", result), false;
    }
    // abort() signals its own thread.
    if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                   SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid())))) !=
        0) {
        return error = Failure("seccomp_rule_add", result), false;
    }
    // A file's name gives "permission denied", as a reader of files expects.
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(creat)}) {
        if ((result = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), call, 0)) != 0) {
            return error = Failure("seccomp_rule_add", result), false;
        }
    }
    if ((result = seccomp_load(ctx)) != 0) {
        return error = Failure("seccomp_load", result), false;
    }
    return true;
}

}  // namespace quelvano
