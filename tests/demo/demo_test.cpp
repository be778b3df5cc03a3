// Runs the built bmove-demo and checks what it writes and how it ends.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "demo_command.h"
#include "printf_listing.h"
#include "temporary_stream.h"

namespace {

#if defined(_WIN32)
// Windows has no limit on a process's address space that a test could set:
// the tests that need one are skipped there. These stand in for POSIX's.
using rlim_t = std::uint64_t;
#define RLIM_INFINITY (~rlim_t{0})
#endif

struct Outcome {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct Setup {
  rlim_t address_space = RLIM_INFINITY;  // limit on the child's address space
  rlim_t stack = RLIM_INFINITY;          // limit on the child's stack
  const char* stdout_path = nullptr;     // write standard output there instead
  bool stdout_closed = false;
};

std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  return text;
}

#if !defined(_WIN32)
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return WEXITSTATUS(wait_status);
  }
  return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : -1;
}

#endif

// The program's command line with args: the program itself, or the emulator
// that runs it in a cross build.
std::vector<std::string> command_line(const std::vector<std::string>& args) {
  std::vector<std::string> words = {BMOVE_DEMO_COMMAND};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

#if defined(_WIN32)
// One word of a command line, quoted as the C runtime splits it again.
std::string quoted(const std::string& word) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double before a quote, which gets one of its own.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + '"';
}

// Runs the program with its standard output and error in temporary files.
// Windows gives the tests none of the other setups.
Outcome run_demo(const std::vector<std::string>& args, const Setup& setup = {}) {
  if (setup.address_space != RLIM_INFINITY || setup.stack != RLIM_INFINITY ||
      setup.stdout_path != nullptr || setup.stdout_closed) {
    ADD_FAILURE() << "no such setup on Windows";
    return {};
  }
  std::string line;
  for (const std::string& word : command_line(args)) {
    if (!line.empty()) {
      line += ' ';
    }
    line += quoted(word);
  }
  std::FILE* out = test_streams::temporary_stream();
  std::FILE* err = test_streams::temporary_stream();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "cannot set up the child's streams";
    return {};
  }
  const auto handle = [](std::FILE* file) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
  };
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = handle(out);
  startup.hStdError = handle(err);
  PROCESS_INFORMATION child{};
  Outcome run;
  DWORD code = 0;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    ADD_FAILURE() << "cannot run " << line;
  } else {
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &code);
    run.status = static_cast<int>(code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  }
  run.out = read_all(out);
  run.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}
#else
// The argument vector execv takes, pointing into words.
std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return argv;
}

// An emulator ignores the RLIMIT_AS of the program it runs: where it has an
// option that bounds the program's address space, that is used instead.
#ifdef BMOVE_DEMO_EMULATED
constexpr bool emulated = true;
#else
constexpr bool emulated = false;
#endif
#ifdef BMOVE_DEMO_ADDRESS_SPACE_OPTION
constexpr const char* emulator_limit_option = BMOVE_DEMO_ADDRESS_SPACE_OPTION;
#else
constexpr const char* emulator_limit_option = nullptr;
#endif

