// The inputs that once made a fuzz target fail, kept under fuzz/regressions/<target>/, for the
// tests that replay them through the reader they reached.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace qel {
namespace test {

// (file name, content) of every regular file in the target's folder, in name order; empty
// when the folder does not exist.
inline std::vector<std::pair<std::string, std::string>> FuzzRegressionInputs(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> inputs;
    const std::filesystem::path folder = std::filesystem::path(VERNITH_FUZZ_REGRESSIONS) / target;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        inputs.emplace_back(it->path().filename().string(),
                            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace test
}  // namespace qel
