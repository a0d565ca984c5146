#pragma once
// Environment variables changed for one test and put back afterwards, on
// both systems (POSIX setenv, Windows _putenv_s).
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrelle::testing {

inline void set_environment_variable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // An empty value would remove the variable on Windows: a blank keeps it set.
    _putenv_s(name.c_str(), value.empty() ? " " : value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_environment_variable(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
}

inline std::optional<std::string> environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Every variable set or unset through it takes its first value back when
// the object goes.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const std::string& name, const std::string& value) { set(name, value); }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                set_environment_variable(it->first, *it->second);
            else
                unset_environment_variable(it->first);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value) {
        save(name);
        set_environment_variable(name, value);
    }
    void unset(const std::string& name) {
        save(name);
        unset_environment_variable(name);
    }

private:
    void save(const std::string& name) {
        for (const auto& entry : saved_) {
            if (entry.first == name) return;
        }
        saved_.emplace_back(name, environment_variable(name));
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tovrelle::testing
