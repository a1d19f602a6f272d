// The command line of the build's tools: options by name (with or without a value), operands, the
// usage text. Every tool answers "--help" with its usage on standard output (exit 0), and an
// unknown option, a missing value, a wrong number of operands or an operand or value that starts
// with '-' with its usage on standard error (exit 2): a mistyped option never becomes a file name.
#pragma once

#include <string>
#include <vector>

namespace KV {

struct ToolOption {
  const char *name;       // "--depfile"
  bool takesValue = false;
};

struct ToolArgs {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string, std::string>> options; // in the order given; "" for a flag

  bool has(const char *name) const;
  std::string value(const char *name, const std::string &otherwise = std::string()) const; // the last one
  std::vector<std::string> values(const char *name) const;
};

// Reads argv[first..argc). Returns -1 when the tool goes on with args, else the exit code it ends
// with (0 after "--help"/"-h", 2 after a wrong command line; the usage is printed either way).
// usage: the whole usage text, one or more lines without the final newline.
int ParseToolArgs(int argc, char **argv, const char *usage, const std::vector<ToolOption> &options,
                  size_t minOperands, size_t maxOperands, ToolArgs &args, int first = 1);

// The usage on standard error after "tool: problem", for checks a tool makes itself; returns 2.
int ToolUsageError(const char *usage, const std::string &problem);

} // namespace KV
