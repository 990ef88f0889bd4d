// Starting the AI upscaler on Linux: fork and exec with the pass's argument
// list (no shell), the child killed with the tool.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/tilesmith/tilesmith.h"


int ai_run_upscaler(const std::string& upscaler, const std::string& in_dir, const std::string& out_dir,
                    const std::string& model_dir, const std::string& model_name, int* stopped_by) {
    if (stopped_by) *stopped_by = 0;
    // Everything the child touches is built before fork: the child only
    // calls async-signal-safe functions.
    std::string args[] = {upscaler, "-i", in_dir, "-o", out_dir, "-m", model_dir, "-n", model_name,
                          "-s", "4", "-f", "png"};
    char* argv[sizeof args / sizeof args[0] + 1];
    for (size_t i = 0; i < sizeof args / sizeof args[0]; i++) argv[i] = args[i].data();
    argv[sizeof args / sizeof args[0]] = nullptr;

    // The child reports a failed exec through this pipe; a successful exec
    // closes it empty.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        // The main program cancels a build by killing the tool outright; the
        // upscaler must not run on alone and keep writing into the pack.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        execv(argv[0], argv);
        int err = errno;
        ssize_t ignored = write(fds[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(fds[1]);
    int err = 0;
    ssize_t got;
    do got = read(fds[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    close(fds[0]);
    int status = 0;
    pid_t w;
    do w = waitpid(pid, &status, 0);
    while (w < 0 && errno == EINTR);
    if (w != pid || got > 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // It started and was stopped: not a start that failed.
    if (WIFSIGNALED(status) && stopped_by) *stopped_by = WTERMSIG(status);
    return -1;
}
