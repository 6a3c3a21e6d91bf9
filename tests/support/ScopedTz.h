#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kestrova::test {

// Pins the local time zone (a POSIX TZ text such as "UTC0" or "CET-1") for
// calendar and day-bucket tests, and restores the old one afterwards.
class ScopedTz {
public:
    explicit ScopedTz(const std::string& tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz.c_str(), 1);
        ::tzset();
    }
    ~ScopedTz() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace kestrova::test
