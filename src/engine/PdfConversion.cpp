#include "PdfConversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

bool ConvertPdfToText(const std::string& pdfPath, const std::string& textPath) {
    const std::string outcomePath = textPath + ".Esito.Txt";
    const std::string converter = FindPdfToText();
    // Every path is one shell word: nothing in a document's name is expanded.
    const std::string command = ShellQuote(converter) + " -layout " + ShellQuote(pdfPath) + " " +
                                ShellQuote(textPath) + " > " + ShellQuote(outcomePath);
    // Another copy of the program may draw the same name in the same
    // millisecond: the script never replaces a file, a new name is drawn.
    std::string script;
    for (int attempt = 0; script.empty(); ++attempt) {
        const std::string name =
            UniqueTempFileName("", ProgramName() + FileNameWithoutExtension(textPath), ".sh");
        try {
            script = WriteShellScript(name, {command}, false, false);
        } catch (const std::system_error& e) {
            if (e.code().value() != EEXIST || attempt >= 100) {
                throw;
            }
        }
    }

    RunAndWait(script, "", "");

    bool success = false;
    if (PathExists(outcomePath)) {
        const int fd = ::open(outcomePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            throw TFileOpenError(outcomePath);
        }
        // No line at all: the converter printed nothing.
        char probe;
        const bool printedNothing = ::read(fd, &probe, 1) == 0;
        ::close(fd);
        success = printedNothing && PathExists(textPath);
        DeleteShowingFailure(outcomePath);
    }
    if (success || !DeveloperMode()) {
        DeleteShowingFailure(script);
    }
    return success;
}

}  // namespace quelvano
