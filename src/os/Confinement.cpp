#include "Confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

namespace {

// What a Landlock rule grants below a place: reading, and running programs.
struct TPlaceRule {
    int Fd;  // of the place (a folder or a file), owned by the caller
    bool Execute;
};

// Restricts this thread and those it starts afterwards to the rules.
bool RestrictToPlaces(const std::vector<TPlaceRule>& places, std::string& error) {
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
    for (const TPlaceRule& place : places) {
        struct stat st;
        if (place.Fd < 0 || ::fstat(place.Fd, &st) != 0) {
            continue;  // a place that is not there grants nothing
        }
        landlock_path_beneath_attr beneath{};
        // A file takes only the rights of files.
        beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE |
                                 (S_ISDIR(st.st_mode) ? LANDLOCK_ACCESS_FS_READ_DIR : 0) |
                                 (place.Execute ? LANDLOCK_ACCESS_FS_EXECUTE : 0);
        beneath.parent_fd = place.Fd;
        if (ok && LandlockCall(SYS_landlock_add_rule, static_cast<unsigned long>(rules),
                               LANDLOCK_RULE_PATH_BENEATH,
                               reinterpret_cast<unsigned long>(&beneath)) != 0) {
            ok = false;
            error = std::string("landlock_add_rule: ") + std::strerror(errno);
        }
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

// The place at path, opened for a rule (-1 when it is not there).
int PlaceFd(const std::string& path) {
    return ::open(path.c_str(), O_PATH | O_CLOEXEC);
}

}  // namespace

bool RestrictOpeningToFolders(const std::vector<std::string>& folders, std::string& error) {
    std::vector<TPlaceRule> places;
    for (const std::string& folder : folders) {
        places.push_back({::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), false});
    }
    const bool ok = RestrictToPlaces(places, error);
    for (const TPlaceRule& place : places) {
        if (place.Fd >= 0) {
            ::close(place.Fd);
        }
    }
    return ok;
}

bool ConfineOutsideProgram(const std::string& program, int document, std::string& error,
                           std::string& weaker) {
    weaker.clear();
    // Landlock: the system's programs, libraries and data may be read and
    // run, the document read; nothing else (the user's files) read, nothing
    // written anywhere.
    std::vector<TPlaceRule> places = {{PlaceFd("/usr"), true},  {PlaceFd("/lib"), true},
                                      {PlaceFd("/lib64"), true}, {PlaceFd("/lib32"), true},
                                      {PlaceFd("/bin"), true},  {PlaceFd("/etc/ld.so.cache"), false},
                                      {PlaceFd("/etc/fonts"), false},
                                      {PlaceFd("/etc/localtime"), false},
                                      // catdoc's and xls2csv's code pages
                                      {PlaceFd("/etc/catdocrc"), false}};
    places.push_back({PlaceFd(program), true});  // wherever it is installed
    places.push_back({document, false});
    std::string why;
    if (!RestrictToPlaces(places, why)) {
        weaker = why;  // only the filter holds
    }
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {  // all but the document
        if (places[i].Fd >= 0) {
            ::close(places[i].Fd);
        }
    }
    // The filter: no socket, no new process (threads are allowed), no
    // signal to another process, no debugging of one, no file opened for
    // writing, made, removed, renamed or changed, no descriptor that signals.
    FilterContext filter(SCMP_ACT_ALLOW);
    if (filter.Context == nullptr) {
        error = "seccomp_init";
        return false;
    }
    scmp_filter_ctx ctx = filter.Context;
    int result = 0;
    const auto refuse = [&](int call, int errorNumber, unsigned count = 0,
                            scmp_arg_cmp condition = {}) {
        if (result != 0) {
            return;
        }
        result = count == 0
                     ? seccomp_rule_add(ctx, SCMP_ACT_ERRNO(errorNumber), call, 0)
                     : seccomp_rule_add(ctx, SCMP_ACT_ERRNO(errorNumber), call, 1, condition);
    };
    for (const int call :
         {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
          SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(fork), SCMP_SYS(vfork),
          SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
          SCMP_SYS(tkill), SCMP_SYS(creat), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(mknod),
          SCMP_SYS(mknodat), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rmdir),
          SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2), SCMP_SYS(link),
          SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(chmod),
          SCMP_SYS(fchmod), SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(fchown),
          SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(truncate), SCMP_SYS(utime),
          SCMP_SYS(utimes), SCMP_SYS(utimensat), SCMP_SYS(futimesat), SCMP_SYS(setxattr),
          SCMP_SYS(lsetxattr), SCMP_SYS(fsetxattr), SCMP_SYS(removexattr),
          SCMP_SYS(lremovexattr), SCMP_SYS(fremovexattr), SCMP_SYS(memfd_create),
          SCMP_SYS(io_uring_setup), SCMP_SYS(bpf), SCMP_SYS(userfaultfd), SCMP_SYS(perf_event_open),
          SCMP_SYS(setsid), SCMP_SYS(setpgid)}) {
        refuse(call, EPERM);
    }
    // A new process is refused, a thread is not (CLONE_THREAD); clone3's
    // flags cannot be seen, so the C library falls back to clone.
    refuse(SCMP_SYS(clone), EPERM, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    refuse(SCMP_SYS(clone3), ENOSYS);
    refuse(SCMP_SYS(openat2), ENOSYS);
    // Signals for itself only.
    const auto self = static_cast<scmp_datum_t>(::getpid());
    refuse(SCMP_SYS(kill), EPERM, 1, SCMP_A0(SCMP_CMP_NE, self));
    refuse(SCMP_SYS(tgkill), EPERM, 1, SCMP_A0(SCMP_CMP_NE, self));
    for (const scmp_datum_t command : {scmp_datum_t{F_SETOWN}, scmp_datum_t{F_SETSIG},
                                       scmp_datum_t{F_SETOWN_EX}, scmp_datum_t{F_SETLEASE}}) {
        refuse(SCMP_SYS(fcntl), EPERM, 1, SCMP_A1(SCMP_CMP_EQ, command));
    }
    if (result == 0) {
        result = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fcntl), 2,
                                  SCMP_A1(SCMP_CMP_EQ, scmp_datum_t{F_SETFL}),
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC));
    }
    refuse(SCMP_SYS(ioctl), EPERM, 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t{TIOCSTI}));
    for (const scmp_datum_t bit : kWritingOpenFlagBits) {
        refuse(SCMP_SYS(openat), EACCES, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit));
        refuse(SCMP_SYS(open), EACCES, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit));
    }
    if (result != 0) {
        return error = Failure("seccomp_rule_add", result), false;
    }
    if ((result = seccomp_load(ctx)) != 0) {
        return error = Failure("seccomp_load", result), false;
    }
    return true;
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