Outcome run_demo(const std::vector<std::string>& args, const Setup& setup = {}) {
  std::vector<std::string> words = command_line(args);
  const bool limited = setup.address_space != RLIM_INFINITY;
  if (limited && emulated) {
    if (emulator_limit_option == nullptr) {
      ADD_FAILURE() << "the emulator cannot bound the program's address space";
      return {};
    }
    words.insert(words.begin() + 1, {emulator_limit_option, std::to_string(setup.address_space)});
  }
  const std::vector<char*> argv = argv_of(words);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int redirect = setup.stdout_path ? open(setup.stdout_path, O_WRONLY) : -1;
  if (out == nullptr || err == nullptr || (setup.stdout_path && redirect < 0)) {
    ADD_FAILURE() << "cannot set up the child's streams";
    return {};
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(redirect >= 0 ? redirect : fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (setup.stdout_closed) {
      close(STDOUT_FILENO);
    }
    if (limited && !emulated) {
      const rlimit limit{setup.address_space, setup.address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.stack != RLIM_INFINITY) {
      const rlimit limit{setup.stack, setup.stack};
      setrlimit(RLIMIT_STACK, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome run;
  int wait_status = 0;
  if (child < 0 || waitpid(child, &wait_status, 0) != child) {
    ADD_FAILURE() << "cannot run " << words.front();
  } else {
    run.status = status_of(wait_status);
  }
  run.out = read_all(out);
  run.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  if (redirect >= 0) {
    close(redirect);
  }
  return run;
}
#endif

// The whole output for a count, as printf would lay it out.
std::string expected_output(int count) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  std::iota(values.begin(), values.end(), 0);
  return oracles::printf_listing(values) + '\n' +
         oracles::printf_listing(std::vector<char>(values.size(), 'x'));
}

const std::string range_message = "bmove-demo: count out of range: must be from 0 to 1073741823\n";

TEST(Demo, PrintsTheWorkedOutputs) {
  const struct {
    const char* count;
    std::string out;
  } worked[] = {
      {"0", "\n"},
      {"1", "   0 \n   x "},
      {"3", "   0    1    2 \n   x    x    x "},
      {"10",
       "   0    1    2    3    4    5    6    7    8    9\n\n"
       "   x    x    x    x    x    x    x    x    x    x\n"},
      {"11",
       "   0    1    2    3    4    5    6    7    8    9\n  10 \n"
       "   x    x    x    x    x    x    x    x    x    x\n   x "},
  };
  for (const auto& [count, out] : worked) {
    const Outcome run = run_demo({count});
    EXPECT_EQ(run.out, out) << "count " << count;
    EXPECT_EQ(run.err, "") << "count " << count;
    EXPECT_EQ(run.status, 0) << "count " << count;
  }
}

TEST(Demo, ListsWideValuesInFullAndKeepsTenToALine) {
  // 600003: integer arrays past 2 MiB, which go on huge pages.
  for (const int count : {25, 999, 10005, 600003}) {
    const Outcome run = run_demo({std::to_string(count)});
    EXPECT_EQ(run.out, expected_output(count)) << "count " << count;
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Demo, ReadsTheCountAsAtoiDoes) {
  const struct {
    const char* arg;
    int count;
  } readings[] = {{"abc", 0}, {"", 0}, {"12abc", 12}, {"  +7", 7}, {"-0", 0}, {"007", 7}};
  for (const auto& [arg, count] : readings) {
    const Outcome run = run_demo({arg});
    EXPECT_EQ(run.out, expected_output(count)) << "argument \"" << arg << '"';
    EXPECT_EQ(run.err, "") << "argument \"" << arg << '"';
    EXPECT_EQ(run.status, 0) << "argument \"" << arg << '"';
  }
}

TEST(Demo, RefusesACountOutOfRangeBeforeWritingAnything) {
  for (const char* arg : {"-1", "-2147483648", "1073741824", "2147483648", "4294967296",
                          "99999999999999999999999999"}) {
    const Outcome run = run_demo({arg});
    EXPECT_EQ(run.out, "") << "argument " << arg;
    EXPECT_EQ(run.err, range_message) << "argument " << arg;
    EXPECT_EQ(run.status, 1) << "argument " << arg;
  }
}

TEST(Demo, ShowsUsageForAnyButOneArgument) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"3", "4"}}) {
    const Outcome run = run_demo(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "needs arguments\n");
    EXPECT_EQ(run.status, 1);
  }
}

// The stack a small thread or a container gives is enough: nothing large
// goes on the stack (/bin/echo runs in 64 KiB too). 12345 fills a chunk of
// the listing and writes it out before the last.
TEST(Demo, RunsInASmallStack) {
#if defined(_WIN32) || defined(BMOVE_DEMO_EMULATED)
  GTEST_SKIP() << "the program's stack is set where it starts: by the system here, not by a limit";
#else
  constexpr rlim_t small_stack = rlim_t{64} << 10;
  for (const int count : {5, 12345}) {
    const Outcome run = run_demo({std::to_string(count)}, {.stack = small_stack});
    EXPECT_EQ(run.out, expected_output(count)) << "count " << count;
    EXPECT_EQ(run.err, "") << "count " << count;
    EXPECT_EQ(run.status, 0) << "count " << count;
  }
#endif
}

#if defined(_WIN32)
TEST(Demo, ReportsOutputThatCannotBeWritten) {
  GTEST_SKIP() << "Windows has no device that is always full, like /dev/full";
}

TEST(Demo, StopsWhenTheReaderGoesAway) { GTEST_SKIP() << "Windows has no SIGPIPE"; }

TEST(Demo, WritesItsOutputInLargePieces) {
  GTEST_SKIP() << "Windows has no socket that keeps the bounds of each write";
}
#else
TEST(Demo, ReportsOutputThatCannotBeWritten) {
  for (const char* count : {"0", "25", "200000"}) {
    const Outcome run = run_demo({count}, {.stdout_path = "/dev/full"});
    EXPECT_EQ(run.err, "bmove-demo: cannot write standard output: No space left on device\n")
        << "count " << count;
    EXPECT_EQ(run.status, 1) << "count " << count;
  }
  const Outcome closed = run_demo({"25"}, {.stdout_closed = true});
  EXPECT_EQ(closed.err, "bmove-demo: cannot write standard output: Bad file descriptor\n");
  EXPECT_EQ(closed.status, 1);
}

// Starts the program with its standard output on out and SIGPIPE's default
// action. Every other descriptor of the caller's must be close-on-exec, or
// the program would hold it open.
pid_t start_demo(const std::vector<std::string>& args, int out) {
  std::vector<std::string> words = command_line(args);
  const std::vector<char*> argv = argv_of(words);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(out, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int wait_for(pid_t child) {
  int wait_status = 0;
  if (child < 0 || waitpid(child, &wait_status, 0) != child) {
    ADD_FAILURE() << "cannot run the program";
    return -1;
  }
  return status_of(wait_status);
}

TEST(Demo, StopsWhenTheReaderGoesAway) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const pid_t child = start_demo({"10000000"}, pipe_ends[1]);
  close(pipe_ends[1]);
  char first[100];
  EXPECT_GT(read(pipe_ends[0], first, sizeof first), 0);
  close(pipe_ends[0]);
  EXPECT_EQ(wait_for(child), 128 + SIGPIPE);
}

// The output goes to a socket that keeps the bounds of each write, so that
// every write can be seen. Once the integer listing takes 32 KiB (6554
// values), no write but the last is shorter: the line break goes out with
// the end of the integer listing.
TEST(Demo, WritesItsOutputInLargePieces) {
  constexpr std::size_t min_write_size = 32 * 1024;
  for (const int count : {6554, 13200, 200000, 600003}) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    // Room for the largest write whole; the kernel may grant less.
    const int send_buffer = 1 << 20;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    const pid_t child = start_demo({std::to_string(count)}, ends[1]);
    close(ends[1]);
    std::vector<char> record(std::size_t{1} << 20);
    std::vector<std::size_t> writes;
    std::string out;
    ssize_t got = 0;
    while ((got = read(ends[0], record.data(), record.size())) > 0) {
      writes.push_back(static_cast<std::size_t>(got));
      out.append(record.data(), writes.back());
    }
    close(ends[0]);
    EXPECT_EQ(wait_for(child), 0) << "count " << count;
    EXPECT_EQ(out, expected_output(count)) << "count " << count;
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
      EXPECT_GE(writes[i], min_write_size)
          << "count " << count << ": write " << i << " of " << writes.size();
    }
  }
}

