// Helpers for the end-to-end tests: a temporary board on disk, running the
// built programs with chosen arguments, environment, directory and input,
// and running the program on a pseudo-terminal.
#ifndef VOSTREL_TESTS_E2E_SUPPORT_H_
#define VOSTREL_TESTS_E2E_SUPPORT_H_

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/records.h"

namespace e2e {

// "^A" in a literal becomes the byte 01h, so expected texts read as the
// program's formats spell them. Nothing else changes.
std::string caret(const std::string& text);

// Whole-file helpers; read_file gives "" for a missing file.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);  // makes parents
void make_dir(const std::string& path);
// A whole tree: each path below `root` and its bytes ("/" for a directory),
// so that a run that must leave a board alone can be shown to.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& root);
// A fresh directory under $TMPDIR (or /tmp); remove_tree deletes it whole.
std::string make_temp_dir();
void remove_tree(const std::string& path);

// The parts of a board that the door layer opens at start.
// The drop file of a test board: the board tool's defaults, but 50 screen
// rows, so that ordinary runs do not stop at a screen pause (set it lower
// to test the pause).
board::Xtrn test_xtrn();

struct BoardOptions {
  board::Xtrn xtrn = test_xtrn();  // node1/XTRN.DAT (control_dir ../ctrl/, data_dir ../data/)
  std::vector<board::Node> nodes = std::vector<board::Node>(4);  // ctrl/NODE.DAB
  std::vector<std::string> names = {"Sysop"};                    // data/USER/NAME.DAT
  size_t name_width = 25;
  bool lower_case = false;  // node1/xtrn.dat, ctrl/node.dab, data/user/name.dat, data/msgs/
  bool write_xtrn = true;
  bool write_node_file = true;
  bool write_name_index = true;
};

// A board in a temporary directory, removed when the object goes:
//   root/node1/  XTRN.DAT           node_dir (the value for SBBSNODE, ends in '/')
//   root/ctrl/   NODE.DAB           ctrl_dir
//   root/data/   USER/NAME.DAT MSGS/ data_dir
//   root/work/                      work_dir, the program's current directory
class TempBoard {
 public:
  explicit TempBoard(const BoardOptions& options = BoardOptions());
  ~TempBoard();
  TempBoard(const TempBoard&) = delete;
  TempBoard& operator=(const TempBoard&) = delete;

  std::string root, node_dir, ctrl_dir, data_dir, work_dir;

  // A path below root, and writing/reading a file there.
  std::string path(const std::string& relative) const { return root + "/" + relative; }
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  // Writes work/USER.DAT (or another name below root) from user records.
  void write_users(const std::vector<board::User>& users,
                   const std::string& relative = "work/USER.DAT") const;
};

// A user and group to run a program as.
struct RunAs {
  uid_t uid;
  gid_t gid;
};

struct RunOptions {
  std::string program = VOSTREL_PATH;
  std::vector<std::string> args;                         // not counting argv[0]
  std::vector<std::pair<std::string, std::string>> env;  // the whole environment but PATH
  std::string cwd;                                       // "" keeps the test's
  std::optional<std::string> stdin_bytes;                // nullopt: /dev/null
  // PATH is the directory of MSG2ANS_PATH (unless msg2ans_on_path is false)
  // followed by path_tail, and nothing of the test's own: the programs start
  // no other program, so a run never meets an installed msg2ans. A test whose
  // stand-in converter is a shell script names the directories it needs.
  bool msg2ans_on_path = true;
  std::string path_tail;
  int timeout_ms = 20000;
  std::optional<RunAs> run_as;  // the child becomes this user before the exec (root only)
};

struct RunResult {
  std::string out;     // standard output, every byte
  std::string err;     // standard error
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
};

// The whole environment of a run as RunOptions has it, PATH first.
std::vector<std::string> environment_of(const RunOptions& options);
RunResult run_program(const RunOptions& options);

// For runs by a user who has no say over the test's files, so that a
// directory it may not write to refuses it. Root passes by every permission:
// under root that user is "nobody"; any other user already is such a user
// (nullopt: run as this process). can_run_unprivileged is false only under
// root on a system without "nobody".
bool can_run_unprivileged();
std::optional<RunAs> unprivileged_user();
// Lets every user into the tree below `root` (directories and programs
// 0755, other files 0644),
// as a board's files are for the account the board runs under.
void open_tree_to_all(const std::string& root);
// Copies vostrel and msg2ans into `directory` (made when missing), where any
// user may run them, and makes `options` run that vostrel with that msg2ans
// first on PATH: the build directory may be closed to other users.
void use_programs_in(const std::string& directory, RunOptions& options);

// Runs vostrel on `board`: SBBSNODE = board.node_dir, cwd = board.work_dir,
// msg2ans on PATH, standard input `stdin_bytes` or /dev/null.
RunResult run_vostrel(const TempBoard& board, const std::vector<std::string>& args,
                      std::optional<std::string> stdin_bytes = std::nullopt);
// The RunOptions that run_vostrel uses, to change before run_program.
RunOptions vostrel_options(const TempBoard& board, const std::vector<std::string>& args);

// The program on a pseudo-terminal: standard input, output and error are the
// terminal's slave side; the test writes keys to and reads output from the
// master side. The slave's settings start as a usual cooked terminal; with
// `raw_output` its output processing (OPOST) is off so LF arrives as LF.
class PtyRun {
 public:
  struct Options {
    RunOptions run;
    bool raw_output = true;
    unsigned short rows = 24, cols = 80;
  };
  explicit PtyRun(const Options& options);
  ~PtyRun();  // kills the child if still running
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool started() const { return pid_ > 0; }
  void send(const std::string& bytes);
  // Reads until `expected` appears in the output gathered since start (or
  // since the last clear_output); false on timeout or when the child ended
  // first without it.
  bool wait_for(const std::string& expected, int timeout_ms = 5000);
  // Everything read so far.
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }
  // Waits for the child to end, reading its output meanwhile; the exit code,
  // or -1 on timeout (the child is then killed) or death by signal.
  int wait_exit(int timeout_ms = 5000);
  // The terminal's settings when the run started and after it ended.
  const termios& settings_before() const { return before_; }
  const termios& settings_after() const { return after_; }
  pid_t pid() const { return pid_; }

 private:
  void read_available(int timeout_ms);
  int master_ = -1;
  int slave_ = -1;  // kept open so the settings can be read after the run
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
  termios before_{};
  termios after_{};
};

// A board of `count` nodes, every one in use, node n by user n ("Caller n");
// a plain terminal of `screen_rows` rows, so that the usage text of /? stops
// at a pause where the keys are read. Each node's XTRN.DAT is start_node's.
BoardOptions many_nodes(int count, const std::string& screen_rows);

// Starts the program with /? on node n of a many_nodes board.
std::unique_ptr<PtyRun> start_node(const TempBoard& board, const BoardOptions& o, int n);

}  // namespace e2e

#endif  // VOSTREL_TESTS_E2E_SUPPORT_H_
