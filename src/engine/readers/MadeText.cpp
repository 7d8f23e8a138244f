/*
 * Turns a document's made text into one byte string for the text cache and back, and drains a byte
 * source into a part's text. Bytes() and Read() are two halves of one layout, title, part count,
 * then each part's fields, so a change to one needs the same change in the other.
 */
#include "MadeText.h"

#include <algorithm>
#include <cstring>

namespace quelvano {

bool TMadeDocument::AllItsOwn() const {
    // True for no parts at all, so a mail file that yields no message is kept too.
    return std::all_of(Parts.begin(), Parts.end(),
                       [](const TMadeText& part) { return part.Sound && part.Whole; });
}

std::string TMadeDocument::Bytes() const {
    TEntryWriter out;
    out.Text(Title);
    out.Number(Parts.size());
    for (const TMadeText& part : Parts) {
        out.Flag(part.Sound);
        out.Flag(part.Whole);
        out.Text(part.Name);
        out.Text(part.Text);
        out.Number(part.Lines);
    }
    return std::move(out.Bytes());
}

bool TMadeDocument::Read(std::string_view bytes) {
    TEntryReader in(bytes);
    Title = in.Text();
    Parts.clear();
    // The count comes from the stored bytes themselves, so the loop also ends once the reader is
    // no longer sound.
    for (std::uint64_t i = 0, count = in.Number(); i < count && in.Sound(); ++i) {
        TMadeText part;
        part.Sound = in.Flag();
        part.Whole = in.Flag();
        part.Name = in.Text();
        part.Text = in.Text();
        part.Lines = in.Number();
        Parts.push_back(std::move(part));
    }
    // Bytes left over after the last part refuse the entry, as does a part flagged incomplete.
    return in.AtEnd() && AllItsOwn();
}

bool FindMadeDocument(const TReaderCache& cache, TMadeDocument& document) {
    if (!cache.On()) {
        return false;
    }
    const std::optional<TCachedText> entry = cache.Find();
    return entry && entry->Converted && !entry->Beginning() && document.Read(entry->Text);
}

void KeepMadeDocument(const TReaderCache& cache, const TMadeDocument& document) {
    if (document.AllItsOwn()) {
        cache.Store(TCachedText{true, {}, document.Bytes()});
    }
}

std::optional<TReadResult> MakeWholeText(const TByteSource& source, const int& readError,
                                         const std::atomic<bool>* stop, TMadeText& part) {
    std::string& text = part.Text;
    text.clear();
    std::string piece(std::size_t{1} << 16, '\0');
    while (true) {
        if (stop != nullptr && stop->load()) {
            return TReadResult{TSearchOutcome::soInterrupted, {}, {}, {}, {}};
        }
        const ssize_t n = source(piece.data(), piece.size());
        if (n < 0) {
            // A negative count with readError still 0 is taken as an interrupt, not a failure.
            return readError != 0 ? FailedRead(std::strerror(readError))
                                  : TReadResult{TSearchOutcome::soInterrupted, {}, {}, {}, {}};
        }
        if (n == 0) {
            // No result means success: the text is complete in part, whose other fields stay as
            // they were.
            return std::nullopt;
        }
        text.append(piece.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace quelvano
