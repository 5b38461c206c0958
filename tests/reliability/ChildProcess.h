#pragma once
// Runs a body in a forked child and hands its verdict back to the test: the body returns
// an empty text when all held, otherwise what went wrong.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace reliability {

inline std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string verdict = body();
        if (verdict.empty()) verdict = "ok";
        (void)!::write(fds[1], verdict.data(), verdict.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died: " + out;
    return out == "ok" ? std::string() : out;
}

}  // namespace reliability
