#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

struct ChildResult {
    int status = -1;     // exit status, or -1 when the child did not exit normally
    std::string output;  // what the child wrote to standard output (runProgram: and to standard error)
    std::string errors;  // runProgram only: what the program wrote to standard error
};

// Runs `body` in a forked child whose environment has `set` applied (an
// empty value sets the variable to the empty text) and `unset` removed, so
// values the program reads once per process can be tested fresh. The child
// exits with body's return value.
ChildResult runInChild(const std::map<std::string, std::string>& set, const std::function<int()>& body,
                       const std::initializer_list<const char*>& unset = {});

// Runs a program with arguments and extra environment, returns status, the
// combined output and the error output alone. Used for end-to-end runs of
// the kestrova binary.
ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}, const std::string& cwd = "");

// Starts `program` with one argument as our child, its standard output a
// pipe, and waits for the first line it prints (empty when it printed none
// before ending). The caller kills and reaps the pid.
struct StartedChild {
    int pid = -1;
    std::string firstLine;
};
StartedChild startUntilFirstLine(const std::string& program, const std::string& argument);

// A program running beside the test with `env` added to ours, what it writes
// going to the file `output` (none: thrown away); killed and reaped when this
// goes.
class ProgramBeside {
public:
    ProgramBeside(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}, const std::string& output = "");
    ~ProgramBeside();
    ProgramBeside(const ProgramBeside&) = delete;
    ProgramBeside& operator=(const ProgramBeside&) = delete;

    int pid() const { return pid_; }

private:
    int pid_ = -1;
};

}  // namespace kestrova::test
