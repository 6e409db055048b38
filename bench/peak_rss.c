// peak_rss FILE COMMAND [ARGUMENTS...]: runs the command and writes its peak resident memory
// in KiB (the largest of it and the processes it waited for) to FILE; exits as the command
// did. A small C program, because a child's peak counts the memory of the process it was
// forked from before its exec: started from Python, every command would seem to need 13 MiB.
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: peak_rss FILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return 2;
    FILE* out = fopen(argv[1], "w");
    if (!out || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0) return 2;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
