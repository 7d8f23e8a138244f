// Where the build put what the tests run: absolute paths, kept out of the
// tests' own files (in one small generated file) so that a clone in another
// folder compiles them from the compiler cache.
#pragma once

namespace quelvano::test {

extern const char* const kSearchProgram;        // quelvano-search as built
extern const char* const kPdfExtractorProgram;  // quelvano-pdftext as built
extern const char* const kFakePdfExtractor;     // an extractor that misbehaves on request
extern const char* const kPagesFolder;          // the help page and manual page as built
extern const char* const kHttpTestServer;       // tests/support/http_test_server.py
extern const char* const kSmtpTestServer;       // tests/support/smtp_test_server.py
extern const char* const kTestDataFolder;       // tests/data: documents made by other programs

}  // namespace quelvano::test