#endif

// Address-space limits cannot be combined with the sanitizers, which reserve
// terabytes of address space up front, nor given to a program under an
// emulator that has no option for them.
#if defined(BMOVE_SANITIZED)
constexpr const char* no_address_space_limits = "address-space limits break the sanitizers";
#elif defined(_WIN32)
constexpr const char* no_address_space_limits =
    "Windows has no limit on a process's address space that a test can set";
#elif defined(BMOVE_DEMO_EMULATED) && !defined(BMOVE_DEMO_ADDRESS_SPACE_OPTION)
constexpr const char* no_address_space_limits =
    "the emulator cannot bound the program's address space";
#else
constexpr const char* no_address_space_limits = nullptr;
#endif

constexpr rlim_t mib = rlim_t{1} << 20;
constexpr bool narrow_pointers = sizeof(void*) <= sizeof(std::uint32_t);

// The address space the program takes before its arrays, to the MiB: the
// smallest limit under which it lists one element. It differs from one
// machine, C library and emulator to another (qemu puts the guest's stack
// and loader in it too), so the limits below are counted from it.
rlim_t address_space_at_start() {
  rlim_t fails = 0;
  rlim_t runs = 256 * mib;
  while (runs - fails > mib) {
    const rlim_t tried = fails + (runs - fails) / 2 / mib * mib;
    (run_demo({"1"}, {.address_space = tried}).status == 0 ? runs : fails) = tried;
  }
  return runs;
}

