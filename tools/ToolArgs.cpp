// The tools' command line: options, operands, help and the usage on errors.
#include "tools/ToolArgs.h"

#include <cstdio>
#include <cstring>

namespace KV {

static std::string ProgramName = "tool"; // set from argv[0] by ParseToolArgs

bool ToolArgs::has(const char *name) const {
  for (const auto &o : options)
    if (o.first == name) return true;
  return false;
}

std::string ToolArgs::value(const char *name, const std::string &otherwise) const {
  std::string v = otherwise;
  for (const auto &o : options)
    if (o.first == name) v = o.second;
  return v;
}

std::vector<std::string> ToolArgs::values(const char *name) const {
  std::vector<std::string> v;
  for (const auto &o : options)
    if (o.first == name) v.push_back(o.second);
  return v;
}

int ToolUsageError(const char *usage, const std::string &problem) {
  std::fprintf(stderr, "%s: %s\n%s\n", ProgramName.c_str(), problem.c_str(), usage);
  return 2;
}

int ParseToolArgs(int argc, char **argv, const char *usage, const std::vector<ToolOption> &options,
                  size_t minOperands, size_t maxOperands, ToolArgs &args, int first) {
  if (argc > 0 && argv[0]) {
    const char *slash = std::strrchr(argv[0], '/');
    ProgramName = slash ? slash + 1 : argv[0];
  }
  args = ToolArgs();
  // Help wins wherever it stands, so "tool a --help" does not run the tool.
  for (int i = first; i < argc; i++)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s\n", usage);
      return 0;
    }
  for (int i = first; i < argc; i++) {
    const char *a = argv[i];
    if (a[0] != '-') {
      args.operands.push_back(a);
      continue;
    }
    const ToolOption *known = nullptr;
    for (const ToolOption &o : options)
      if (std::strcmp(o.name, a) == 0) known = &o;
    if (!known) return ToolUsageError(usage, std::string("unknown option \"") + a + "\"");
    if (!known->takesValue) {
      args.options.emplace_back(a, std::string());
      continue;
    }
    if (i + 1 >= argc) return ToolUsageError(usage, std::string(a) + " needs a value");
    const char *v = argv[++i];
    // A value such as "--other" is an option forgotten after this one, not a name to write to.
    if (v[0] == '-' || !v[0]) return ToolUsageError(usage, std::string(a) + " needs a value, not \"" + v + "\"");
    args.options.emplace_back(a, v);
  }
  if (args.operands.size() < minOperands) return ToolUsageError(usage, "missing arguments");
  if (args.operands.size() > maxOperands) return ToolUsageError(usage, "too many arguments");
  return -1;
}

} // namespace KV
