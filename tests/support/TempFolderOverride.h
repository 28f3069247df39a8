// Points the system temporary folder (TMPDIR) at a folder of the test's own while it lives,
// so that what the library writes there can be planted, inspected and removed; the old
// setting comes back afterwards.
#pragma once

#include <cstdlib>
#include <string>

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

}  // namespace test
}  // namespace qel
