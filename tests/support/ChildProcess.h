#pragma once
// Runs a body in a forked child and hands its verdict back to the test: the body returns
// an empty text when all held, otherwise what went wrong.
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace testsupport {

inline std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "fork failed";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string verdict;
        // What the body throws must not reach the test runner, which would go on in the child.
        try {
            verdict = body();
        } catch (const std::exception& e) {
            verdict = std::string("the child threw: ") + e.what();
        } catch (...) {
            verdict = "the child threw";
        }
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
    if (out.empty()) return "the child gave no verdict";
    return out == "ok" ? std::string() : out;
}

}  // namespace testsupport
