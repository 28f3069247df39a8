// What the fuzz targets share: a quiet log, one scratch folder per process for readers that
// take a file path, a library manager started on a copy of the sample root, and the one list
// of errors that the readers let through to their caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/any.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/lexical_cast.hpp>

#include <bson/assertion.h>

namespace qel {

class CAppearanceLibraryManager;

namespace fuzz {

// Drops every log message, so that a reader's failures cost no output per input.
void SilenceLog();

// A folder of this process under the system temporary folder, made on first use and removed
// when the process exits normally. From then on TMPDIR names a folder inside it, so that
// what the library writes to its temporary folder goes with it.
const std::string& ScratchFolder();

// Copies a folder of the sample root (relative path) into ScratchFolder() + "/" + target.
void CopySampleFolder(const std::string& relative, const std::string& target);

// Empties the temporary folder of this process (TMPDIR, a folder inside ScratchFolder()) on
// every n-th call, for readers that leave files there.
void ClearTemporaryFolder(unsigned every);

// Writes the input to ScratchFolder() + "/" + name, replacing what an earlier input left
// there, and returns that path.
std::string WriteInput(const uint8_t* data, size_t size, const std::string& name);

// A manager started once on a copy of the sample root and bound for the static parser
// operations; the process stops when the start-up fails, since no input could then reach
// the readers.
CAppearanceLibraryManager& SampleManager();

// The root folder of that copy.
std::string SampleRoot();

// Runs one reader; the errors it is documented to let through end the input as an expected
// outcome. Anything else (another exception, a crash, a sanitizer report) is a fault.
template <class Reader>
void ReadExpectingPassThroughErrors(Reader read) {
    try {
        read();
    } catch (const bson::assertion&) {
    } catch (const boost::bad_any_cast&) {
    } catch (const boost::bad_lexical_cast&) {
    }
}

// Stops the process with both outcomes when the appearance reader and the plain steps it
// stands for (support/AppearanceReference.h) disagree on an input: a fault like a crash.
void ExpectSameOutcome(const std::string& what, const std::string& reader, const std::string& reference);

// As above, for the readers that also pass file-system errors through.
template <class Reader>
void ReadExpectingPassThroughAndFileErrors(Reader read) {
    try {
        ReadExpectingPassThroughErrors(read);
    } catch (const boost::filesystem::filesystem_error&) {
    }
}

}  // namespace fuzz
}  // namespace qel
