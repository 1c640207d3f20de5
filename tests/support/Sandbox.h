/*
 * Gives one test its own temporary folder and helpers that write and read whole files. The
 * folder's name joins two random numbers under the system's temporary folder. The destructor
 * removes the folder with everything in it, and copying is deleted so that only one object removes
 * it.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace quorbel::test {

// A fresh temporary folder for one test, removed again afterwards.
class Sandbox {
public:
    // create_directories throws when the folder cannot be made.
    Sandbox() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("quorbel-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return root_ / name;
    }

    // The folder as the program's own text, ending in the platform's delimiter.
    std::u16string folder() const { return (root_ / "").u16string(); }

    // A failing ASSERT_TRUE returns only from write(), not from the calling test.
    static void write(const std::filesystem::path& file, const std::string& content) {
        std::ofstream out(file, std::ios::binary);
        out << content;
        ASSERT_TRUE(out.good()) << file;
    }
    // Gives an empty string when the file cannot be opened.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
};

} // namespace quorbel::test
