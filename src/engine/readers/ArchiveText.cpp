#include "ArchiveText.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DocumentKinds.h"
#include "FileMask.h"
#include "InstallationSettings.h"
#include "PathNames.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// What the list of unreadable documents says of an archive or a member.
constexpr const char* kProtected = "archivio protetto da password";
constexpr const char* kNotAnArchive =
    "non è un archivio ZIP, TAR o 7z, né un documento compresso con gzip, bzip2, xz o zstd";
constexpr const char* kDamaged = "archivio danneggiato";
constexpr const char* kTooDeep = "archivi uno dentro l'altro oltre 3 livelli";
constexpr const char* kTooMany = "troppi documenti nell'archivio (più di ";
constexpr const char* kTooMuch = "l'archivio si espande oltre il limite di ";
constexpr const char* kMemberTooLarge = "documento dell'archivio troppo grande (più di ";

// An archive may unpack at most this many times its own size, and never
// less than the floor: a ZIP bomb of 42 KB stops within a second, a real
// archive of text (5 to 20 times smaller than its text) is read whole.
constexpr std::uint64_t kUnpackRatio = 100;
constexpr std::uint64_t kUnpackFloor = std::uint64_t{256} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 16;

std::uint64_t SettingNumber(const char* name) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number(name), 0));
}

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + " byte)";
}

// The archive's bytes, for libarchive's callbacks: read at offsets from the
// open file, which may itself be a member of another archive.
struct TArchiveInput {
    const TReadableFile& File;
    std::int64_t Size = 0;
    std::int64_t Offset = 0;
    std::vector<char> Buffer = std::vector<char>(kPiece);
    // The most bytes the compressed stream may unpack to, members skipped
    // over included (a bomb need not be in a member that is searched).
    std::uint64_t Unpacked = UINT64_MAX;
    std::uint64_t Total = UINT64_MAX;  // the whole budget, for the words
    bool OverLimit = false;
};

la_ssize_t ReadInput(struct archive* archive, void* data, const void** buffer) {
    auto& in = *static_cast<TArchiveInput*>(data);
    if (static_cast<std::uint64_t>(std::max<la_int64_t>(archive_filter_bytes(archive, 0), 0)) >
        in.Unpacked) {
        in.OverLimit = true;
        archive_set_error(archive, ERANGE, "%s", "over the limit");
        return -1;
    }
    const ssize_t n = in.File.ReadAt(in.Buffer.data(), in.Buffer.size(), in.Offset);
    if (n < 0) {
        archive_set_error(archive, errno, "%s", std::strerror(errno));
        return -1;
    }
    in.Offset += n;
    *buffer = in.Buffer.data();
    return n;
}

la_int64_t SeekInput(struct archive*, void* data, la_int64_t offset, int whence) {
    auto& in = *static_cast<TArchiveInput*>(data);
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.Offset : in.Size;
    if (offset < -base || (offset > 0 && base > INT64_MAX - offset)) {
        return ARCHIVE_FATAL;
    }
    in.Offset = base + offset;
    return in.Offset;
}

la_int64_t SkipInput(struct archive*, void* data, la_int64_t request) {
    auto& in = *static_cast<TArchiveInput*>(data);
    const std::int64_t skip = std::clamp<std::int64_t>(in.Size - in.Offset, 0, request);
    in.Offset += skip;
    return skip;
}

// One pass over an archive's entries with libarchive: only the formats and
// compressions the program reads (never an outside program for a filter).
class TArchiveWalk {
public:
    explicit TArchiveWalk(const TReadableFile& file) : input_{file} {}
    ~TArchiveWalk() {
        if (archive_ != nullptr) {
            archive_read_free(archive_);
        }
    }
    TArchiveWalk(const TArchiveWalk&) = delete;
    TArchiveWalk& operator=(const TArchiveWalk&) = delete;

