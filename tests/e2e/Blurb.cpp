#include "Blurb.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bw::test {

QByteArray blurbProgram()
{
    return QByteArray(BLURB_BIN);
}

BlurbRun runBlurb(const BlurbSetup& setup, const QByteArrayList& arguments)
{
    return runProgram(blurbProgram(), arguments, setup);
}

BlurbRun runProgram(const QByteArray& program, const QByteArrayList& arguments, const BlurbSetup& setup,
    const QByteArrayList& environment, const QByteArrayList& unset)
{
    QByteArrayList env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        if (name == "BLURBWISE_HOME" || name == "LANG" || name == "LC_ALL" || unset.contains(name))
            continue;
        env << entry;
    }
    if (!setup.storeFolder.isEmpty())
        env << "BLURBWISE_HOME=" + QFile::encodeName(setup.storeFolder);
    env << "LANG=en_US.UTF-8";
    env += environment;

    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& e : env)
        envp.push_back(const_cast<char*>(e.constData()));
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const QByteArray cwd = QFile::encodeName(setup.workingFolder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (!cwd.isEmpty() && ::chdir(cwd.constData()) != 0)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    BlurbRun run;
    qsizetype written = 0;
    int inFd = in[1];
    if (setup.input.isEmpty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int outFd = out[0], errFd = err[0];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0)
            fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        if (::poll(fds, nfds_t(n), 120000) <= 0) {
            ADD_FAILURE() << "blurb did not end";
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                const ssize_t w
                    = ::write(inFd, setup.input.constData() + written, size_t(setup.input.size() - written));
                if (w > 0)
                    written += w;
                if (w < 0 || written == setup.input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            if (r <= 0) {
                ::close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            } else {
                (fds[i].fd == outFd ? run.out : run.err).append(buffer, r);
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace bw::test
