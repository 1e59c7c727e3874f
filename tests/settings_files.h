// What the settings tests share: a scratch folder named as a user's data
// folder may be, files written whole, printers for what they compare, and a
// way to run a step as an ordinary user.
#pragma once

#include "platform/settings.h"
#include "printers.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace dwtest {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh folder, named beyond ASCII as a user's data folder may be.
class SettingsDir {
public:
    SettingsDir() {
        static int n = 0;
        dir = fs::temp_directory_path() / fs::path(u8"dwset-Zoë-日本-");
        dir += std::to_string(::getpid()) + "-" + std::to_string(n++);
        fs::create_directories(dir);
    }
    ~SettingsDir() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    SettingsDir(const SettingsDir&) = delete;
    SettingsDir& operator=(const SettingsDir&) = delete;
    fs::path dir;
};

#ifndef _WIN32
// Who the steps below run as when the tests run as root.
inline constexpr uid_t kNobody = 65534;

// Root may write anything and signal anyone, so what a player's own account
// is refused never comes up in a suite run as root: `body` runs as `nobody`
// there, in a child process, and gives back its line. Run by anyone else it
// runs as it is.
inline std::string asOrdinaryUser(const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::string("no pipe: ") + std::strerror(errno);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            out = std::string("cannot become nobody: ") + std::strerror(errno);
        } else {
            // Caught here, or the child would go on to run the rest of the suite.
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("threw ") + e.what();
            } catch (...) {
                out = "threw";
            }
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out += " [the ordinary user's step did not end normally]";
    }
    return out;
}

// Makes `p` the ordinary user's, where the tests run as root.
inline void giveToOrdinaryUser(const fs::path& p) {
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(p.c_str(), kNobody, kNobody), 0) << p << ": " << std::strerror(errno);
    }
}
#endif

}  // namespace dwtest
