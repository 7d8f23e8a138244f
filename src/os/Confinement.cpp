#include "Confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quelvano {

namespace {

// Rights of later Landlock versions than the headers may know.
constexpr std::uint64_t kLandlockRefer = 1ULL << 13;
constexpr std::uint64_t kLandlockTruncate = 1ULL << 14;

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
    SCMP_SYS(getppid),
    SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
    SCMP_SYS(nanosleep),     SCMP_SYS(clock_nanosleep),
    SCMP_SYS(getrandom),     SCMP_SYS(sched_yield),
};

// The descriptor flags and status flags of a descriptor held, and copies of
// it; never its owner or its signal (F_SETOWN with F_SETSIG and O_ASYNC make
// the kernel signal any process of the user) nor its locks or leases.
constexpr int kAllowedFcntl[] = {F_GETFD, F_SETFD, F_GETFL, F_DUPFD, F_DUPFD_CLOEXEC};

// What a file may be opened for: reading, nothing that writes or makes.
constexpr scmp_datum_t kWritingOpenFlagBits[] = {O_WRONLY, O_RDWR,   O_CREAT,
                                                  O_TRUNC,  O_APPEND, O_TMPFILE & ~O_DIRECTORY};
constexpr scmp_datum_t kWritingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND |
                                           (O_TMPFILE & ~O_DIRECTORY);

// Landlock's calls have no wrappers in the C library; their last argument
// (flags) is 0 here.
long LandlockCall(long number, unsigned long a, unsigned long b, unsigned long c) {
    return ::syscall(number, a, b, c, 0UL);
}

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

bool RestrictOpeningToFolders(const std::vector<std::string>& folders, std::string& error) {
    const long abi = LandlockCall(SYS_landlock_create_ruleset, 0, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        error = std::string("Landlock: ") + std::strerror(errno);
        return false;
    }
    // Every right of the file system this kernel knows is handled, so that
    // none is left that the rules below do not grant.
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) {
        ruleset.handled_access_fs |= kLandlockRefer;
    }
    if (abi >= 3) {
        ruleset.handled_access_fs |= kLandlockTruncate;
    }
    const int rules = static_cast<int>(LandlockCall(
        SYS_landlock_create_ruleset, reinterpret_cast<unsigned long>(&ruleset), sizeof ruleset, 0));
    if (rules < 0) {
        error = std::string("landlock_create_ruleset: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (const std::string& folder : folders) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
        beneath.parent_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (beneath.parent_fd < 0) {
            continue;  // a folder that is not there grants nothing
        }
        ok = ok && LandlockCall(SYS_landlock_add_rule, static_cast<unsigned long>(rules),
                                LANDLOCK_RULE_PATH_BENEATH,
                                reinterpret_cast<unsigned long>(&beneath)) == 0;
        if (!ok) {
            error = std::string("landlock_add_rule: ") + std::strerror(errno);
        }
        ::close(beneath.parent_fd);
    }
    if (ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        ok = false;
        error = std::string("no_new_privs: ") + std::strerror(errno);
    }
    if (ok && LandlockCall(SYS_landlock_restrict_self, static_cast<unsigned long>(rules), 0, 0) != 0) {
        ok = false;
        error = std::string("landlock_restrict_self: ") + std::strerror(errno);
    }
    ::close(rules);
    return ok;
}

bool ConfineToOpenDescriptors(std::string& error, bool readingOpens) {
    // Whatever is not allowed below fails with EPERM: opening files, sockets,
    // programs, threads, processes, ioctl, links, permissions...
    FilterContext filter(SCMP_ACT_ERRNO(EPERM));
    if (filter.Context == nullptr) {
        error = "seccomp_init";
        return false;
    }
    scmp_filter_ctx ctx = filter.Context;
    int result = 0;
    // Every thread of the process at once, not only the calling one.
    if ((result = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1)) != 0) {
        return error = Failure("seccomp_attr_set", result), false;
    }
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
    for (const int command : kAllowedFcntl) {
        if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1,
                                       SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(command)))) !=
            0) {
            return error = Failure("seccomp_rule_add", result), false;
        }
    }
    if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2,
                                   SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(F_SETFL)),
                                   SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0))) != 0) {
        return error = Failure("seccomp_rule_add", result), false;
    }
    // Opening for reading where Landlock keeps the process to its folders;
    // otherwise, and for writing, a file's name gives "permission denied", as
    // a reader of files expects.
    if (readingOpens) {
        if ((result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                       SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0))) != 0 ||
            (result = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
                                       SCMP_A1(SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0))) != 0) {
            return error = Failure("seccomp_rule_add", result), false;
        }
    }
    const auto refuseOpen = [&](int call, unsigned flagsArgument) {
        if (!readingOpens) {
            return seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), call, 0);
        }
        for (const scmp_datum_t bit : kWritingOpenFlagBits) {
            const scmp_arg_cmp set{flagsArgument, SCMP_CMP_MASKED_EQ, bit, bit};
            if (const int r = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), call, 1, set); r != 0) {
                return r;
            }
        }
        return 0;
    };
    if ((result = refuseOpen(SCMP_SYS(openat), 2)) != 0 ||
        (result = refuseOpen(SCMP_SYS(open), 1)) != 0 ||
        (result = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(creat), 0)) != 0) {
        return error = Failure("seccomp_rule_add", result), false;
    }
    if ((result = seccomp_load(ctx)) != 0) {
        return error = Failure("seccomp_load", result), false;
    }
    return true;
}

}  // namespace quelvano