    // False with why when the file is no archive the program reads; what
    // its stream unpacks to is bounded by budget.
    bool Open(const TUnpackBudget& budget, std::string& why) {
        input_.Unpacked = budget.Bytes;
        input_.Total = budget.Total;
        if (input_.File.Fd() < 0) {  // a member whose bytes could not be had
            why = std::strerror(input_.File.Error());
            return false;
        }
        input_.Size = static_cast<std::int64_t>(input_.File.Status().st_size);
        archive_ = archive_read_new();
        if (archive_ == nullptr) {
            why = std::strerror(ENOMEM);
            return false;
        }
        archive_read_support_filter_gzip(archive_);
        archive_read_support_filter_bzip2(archive_);
        archive_read_support_filter_xz(archive_);
        archive_read_support_filter_lzma(archive_);
        archive_read_support_filter_zstd(archive_);
        archive_read_support_format_zip(archive_);
        archive_read_support_format_tar(archive_);
        archive_read_support_format_7zip(archive_);
        archive_read_support_format_raw(archive_);
        archive_read_set_callback_data(archive_, &input_);
        archive_read_set_read_callback(archive_, ReadInput);
        archive_read_set_seek_callback(archive_, SeekInput);
        archive_read_set_skip_callback(archive_, SkipInput);
        if (archive_read_open1(archive_) != ARCHIVE_OK) {
            why = Problem(kNotAnArchive);
            return false;
        }
        opened_ = true;
        return true;
    }

    // The next entry; null at the end or when the rest cannot be read (why
    // then says so).
    struct archive_entry* Next(std::string& why) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(archive_, &entry);
        if (status == ARCHIVE_EOF) {
            return nullptr;
        }
        if (status < ARCHIVE_WARN) {
            // A format was recognised (the opening found one): a first entry
            // that cannot be read is damage, but it is all the archive says.
            refused_ = first_;
            why = Problem(kDamaged);
            return nullptr;
        }
        if (first_) {
            first_ = false;
            // A file of no format is taken as one compressed document, but
            // only when it is compressed: any file would be one otherwise.
            raw_ = archive_format(archive_) == ARCHIVE_FORMAT_RAW;
            if (raw_ && archive_filter_code(archive_, 0) == ARCHIVE_FILTER_NONE) {
                refused_ = true;
                why = kNotAnArchive;
                return nullptr;
            }
        }
        return entry;
    }

    // Whether the file was found to be no archive at its first entry.
    bool Refused() const { return refused_; }

    // A compressed single document, which has no name of its own.
    bool Raw() const { return raw_; }

    // The current entry's bytes to write, within its own limit and the
    // budget of the whole; false with why.
    bool Copy(const std::function<bool(std::string_view)>& write, TUnpackBudget& budget,
              std::string& why) {
        const std::uint64_t memberLimit = SettingNumber("odf_entry_limit");
        std::vector<char> piece(kPiece);
        std::uint64_t had = 0;
        while (true) {
            const la_ssize_t n = archive_read_data(archive_, piece.data(), piece.size());
            if (n == 0) {
                return true;
            }
            if (n < 0) {
                why = Problem(kDamaged);
                broken_ = true;
                return false;
            }
            const auto count = static_cast<std::uint64_t>(n);
            had += count;
            if (had > memberLimit) {
                why = kMemberTooLarge + Bytes(memberLimit);
                return false;
            }
            if (count > budget.Bytes) {
                budget.Bytes = 0;
                why = TooMuch(budget);
                broken_ = true;
                return false;
            }
            budget.Bytes -= count;
            if (!write(std::string_view(piece.data(), static_cast<std::size_t>(n)))) {
                why = std::strerror(errno);
                return false;
            }
        }
    }

    // Whether the rest of the archive cannot be read after a member that
    // could not (damaged, or past what may be unpacked).
    bool Broken() const { return broken_; }

    // The archive is encrypted as a whole or in part (a 7z whose names are
    // too): a failure of it is then that.
    // (libarchive knows only of an archive it opened: it asks the format.)
    bool Encrypted() const { return opened_ && archive_read_has_encrypted_entries(archive_) > 0; }

