#include "PdfConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "AsciiText.h"

#include "InstallationSettings.h"
#include "MainThreadBridge.h"
#include "PathNames.h"
#include "ProgramRunner.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

// Deletes a file that exists; a failure is shown to the user on the main thread.
void DeleteShowingFailure(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        CurrentBridge().ShowMessage("Non riesco a cancellare il file\n" + path);
    }
}

// The last non-empty line of the converter's messages, recoded to UTF-8 and
// kept short: it goes into an error line.
std::string LastMessageLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        const std::string_view trimmed = TrimBlanksAndControls(line);
        if (!trimmed.empty()) {
            last.assign(trimmed);
        }
    }
    constexpr std::size_t kLongest = 200;
    if (last.size() > kLongest) {
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        last.resize(cut);
    }
    return RecodeUtf8(last);
}

}  // namespace

TFileOpenError::TFileOpenError(const std::string& path)
    : std::runtime_error("Unable to open file \"" + path + "\"") {}

std::string FindPdfToText() {
    const std::string configured = InstallationSettings().Text("pdftotext_path");
    if (!configured.empty() && PathExists(configured)) {
        return configured;
    }
    const std::string name = configured.empty() ? "pdftotext" : std::string(FileNameOf(configured));
    const std::string bundled = ProgramFolder() + "/PdfToText/" + name;
    return PathExists(bundled) ? bundled : std::string();
}

TPdfConversion ConvertPdfToText(const std::string& pdfPath, const std::string& textPath) {
    TPdfConversion result;
    const std::string converter = FindPdfToText();
    if (converter.empty()) {
        result.Reason = "pdftotext non trovato";
        return result;
    }
    const std::string outcomePath = textPath + ".Esito.Txt";
    const std::string messagesPath = textPath + ".Messaggi.Txt";
    // The document is opened here and reaches the converter as its standard
    // input ("/dev/stdin" opens that very file again): a name that has become
    // a pipe since the listing can neither hold the converter nor hand it
    // another file. Opening does not wait for a pipe's writer.
    const int documentFd = ::open(pdfPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (documentFd < 0) {
        // Not definitive: a change of permissions leaves the cache key as it is.
        result.Reason = "impossibile aprire il documento: " + std::string(std::strerror(errno));
        return result;
    }
    struct DocumentCloser {
        int fd;
        ~DocumentCloser() { ::close(fd); }
    } documentCloser{documentFd};
    if (struct stat st; ::fstat(documentFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.Reason = "non è un file regolare";
        return result;
    }
    // Every path is one shell word. "exec": the converter takes the shell's
    // place, so that stopping the child stops the converter.
    const std::string command = "exec " + ShellQuote(converter) + " -layout /dev/stdin " +
                                ShellQuote(textPath) + " > " + ShellQuote(outcomePath) + " 2> " +
                                ShellQuote(messagesPath);
    // Another conversion may draw the same name in the same millisecond: the
    // script never replaces a file, a new name is drawn.
    const std::string directory = textPath.substr(0, textPath.rfind('/') + 1);
    std::string script;
    for (int attempt = 0; script.empty(); ++attempt) {
        const std::string name =
            UniqueTempFileName(directory, FileNameWithoutExtension(textPath), ".sh");
        try {
            script = WriteShellScript(name, {command}, false, false);
        } catch (const std::system_error& e) {
            if (e.code().value() != EEXIST || attempt >= 100) {
                throw;
            }
        }
    }
    // Whatever happens below, nothing of this conversion stays behind.
    struct CleanUp {
        const std::string& script;
        const std::string& outcome;
        const std::string& messages;
        const TPdfConversion& result;
        ~CleanUp() {
            DeleteShowingFailure(outcome);
            DeleteShowingFailure(messages);
            if (result.Converted || !DeveloperMode()) {
                DeleteShowingFailure(script);
            }
        }
    } cleanUp{script, outcomePath, messagesPath, result};

    // bash reads the script: executing it directly fails with "Text file
    // busy" whenever another thread's child still holds it open for writing.
    const TChildEnd end =
        RunAndWait("/bin/bash", std::vector<std::string>{script}, directory, documentFd);
    if (end.SpawnError != 0) {
        result.Reason =
            "impossibile avviare /bin/bash: " + std::string(std::strerror(end.SpawnError));
        return result;
    }
    if (PathExists(outcomePath)) {
        const int fd = ::open(outcomePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            throw TFileOpenError(outcomePath);
        }
        // No line at all: the converter printed nothing.
        char probe;
        const bool printedNothing = ::read(fd, &probe, 1) == 0;
        ::close(fd);
        result.Converted = printedNothing && PathExists(textPath);
    }
    result.Definitive = WIFEXITED(end.Status);
    if (!result.Converted) {
        result.Reason = WIFSIGNALED(end.Status) ? std::string("conversione interrotta")
                                                : LastMessageLine(messagesPath);
    }
    return result;
}

}  // namespace quelvano
