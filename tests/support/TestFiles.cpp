#include "support/TestFiles.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace qel {
namespace test {

namespace fs = boost::filesystem;

CTempFolder::CTempFolder() {
    m_path = fs::temp_directory_path() / fs::unique_path("vernith-test-%%%%-%%%%-%%%%");
    fs::create_directories(m_path);
}

CTempFolder::~CTempFolder() {
    boost::system::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string CTempFolder::operator/(const std::string& relative) const {
    return (m_path / relative).string();
}

void WriteFile(const std::string& path, const std::string& content) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
}  // namespace qel