TEST(Demo, ReportsIntegerArraysThatCannotBeAllocated) {
  const struct {
    const char* count;
    rlim_t address_space;
  } failures[] = {
      // Arrays larger than a limit on the address space.
      {"100000000", 256 * mib},
      {"1073741823", 256 * mib},
      // Where a pointer has 32 bits, the integer arrays of a count of 2^29 or
      // more cannot exist (no object may be larger than ptrdiff_t counts) and
      // those of 2^29 - 1 cannot both fit: no limit is needed.
      {"536870911", RLIM_INFINITY},
      {"536870912", RLIM_INFINITY},
      {"600000000", RLIM_INFINITY},
      {"1073741823", RLIM_INFINITY},
  };
  int runs = 0;
  for (const auto& [count, address_space] : failures) {
    const bool limited = address_space != RLIM_INFINITY;
    if (limited ? no_address_space_limits != nullptr : !narrow_pointers) {
      continue;
    }
    ++runs;
    const Outcome run = run_demo({count}, {.address_space = address_space});
    EXPECT_EQ(run.out, "") << "count " << count;
    EXPECT_EQ(run.err, std::string("bmove-demo: cannot allocate the integer arrays of ") + count +
                           " elements: Cannot allocate memory\n")
        << "count " << count;
    EXPECT_EQ(run.status, 1) << "count " << count;
  }
  if (runs == 0) {
    GTEST_SKIP() << no_address_space_limits
                 << ", and the arrays of every count fit a 64-bit address space";
  }
}

TEST(Demo, ReportsCharacterArraysThatCannotBeAllocatedAfterTheIntegerListing) {
  if (no_address_space_limits != nullptr) {
    GTEST_SKIP() << no_address_space_limits;
  }
  // The integer arrays take 400 MiB, the character arrays 100 MiB more: the
  // limit leaves room for the first and half the second beside what the
  // program takes at its start.
  constexpr int count = 50 * 1024 * 1024;
  const rlim_t limit = address_space_at_start() + 450 * mib;
  const Outcome run = run_demo({std::to_string(count)}, {.address_space = limit});
  EXPECT_EQ(run.err,
            "bmove-demo: cannot allocate the character arrays of 52428800 elements: "
            "Cannot allocate memory\n");
  EXPECT_EQ(run.status, 1);
  const std::string tail = "52428799\n\n";
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  EXPECT_EQ(run.out.substr(0, 15), "   0    1    2 ");
  // Every value below 10000 takes 4 characters, every one above takes its digits.
  std::size_t size = 1;
  for (std::size_t digits = 1, low = 1; low < static_cast<std::size_t>(count);
       ++digits, low *= 10) {
    const std::size_t high = std::min<std::size_t>(low * 10, count);
    size += (high - (low == 1 ? 0 : low)) * (std::max<std::size_t>(digits, 4) + 1);
  }
  EXPECT_EQ(run.out.size(), size);
}

}  // namespace
