// A stand-in for the Python interpreter in the strategy tests: whatever its
// arguments, it reads its standard input line by line and runs each line as
// a command as soon as it has read it. Needs nothing but the C library.
//
//   print TEXT       TEXT and a line end on standard output
//   err TEXT         the same on standard error
//   hex HEX          the bytes written as hex digits ("d6d0" is GBK for 中)
//   write N          N bytes 'x'
//   sleep MS         waits; "hang" waits for ever
//   grandchild MS    forks a process that holds the output for MS ms, then exits
//   closeout         closes standard output and error
//   exit CODE        exits at once
//   readall          reads the rest of the input, prints "READ:<bytes>"
//   argv             prints "ARGC:<n>" and "ARG<i>:<text>" per argument
//   env NAME         prints "ENV:NAME=<value>" or "ENV:NAME unset"
//   pgid             prints "PGID:<group> PID:<pid>"
//   sigusr1          prints "SIGUSR1:dfl" or "SIGUSR1:ign"
//   fds              prints "FDS:" and the open descriptors, blank separated
//   record PATH      writes its pid, the arguments and the environment to PATH, one per line
// Blank lines and lines starting with '#' are skipped; the end of the input ends the program.
// Arguments "--cmd=COMMAND" are run first, in order, before the input is read.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

static void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

static void say(const std::string& text)
{
    const std::string line = text + "\n";
    writeAll(1, line.data(), line.size());
}

static void sleepMs(long ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

static int g_argc = 0;
static char** g_argv = nullptr;

static void runCommand(const std::string& line)
{
    int argc = g_argc;
    char** argv = g_argv;
    {
        const size_t space = line.find(' ');
        const std::string cmd = line.substr(0, space);
        const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (cmd == "print") {
            say(arg);
        } else if (cmd == "err") {
            const std::string text = arg + "\n";
            writeAll(2, text.data(), text.size());
        } else if (cmd == "hex") {
            std::string bytes;
            for (size_t i = 0; i + 1 < arg.size(); i += 2)
                bytes.push_back(static_cast<char>(strtol(arg.substr(i, 2).c_str(), nullptr, 16)));
            writeAll(1, bytes.data(), bytes.size());
        } else if (cmd == "write") {
            const long total = atol(arg.c_str());
            const std::string block(4096, 'x');
            for (long done = 0; done < total;) {
                const size_t n = static_cast<size_t>(std::min<long>(total - done, 4096));
                writeAll(1, block.data(), n);
                done += static_cast<long>(n);
            }
        } else if (cmd == "sleep") {
            sleepMs(atol(arg.c_str()));
        } else if (cmd == "hang") {
            for (;;)
                pause();
        } else if (cmd == "grandchild") {
            const long ms = atol(arg.c_str());
            const pid_t pid = fork();
            if (pid == 0) {
                sleepMs(ms);
                _exit(0);
            }
            say("GRANDCHILD:" + std::to_string(pid));
        } else if (cmd == "closeout") {
            close(1);
            close(2);
        } else if (cmd == "exit") {
            _exit(atoi(arg.c_str()));
        } else if (cmd == "readall") {
            size_t total = 0;
            char block[4096];
            ssize_t n;
            while ((n = read(0, block, sizeof block)) > 0)
                total += static_cast<size_t>(n);
            say("READ:" + std::to_string(total));
        } else if (cmd == "argv") {
            say("ARGC:" + std::to_string(argc));
            for (int i = 0; i < argc; ++i)
                say("ARG" + std::to_string(i) + ":" + argv[i]);
        } else if (cmd == "env") {
            const char* value = getenv(arg.c_str());
            say(value ? "ENV:" + arg + "=" + value : "ENV:" + arg + " unset");
        } else if (cmd == "pgid") {
            say("PGID:" + std::to_string(getpgrp()) + " PID:" + std::to_string(getpid()));
        } else if (cmd == "sigusr1") {
            struct sigaction sa;
            sigaction(SIGUSR1, nullptr, &sa);
            say(sa.sa_handler == SIG_IGN ? "SIGUSR1:ign" : "SIGUSR1:dfl");
        } else if (cmd == "fds") {
            std::string out = "FDS:";
            if (DIR* dir = opendir("/proc/self/fd")) {
                const int own = dirfd(dir);
                while (dirent* e = readdir(dir)) {
                    if (e->d_name[0] == '.' || atoi(e->d_name) == own)
                        continue;
                    out += " ";
                    out += e->d_name;
                }
                closedir(dir);
            }
            say(out);
        } else if (cmd == "record") {
            if (FILE* f = fopen(arg.c_str(), "w")) {
                fprintf(f, "PID:%d\n", static_cast<int>(getpid()));
                for (int i = 0; i < argc; ++i)
                    fprintf(f, "ARG:%s\n", argv[i]);
                for (char** e = environ; e && *e; ++e)
                    fprintf(f, "ENV:%s\n", *e);
                fclose(f);
            }
        } else {
            say("UNKNOWN:" + cmd);
        }
    }
}

int main(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--cmd=", 6) == 0)
            runCommand(argv[i] + 6);
    }
    std::string line;
    char c;
    for (;;) {
        line.clear();
        bool eof = false;
        for (;;) {
            const ssize_t n = read(0, &c, 1);
            if (n <= 0) {
                eof = true;
                break;
            }
            if (c == '\n')
                break;
            line.push_back(c);
        }
        if (!line.empty() && line[0] != '#')
            runCommand(line);
        if (eof)
            return 0;
    }
}