private:
    std::string TooMuch(const TUnpackBudget& budget) const {
        return kTooMuch + std::to_string(budget.Total) + " byte";
    }

    // what, and libarchive's own words when it has some.
    std::string Problem(const char* what) const {
        if (Encrypted()) {
            return kProtected;
        }
        if (input_.OverLimit) {
            return kTooMuch + std::to_string(input_.Total) + " byte";
        }
        const char* detail = archive_error_string(archive_);
        return detail != nullptr && *detail != '\0' ? std::string(what) + ": " + detail
                                                    : std::string(what);
    }

    TArchiveInput input_;
    struct archive* archive_ = nullptr;
    bool first_ = true;
    bool raw_ = false;
    bool refused_ = false;
    bool broken_ = false;
    bool opened_ = false;
};

// The name of a member as the lists show it: as stored (UTF-8 when the
// archive says how), without a leading "./"; a compressed single document
// is named after its file without the compression's extension.
std::string MemberName(struct archive_entry* entry, const TArchiveWalk& walk,
                       std::string_view archivePath) {
    if (walk.Raw()) {
        std::string name(FileNameOf(archivePath));
        const std::size_t dot = name.rfind('.');
        return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
    }
    const char* stored = archive_entry_pathname_utf8(entry);
    if (stored == nullptr) {
        stored = archive_entry_pathname(entry);
    }
    std::string_view name = stored != nullptr ? stored : "";
    while (name.substr(0, 2) == "./") {
        name.remove_prefix(2);
    }
    return std::string(name);
}

struct stat MemberStatus(struct archive_entry* entry) {
    struct stat status {};
    status.st_mode = S_IFREG | 0400;
    status.st_nlink = 1;
    if (archive_entry_size_is_set(entry) != 0) {
        status.st_size = static_cast<off_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    }
    status.st_mtim.tv_sec = archive_entry_mtime(entry);
    return status;
}

// Folders, links (symbolic, and hard links to another member) and devices
// are not documents: a link is never followed, in the archive or out of it.
bool IsDocument(struct archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
}

// The outcome of an archive from its members'.
void SumUp(TReadResult& result) {
    for (TMemberResult& member : result.Members) {
        if (member.Result.Outcome == TSearchOutcome::soFound) {
            result.Outcome = TSearchOutcome::soFound;
            result.Found = member.Result.Found;
            result.Title = member.Result.Title;
            return;
        }
    }
    if (!result.Members.empty()) {
        result.Outcome = TSearchOutcome::soFailed;
        result.Reason = result.Members.front().Result.Reason;
    }
}

}  // namespace

