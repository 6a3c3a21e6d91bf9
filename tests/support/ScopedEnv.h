#pragma once

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kestrova::test {

// Sets (or, for none, removes) environment variables for one test and puts
// the old values back afterwards. For tests of Environment::read(); code
// under test takes an Environment instead of reading the process's.
class ScopedEnv {
public:
    explicit ScopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            put(name, value);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) put(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kestrova::test
