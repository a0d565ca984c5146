#pragma once
// A small tmpfs for a test (the tests run as root): a disk that fills up,
// or, remounted, a read-only folder. Unmounted when it goes.
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace tovrelle::test {

class ScratchMount {
public:
    explicit ScratchMount(const std::filesystem::path& where, const std::string& size = "2m") : where_(where) {
        std::filesystem::create_directories(where_);
        if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            throw std::runtime_error("cannot mount a tmpfs at " + where_.string());
        }
    }
    ~ScratchMount() { ::umount2(where_.c_str(), MNT_DETACH); }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    const std::filesystem::path& path() const { return where_; }
    // Takes every free byte.
    void fill() const {
        std::ofstream filler(where_ / "filler.bin", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
        filler.close();
    }
    void make_read_only() const {
        if (::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            throw std::runtime_error("cannot remount read-only " + where_.string());
        }
    }

private:
    std::filesystem::path where_;
};

// A scratch disk where this process may mount one (as root), else nothing:
// for the tests that are skipped without one.
inline std::unique_ptr<ScratchMount> scratch_mount_if_allowed(const std::filesystem::path& where,
                                                              const std::string& size) {
    try {
        return std::make_unique<ScratchMount>(where, size);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

}  // namespace tovrelle::test