bool SplitMemberPath(const std::string& path, std::string& archive, std::string& member) {
    for (std::size_t at = path.find(kMemberSeparator); at != std::string::npos;
         at = path.find(kMemberSeparator, at + 1)) {
        struct stat status;
        const std::string before = path.substr(0, at);
        if (!before.empty() && ::stat(before.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            archive = before;
            member = path.substr(at + kMemberSeparator.size());
            return !member.empty();
        }
    }
    return false;
}

TUnpackBudget UnpackBudgetFor(std::uint64_t containerSize) {
    const std::uint64_t ratio =
        containerSize > UINT64_MAX / kUnpackRatio ? UINT64_MAX : containerSize * kUnpackRatio;
    const std::uint64_t bytes =
        std::min(SettingNumber("archive_limit"), std::max(kUnpackFloor, ratio));
    return {bytes, SettingNumber("archive_members"), false, bytes};
}

TUnpackBudget& BudgetOf(const TReadRequest& request, TUnpackBudget& own) {
    if (request.Budget != nullptr) {
        return *request.Budget;
    }
    own = UnpackBudgetFor(static_cast<std::uint64_t>(request.File.Status().st_size));
    return own;
}

TReadResult ReadArchive(const TReadRequest& request) {
    if (request.Depth > kDeepestArchive) {
        if (request.Budget != nullptr && std::exchange(request.Budget->TooDeepSaid, true)) {
            return {};
        }
        return FailedRead(kTooDeep);
    }
    TUnpackBudget own;
    TUnpackBudget& budget = BudgetOf(request, own);
    TArchiveWalk walk(request.File);
    std::string why;
    if (!walk.Open(budget, why)) {
        return FailedRead(why);
    }
    TReadResult result;
    // The archive on disk for the members handed to other workers, on a
    // descriptor that stays as long as they do.
    std::shared_ptr<TReadableFile> onDisk;
    // A problem of the archive itself, said after what it gave.
    const auto stopsHere = [&result](std::string reason) {
        result.Members.push_back({{}, nullptr, FailedRead(std::move(reason)), 0, 0});
    };
    while (true) {
        if (request.Stopped()) {
            return {TSearchOutcome::soInterrupted, {}, {}, {}, {}};
        }
        struct archive_entry* entry = walk.Next(why);
        if (entry == nullptr) {
            if (walk.Refused()) {
                return FailedRead(why);
            }
            if (!why.empty()) {
                stopsHere(why);
            }
            break;
        }
        if (budget.Members == 0) {
            stopsHere(kTooMany + std::to_string(SettingNumber("archive_members")) + ")");
            break;
        }
        --budget.Members;
        if (!IsDocument(entry)) {
            continue;
        }
        const std::string name = MemberName(entry, walk, request.Path);
        const std::string_view leaf = FileNameOf(name);
        const TDocumentKind* kind = DocumentKindOf(leaf);
        if (kind == nullptr || (request.Masks != nullptr && !request.Masks->Matches(leaf))) {
            continue;
        }
        const struct stat status = MemberStatus(entry);
        TMemberResult member{name,
                             kind,
                             {},
                             static_cast<std::int64_t>(status.st_size),
                             static_cast<std::int64_t>(status.st_mtim.tv_sec)};
        if (archive_entry_is_encrypted(entry) != 0) {
            member.Result = FailedRead(kProtected);
            result.Members.push_back(std::move(member));
            continue;
        }
        const std::string path = MemberPath(request.Path, name);
        const bool archive = IsArchiveKind(*kind);
        const auto readHere = [&](const TReadableFile& file) {
            // An archive inside hands its members on as this one does; a
            // document of another kind keeps what is inside it (an e-mail's
            // attachments) to itself.
            return ReadDocumentOfKind(
                *kind, {file, path, request.Matcher, request.Stop, request.WantsPlace,
                        request.Keeps, request.ReadScans, request.Masks, request.Depth + 1, &budget,
                        archive ? request.Delegate : nullptr});
        };
        // Its bytes are unpacked only when its reader wants them: a member
        // whose text is in the cache is skipped over.
        std::string unpackProblem;
        const auto unpack = [&](int fd) {
            return walk.Copy([fd](std::string_view piece) { return WriteAllTo(fd, piece); }, budget,
                             unpackProblem);
        };
        std::shared_ptr<TReadableFile> file;
        TReadResult read;
        if (request.Delegate != nullptr && !archive) {
            // What the cache answers is answered here, without the bytes; a
            // member whose bytes are wanted is unpacked and handed to another
            // worker, while the walk goes on.
            const std::shared_ptr<TReadableFile> probe =
                TReadableFile::Inside(request.File, status, [](int) { return false; });
            read = readHere(*probe);
            if (probe->BytesWanted() && read.Outcome != TSearchOutcome::soInterrupted) {
                if (!onDisk) {
                    onDisk = request.File.OnDisk().Duplicate();
                }
                file = TReadableFile::Inside(*onDisk, status, unpack);
                file->Fd();
                TMemberJob job{onDisk,           file, path, {}, kind, member.Size, member.Modified,
                               request.Depth + 1};
                if (!unpackProblem.empty()) {
                    read = FailedRead(unpackProblem);
                } else if (onDisk->Fd() >= 0 && (*request.Delegate)(job)) {
                    read = {};  // its result is the other worker's to give
                } else {
                    read = readHere(*file);
                }
            }
        } else {
            file = TReadableFile::Inside(request.File, status, unpack);
            read = readHere(*file);
            if (!unpackProblem.empty()) {
                read = FailedRead(unpackProblem);
            }
        }
        if (read.Outcome == TSearchOutcome::soInterrupted) {
            return read;
        }
        if (!read.Members.empty()) {
            // An archive inside: its members are this one's, under its name.
            for (TMemberResult& deeper : read.Members) {
                deeper.Name = deeper.Name.empty() ? name : MemberPath(name, deeper.Name);
                if (deeper.Kind == nullptr) {
                    deeper.Kind = kind;
                    deeper.Size = member.Size;
                    deeper.Modified = member.Modified;
                }
                result.Members.push_back(std::move(deeper));
            }
        } else if (read.Outcome == TSearchOutcome::soFound ||
                   read.Outcome == TSearchOutcome::soFailed) {
            member.Result = std::move(read);
            if (member.Result.Outcome == TSearchOutcome::soFound && file && file->BytesWanted()) {
                member.Size = static_cast<std::int64_t>(file->Status().st_size);
            }
            result.Members.push_back(std::move(member));
        }
        // An archive that could not go on (damaged, or its budget spent)
        // gives no more, and has said why.
        if (walk.Broken() || budget.Bytes == 0) {
            break;
        }
    }
    SumUp(result);
    return result;
}

namespace {

// The bytes of member in the archive file named path, through archives
// inside it.
bool ExtractFrom(const TReadableFile& file, std::string_view path, std::string_view member,
                 int depth, TUnpackBudget& budget,
                 const std::function<bool(std::string_view)>& write, std::string& why) {
    if (depth > kDeepestArchive) {
        why = kTooDeep;
        return false;
    }
    TArchiveWalk walk(file);
    if (!walk.Open(budget, why)) {
        return false;
    }
    // The member's name in this archive: the whole, or up to a separator
    // when a member of that name is an archive to go on in.
    while (struct archive_entry* entry = walk.Next(why)) {
        if (!IsDocument(entry)) {
            continue;
        }
        const std::string name = MemberName(entry, walk, path);
        if (name == member) {
            if (archive_entry_is_encrypted(entry) != 0) {
                why = kProtected;
                return false;
            }
            return walk.Copy(write, budget, why);
        }
        const std::string_view rest = member.substr(std::min(member.size(), name.size()));
        const TDocumentKind* kind = DocumentKindOf(FileNameOf(name));
        if (member.substr(0, name.size()) == name &&
            rest.substr(0, kMemberSeparator.size()) == kMemberSeparator && kind != nullptr &&
            IsArchiveKind(*kind)) {
            std::string unpackProblem;
            const std::shared_ptr<TReadableFile> inner =
                TReadableFile::Inside(file, MemberStatus(entry), [&](int fd) {
                    return walk.Copy([fd](std::string_view piece) { return WriteAllTo(fd, piece); },
                                     budget, unpackProblem);
                });
            const bool had = ExtractFrom(*inner, name, rest.substr(kMemberSeparator.size()),
                                         depth + 1, budget, write, why);
            if (!unpackProblem.empty()) {
                why = unpackProblem;
            }
            return had;
        }
    }
    if (why.empty()) {
        why = "documento non più presente nell'archivio";
    }
    return false;
}

}  // namespace

bool ExtractMember(const std::string& archive, const std::string& member,
                   const std::function<bool(std::string_view piece)>& write, std::string& why) {
    const TReadableFile file(archive);
    if (!file.Regular()) {
        why = file.Problem();
        return false;
    }
    TUnpackBudget budget = UnpackBudgetFor(static_cast<std::uint64_t>(file.Status().st_size));
    return ExtractFrom(file, archive, member, 0, budget, write, why);
}

}  // namespace quelvano
