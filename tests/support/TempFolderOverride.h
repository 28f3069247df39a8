// Points the system temporary folder (TMPDIR) at a folder of the test's own while it lives,
// so that what the library writes there can be planted, inspected and removed; the old
// setting comes back afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include "support/TestFiles.h"

namespace qel {
namespace test {

class CTempFolderOverride {
public:
    explicit CTempFolderOverride(const std::string& folder) {
        const char* old = std::getenv("TMPDIR");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~CTempFolderOverride() {
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    CTempFolderOverride(const CTempFolderOverride&) = delete;
    CTempFolderOverride& operator=(const CTempFolderOverride&) = delete;

private:
    bool m_hadOld = false;
    std::string m_old;
};

// A fresh temporary folder that TMPDIR names while it lives: whatever the library writes
// into the system temporary folder meanwhile (the content-named images read out of
// archives, scaled texture copies) lands in it and goes with it.
class COwnTempFolder : public CTempFolder {
public:
    COwnTempFolder() : m_override(String()) {}

private:
    CTempFolderOverride m_override;
};

}  // namespace test
}  // namespace qel
