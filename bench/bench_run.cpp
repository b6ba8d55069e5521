// Runs a command several times as a separate process and prints one line:
//
//   <median wall s> <median cpu s> <peak rss KiB> <exit code>
//
// cpu is user + system time of the child; peak rss is the largest of the
// runs (from wait4's resource usage). The child's standard output goes to
// the given file ("-" keeps it on /dev/null), standard error to /dev/null
// unless --stderr names a file. The exit code is that of the last run.
//
//   bench_run [--runs N] [--stdout FILE] [--stderr FILE] -- command [args...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunFigures {
  double wall = 0;
  double cpu = 0;
  long peak_kib = 0;
  int exit_code = -1;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

int open_for_output(const std::string& path) {
  return open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

bool run_once(char** command, const std::string& out_path, const std::string& err_path, RunFigures& figures) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int out = open_for_output(out_path), err = open_for_output(err_path);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  figures.peak_kib = usage.ru_maxrss;
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string out_path, err_path;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--stdout") == 0 && i + 1 < argc) {
      out_path = argv[++i];
      if (out_path == "-") out_path.clear();
    } else if (std::strcmp(argv[i], "--stderr") == 0 && i + 1 < argc) {
      err_path = argv[++i];
    } else {
      break;
    }
  }
  if (i + 1 >= argc || std::strcmp(argv[i], "--") != 0) {
    std::fprintf(stderr, "usage: bench_run [--runs N] [--stdout FILE] [--stderr FILE] -- command [args...]\n");
    return 2;
  }
  char** command = argv + i + 1;
  std::vector<double> walls, cpus;
  long peak = 0;
  int exit_code = -1;
  for (int r = 0; r < runs; ++r) {
    RunFigures figures;
    if (!run_once(command, out_path, err_path, figures)) {
      std::fprintf(stderr, "bench_run: cannot run %s\n", command[0]);
      return 1;
    }
    walls.push_back(figures.wall);
    cpus.push_back(figures.cpu);
    peak = std::max(peak, figures.peak_kib);
    exit_code = figures.exit_code;
  }
  std::printf("%.4f %.4f %ld %d\n", median(walls), median(cpus), peak, exit_code);
  return 0;
}
