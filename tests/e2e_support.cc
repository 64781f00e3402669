/*
 * Runs built programs as child processes for end-to-end tests and collects what they print and how
 * they end. A test sets up a temporary board directory, turns it into run options, and passes
 * these either to a run over pipes, which returns when the program is done, or to a run on a
 * pseudo-terminal, which the test can type into and watch while it goes on. Both routes prepare
 * the arguments and environment before the fork and share the same exec step in the child.
 * Failures while setting up throw, whereas a program's own failure comes back as data for the test
 * to check.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "board/files.h"

namespace e2e {

namespace fs = std::filesystem;

// Replaces the two characters "^A" with the byte 0x01 and leaves any other caret alone. "^Ah" thus
// becomes two bytes, 0x01 and 'h', while "^B" or a caret at the end of the text stays as typed.
std::string caret(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] == 'A') {
      out += '\x01';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file; use file_exists
// where the difference matters.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void write_file(const std::string& path, const std::string& bytes) {
  if (!board::write_file(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void make_dir(const std::string& path) {
  if (!board::make_directories(path)) throw std::runtime_error("cannot create " + path);
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrel-e2e-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  return buffer.data();
}

// The error_code form reports failure without a filesystem exception. This runs from the TempBoard
// destructor, where an escaping exception would end the whole test process.
void remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

board::Xtrn test_xtrn() {
  board::Xtrn x;
  x.set("screen_rows", "50");
  return x;
}

// Lays out a board under a fresh root. The directory members end in "/" so that file names can be
// appended directly. The write_ flags leave single session files out, and lower_case changes the
// names on disk but not their contents.
TempBoard::TempBoard(const BoardOptions& o) {
  root = make_temp_dir();
  node_dir = root + "/node1/";
  ctrl_dir = root + "/ctrl/";
  data_dir = root + "/data/";
  work_dir = root + "/work/";
  for (const std::string& d : {node_dir, ctrl_dir, data_dir, work_dir}) make_dir(d);
  make_dir(data_dir + (o.lower_case ? "msgs" : "MSGS"));
  make_dir(data_dir + (o.lower_case ? "user" : "USER"));
  if (o.write_xtrn) write_file(node_dir + (o.lower_case ? "xtrn.dat" : "XTRN.DAT"), o.xtrn.text());
  if (o.write_node_file)
    write_file(ctrl_dir + (o.lower_case ? "node.dab" : "NODE.DAB"), board::node_file(o.nodes));
  if (o.write_name_index)
    write_file(data_dir + (o.lower_case ? "user/name.dat" : "USER/NAME.DAT"),
               board::name_index(o.names, o.name_width));
}

TempBoard::~TempBoard() { remove_tree(root); }

void TempBoard::write(const std::string& relative, const std::string& bytes) const {
  write_file(path(relative), bytes);
}

std::string TempBoard::read(const std::string& relative) const { return read_file(path(relative)); }

void TempBoard::write_users(const std::vector<board::User>& users,
                            const std::string& relative) const {
  write(relative, board::user_file(users));
}

namespace {

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// Builds the child's complete environment: nothing is inherited from the test process, so a
// variable reaches the program only through the options.
std::vector<std::string> environment_of(const RunOptions& o) {
  std::vector<std::string> env;
  std::string path = o.path_tail;
  // The directory of msg2ans goes in front, so it wins over a program of that name in path_tail.
  // The colon is added only before a non-empty tail, because an empty PATH element means the
  // current directory.
  if (o.msg2ans_on_path) path = directory_of(MSG2ANS_PATH) + (path.empty() ? "" : ":" + path);
  env.push_back("PATH=" + path);
  for (const auto& [k, v] : o.env) env.push_back(k + "=" + v);
  return env;
}

namespace {

// The result points into the strings of `texts`, so that vector must stay alive and unchanged as
// long as the pointers are used. The closing null is the end mark execve expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// The program, arguments and environment of a run, made before the fork: a
// child of a process with other threads (the tests run programs from several
// at once) may call only async-signal-safe functions, so no allocation there.
class ExecImage {
 public:
  explicit ExecImage(const RunOptions& o)
      : options_(o), argv_texts_{o.program}, env_texts_(environment_of(o)) {
    argv_texts_.insert(argv_texts_.end(), o.args.begin(), o.args.end());
    argv_ = pointers(argv_texts_);
    envp_ = pointers(env_texts_);
  }

  // In the child: the user, chdir, exec; never returns.
  [[noreturn]] void exec() const {
    // The order matters: once the user ID is given up, the process may no longer change its
    // groups. The exit codes 125, 126 and 127 tell a failed user switch, chdir and exec apart.
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    if (options_.run_as && (::setgroups(0, nullptr) != 0 || ::setgid(options_.run_as->gid) != 0 ||
                            ::setuid(options_.run_as->uid) != 0))
      _exit(125);
    // This happens after the user switch, so the directory must be accessible to the new user.
    if (!options_.cwd.empty() && ::chdir(options_.cwd.c_str()) != 0) _exit(126);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(options_.program.c_str(), argv_.data(), envp_.data());
    // Reached only if execve fails, for instance because the program does not exist.
    _exit(127);
  }

 private:
  // Held by reference: the options must outlive this object. The pointer vectors below refer to
  // this object's own strings, so a copy would still point into the original.
  const RunOptions& options_;
  std::vector<std::string> argv_texts_, env_texts_;
  std::vector<char*> argv_, envp_;
};

int64_t now_ms() {
  using namespace std::chrono;
  // The steady clock keeps deadlines right when the system time is changed during a run.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sets one of the two fields and leaves the other at its initial value: a program ended by a
// signal has no exit code.
void decode_status(int status, RunResult& r) {
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

}  // namespace

// Feeds standard input and reads both outputs in one poll loop. Doing one after the other could
// deadlock, with the child blocked on a full output pipe while the parent waits on another. The
// loop ends when both outputs reach end of file or the time is up; only then is the child reaped.
RunResult run_program(const RunOptions& o) {
  RunResult r;
  // Close-on-exec, so that a run started at the same time from another
  // thread does not inherit this run's pipes and keep them open.
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  if (o.stdin_bytes && ::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Without stdin_bytes the child reads end of file from /dev/null instead of sharing the test
  // runner's input.
  int null_in = o.stdin_bytes ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ExecImage image(o);
  ::signal(SIGPIPE, SIG_IGN);
  // SIGPIPE is ignored in the parent so that writing to a child that has closed its input returns
  // an error instead of killing the tests. An ignored signal stays ignored across execve, which is
  // why the child restores the default first.
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // dup2 leaves the new descriptors open across exec; the rest close there.
    ::dup2(o.stdin_bytes ? in_pipe[0] : null_in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    image.exec();
  }
  // The parent must drop its copies of the write ends, or its reads would not see end of file
  // after the child exits.
  if (null_in >= 0) ::close(null_in);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  int in_fd = -1;
  size_t in_done = 0;
  if (o.stdin_bytes) {
    ::close(in_pipe[0]);
    // Made non-blocking because poll promises room for some bytes, not for the whole remainder. A
    // blocking write of a large input could stall here while the child waits for its output to be
    // read.
    in_fd = in_pipe[1];
    ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    if (o.stdin_bytes->empty()) {
      ::close(in_fd);
      in_fd = -1;
    }
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  int64_t deadline = now_ms() + o.timeout_ms;
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd p[3];
    int n = 0;
    if (out_fd >= 0) p[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) p[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
    int64_t left = deadline - now_ms();
    if (left <= 0) {
      r.timed_out = true;
      break;
    }
    // An interrupted poll is harmless: revents was initialised to 0, so the loop below passes over
    // each entry and the deadline is checked again.
    if (::poll(p, n, static_cast<int>(std::min<int64_t>(left, 100))) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
      // that follows then returns 0 and closes the descriptor.
      if (!p[i].revents) continue;
      if (p[i].fd == in_fd) {
        ssize_t w =
            ::write(in_fd, o.stdin_bytes->data() + in_done, o.stdin_bytes->size() - in_done);
        if (w > 0) in_done += static_cast<size_t>(w);
        // After a real error, such as a child that no longer reads, the rest of the input counts
        // as sent, so the pipe is closed below.
        if (w < 0 && errno != EAGAIN) in_done = o.stdin_bytes->size();
        if (in_done == o.stdin_bytes->size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t got = ::read(p[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (p[i].fd == out_fd ? r.out : r.err).append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(p[i].fd);
        (p[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (r.timed_out) ::kill(pid, SIGKILL);
  for (int fd : {out_fd, err_fd, in_fd})
    if (fd >= 0) ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  decode_status(status, r);
  return r;
}

bool can_run_unprivileged() { return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr; }

// An empty result means either that the tests do not run as root, so no switch is needed, or that
// there is no user "nobody". can_run_unprivileged tells the two apart.
std::optional<RunAs> unprivileged_user() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return std::nullopt;
  return RunAs{nobody->pw_uid, nobody->pw_gid};
}

// Maps each path relative to root to the file's contents, or to "/" for a directory, so snapshots
// do not depend on the temporary directory's name. Permissions and times are not recorded.
Snapshot snapshot(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(e.path(), root).string();
    s[relative] = e.is_directory() ? "/" : read_file(e.path().string());
  }
  return s;
}

// mkdtemp creates a directory only its owner may enter; this lets a program started under another
// user reach and read the tree, though not write to it.
void open_tree_to_all(const std::string& root) {
  ::chmod(root.c_str(), 0755);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // chmod follows links and could change a file outside the tree.
    if (entry.is_symlink()) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0) continue;
    // Directories and files their owner can execute get 0755, the rest 0644: a file with 0700
    // becomes 0755, one with 0600 becomes 0644.
    bool runs = S_ISDIR(st.st_mode) || (st.st_mode & S_IXUSR);
    ::chmod(entry.path().c_str(), runs ? 0755 : 0644);
  }
}

void use_programs_in(const std::string& directory, RunOptions& options) {
  make_dir(directory);
  for (const char* program : {VOSTREL_PATH, MSG2ANS_PATH}) {
    std::string copy = directory + "/" + fs::path(program).filename().string();
    write_file(copy, read_file(program));
    ::chmod(copy.c_str(), 0755);
  }
  options.program = directory + "/" + fs::path(VOSTREL_PATH).filename().string();
  // Otherwise environment_of would put the built msg2ans ahead of the copy made here.
  options.msg2ans_on_path = false;
  options.path_tail = directory + ":/usr/bin:/bin";
}

// Runs in the board's work directory, so relative names such as USER.DAT are found there.
RunOptions vostrel_options(const TempBoard& board, const std::vector<std::string>& args) {
  RunOptions o;
  o.args = args;
  o.env = {{"SBBSNODE", board.node_dir}};
  o.cwd = board.work_dir;
  return o;
}

RunResult run_vostrel(const TempBoard& board, const std::vector<std::string>& args,
                      std::optional<std::string> stdin_bytes) {
  RunOptions o = vostrel_options(board, args);
  o.stdin_bytes = std::move(stdin_bytes);
  return run_program(o);
}

PtyRun::PtyRun(const Options& o) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("posix_openpt");
  const char* name = ::ptsname(master_);
  if (!name) throw std::runtime_error("ptsname");
  // Copied because ptsname may reuse its buffer on a later call.
  std::string slave_name = name;
  slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) throw std::runtime_error("open slave");
  termios t{};
  ::tcgetattr(slave_, &t);
  // Switches line mode, echo and signal keys on explicitly, so that the settings saved in before_
  // are a known start against which a change to raw mode shows.
  t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  t.c_iflag |= ICRNL | IXON;
  // With OPOST on, the terminal may turn "\n" into "\r\n"; clearing it lets a test compare the
  // exact bytes written.
  if (o.raw_output) t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(slave_, TCSANOW, &t);
  winsize ws{};
  ws.ws_row = o.rows;
  ws.ws_col = o.cols;
  ::ioctl(slave_, TIOCSWINSZ, &ws);
  ::tcgetattr(slave_, &before_);
  ExecImage image(o.run);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::setsid();
    // The child has just left its old session through setsid; a process needs to lead a session
    // without a terminal before it can take this one.
    int fd = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(126);
    ::ioctl(fd, TIOCSCTTY, 0);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    if (fd > 2) ::close(fd);
    ::close(master_);
    ::close(slave_);
    image.exec();
  }
}

PtyRun::~PtyRun() {
  // exited_ also means the child has been reaped. Its process ID may then belong to another
  // process, so it must not be signalled again.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtyRun::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

// Takes at most one chunk of 4096 bytes. Timeout and error look the same to callers, which judge
// by whether output_ has grown.
void PtyRun::read_available(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return;
  char buffer[4096];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<size_t>(got));
}

// Searches everything received since the start, so text that has already appeared succeeds at
// once, and waiting for the same text twice does not wait for a second copy.
bool PtyRun::wait_for(const std::string& expected, int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  while (output_.find(expected) == std::string::npos) {
    int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    // Reaping here stores the status, so a later wait_exit finds exited_ set and goes straight to
    // its result.
    if (!exited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    if (exited_) {
      // Drain what the child left in the terminal, then give up.
      size_t before;
      do {
        before = output_.size();
        read_available(20);
      } while (output_.size() != before);
      return output_.find(expected) != std::string::npos;
    }
    read_available(static_cast<int>(std::min<int64_t>(left, 50)));
  }
  return true;
}

// Keeps reading while it waits, since a child blocked on a full terminal buffer would not exit.
// Returns -1 both for a timeout, after killing the child, and for a child ended by a signal.
int PtyRun::wait_exit(int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  while (!exited_) {
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (now_ms() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      exited_ = true;
      ::tcgetattr(slave_, &after_);
      return -1;
    }
    read_available(20);
  }
  size_t before;
  // Output can still be in the terminal after the exit; read until a pass of 10 ms brings nothing
  // new.
  do {
    before = output_.size();
    read_available(10);
  } while (output_.size() != before);
  ::tcgetattr(slave_, &after_);
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// Node n is used by user number n, whose name is "Caller n"; start_node relies on the same naming.
BoardOptions many_nodes(int count, const std::string& screen_rows) {
  BoardOptions o;
  o.nodes.clear();
  o.names.clear();
  for (int n = 1; n <= count; ++n) {
    board::Node node;
    node.state = 3;
    node.user_number = static_cast<uint16_t>(n);
    o.nodes.push_back(node);
    o.names.push_back("Caller " + std::to_string(n));
  }
  o.xtrn.set("term", "N");
  o.xtrn.set("node_count", std::to_string(count));
  o.xtrn.set("screen_rows", screen_rows);
  // Each node needs its own XTRN.DAT with its number and caller, which start_node writes.
  o.write_xtrn = false;
  return o;
}

std::unique_ptr<PtyRun> start_node(const TempBoard& board, const BoardOptions& o, int n) {
  // Works on a copy, so the same options can start further nodes.
  board::Xtrn xtrn = o.xtrn;
  xtrn.set("this_node", std::to_string(n));
  xtrn.set("caller_name", "Caller " + std::to_string(n));
  std::string node_dir = board.root + "/node" + std::to_string(n) + "/";
  write_file(node_dir + "XTRN.DAT", xtrn.text());
  PtyRun::Options options;
  options.run = vostrel_options(board, {"/?"});
  options.run.env = {{"SBBSNODE", node_dir}};
  return std::make_unique<PtyRun>(options);
}

}  // namespace e2e
