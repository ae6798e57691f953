#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes, also when a test ends early at a failed assertion.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vamu::testing {

class TemporaryFolder {
public:
    // The folder is "<prefix>-" and six random characters, so a leftover says whose it was.
    explicit TemporaryFolder(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vamu::testing
